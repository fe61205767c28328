#!/usr/bin/env python3
"""Generate src/core/text/unicode_tables.inc from the Unicode Character Database.

The tables are ranges of code points, sorted and merged, that
src/core/text/unicode.cpp searches:

- White_Space, for the grammar's UNICODE_WHITE_SPACE matcher (its ASCII
  members also make the grammar's ascii_white_space class, and
  tools/gen_grammar_facts.py gives them all to the command line);
- the characters a failure message writes as \\u{...}: Grapheme_Extend and
  the general categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs.

The data comes from UnicodeData.txt, PropList.txt and
DerivedCoreProperties.txt, as Debian's unicode-data package installs them in
/usr/share/unicode. Python's unicodedata module is deliberately not used: its
Unicode version follows the interpreter, and the tables must follow the files
named in their header.

    python3 tools/gen_unicode_tables.py            # rewrite the file
    python3 tools/gen_unicode_tables.py --check    # exit 1 if it is stale
"""

import argparse
import re
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
OUTPUT = REPO / "src" / "core" / "text" / "unicode_tables.inc"
DEFAULT_UCD = Path("/usr/share/unicode")

MAX_CODE_POINT = 0x10FFFF
WHITE_SPACE_SIZE = 25
ESCAPED_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Zl", "Zp", "Zs"}  # Cn: unassigned_ranges()
RANGES_PER_LINE = 4


def data_lines(path):
    """The data fields of each line of a UCD file, comments stripped."""
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def unicode_version(path):
    """The version in a UCD file's first line, such as "# PropList-15.0.0.txt"."""
    with open(path, encoding="utf-8") as lines:
        first = lines.readline()
    match = re.fullmatch(r"# \w+-(\d+\.\d+\.\d+)\.txt\s*", first)
    if not match:
        sys.exit(f"{path}: no version in its first line: {first!r}")
    return match.group(1)


def parse_code_points(field):
    """A code point field such as 0009..000D or 0020, as an inclusive (first, last) pair."""
    first, _, last = field.partition("..")
    return int(first, 16), int(last or first, 16)


def property_ranges(path, name):
    return [parse_code_points(fields[0]) for fields in data_lines(path) if fields[1] == name]


def general_category_ranges(path):
    """(first, last, category) for every listed character; the "<..., First>"
    and "<..., Last>" pairs stand for the whole range between them."""
    ranges = []
    first_of_range = None
    for fields in data_lines(path):
        code_point, name, category = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            first_of_range = code_point
        elif name.endswith(", Last>"):
            ranges.append((first_of_range, code_point, category))
            first_of_range = None
        else:
            ranges.append((code_point, code_point, category))
    return ranges


def unassigned_ranges(listed):
    """General category Cn: every code point that UnicodeData.txt does not list."""
    gaps = []
    next_code_point = 0
    for first, last in merge(listed):
        if first > next_code_point:
            gaps.append((next_code_point, first - 1))
        next_code_point = last + 1
    if next_code_point <= MAX_CODE_POINT:
        gaps.append((next_code_point, MAX_CODE_POINT))
    return gaps


def merge(ranges):
    """Sorted ranges, with overlapping and adjacent ones joined."""
    merged = []
    for first, last in sorted(ranges):
        if merged and first <= merged[-1][1] + 1:
            merged[-1] = (merged[-1][0], max(merged[-1][1], last))
        else:
            merged.append((first, last))
    return merged


def size(ranges):
    return sum(last - first + 1 for first, last in ranges)


def format_table(name, comment, ranges):
    entries = [f"{{0x{first:04X}, 0x{last:04X}}}," for first, last in ranges]
    rows = [
        "    " + " ".join(entries[i : i + RANGES_PER_LINE])
        for i in range(0, len(entries), RANGES_PER_LINE)
    ]
    return "\n".join([comment, f"inline constexpr CodePointRange {name}[] = {{", *rows, "};"])


def generate(ucd):
    unicode_data = ucd / "UnicodeData.txt"
    prop_list = ucd / "PropList.txt"
    derived_core = ucd / "DerivedCoreProperties.txt"
    for path in (unicode_data, prop_list, derived_core):
        if not path.is_file():
            sys.exit(f"{path} is missing: install Debian's unicode-data package or pass --ucd")

    version = unicode_version(prop_list)
    if unicode_version(derived_core) != version:
        sys.exit(f"{prop_list} and {derived_core} are of different Unicode versions")

    white_space = merge(property_ranges(prop_list, "White_Space"))
    if size(white_space) != WHITE_SPACE_SIZE:
        sys.exit(f"White_Space has {size(white_space)} code points, not {WHITE_SPACE_SIZE}")

    categories = general_category_ranges(unicode_data)
    escaped = merge(
        property_ranges(derived_core, "Grapheme_Extend")
        + [(first, last) for first, last, category in categories if category in ESCAPED_CATEGORIES]
        + unassigned_ranges([(first, last) for first, last, _ in categories])
    )

    header = f"""\
// Generated by tools/gen_unicode_tables.py; do not edit.
// Source: UnicodeData.txt, PropList.txt and DerivedCoreProperties.txt of the
// Unicode Character Database {version}, as installed by Debian's unicode-data
// package in /usr/share/unicode.
// Regenerate: python3 tools/gen_unicode_tables.py [--ucd DIR]
// Check:      python3 tools/gen_unicode_tables.py --check
// Included by src/core/text/unicode_tables.hpp, which defines CodePointRange.
"""
    white_space_table = format_table(
        "white_space_ranges",
        f"// White_Space ({size(white_space)} code points).",
        white_space,
    )
    escaped_table = format_table(
        "escaped_in_messages_ranges",
        "// Written as \\u{...} in failure messages: Grapheme_Extend and the\n"
        "// general categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs.",
        escaped,
    )
    return "\n".join([header, white_space_table, "", escaped_table, ""])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--ucd",
        type=Path,
        default=DEFAULT_UCD,
        help=f"directory of the Unicode Character Database files (default {DEFAULT_UCD})",
    )
    parser.add_argument(
        "--check",
        action="store_true",
        help="regenerate in memory and exit 1 if the committed file differs",
    )
    args = parser.parse_args()

    text = generate(args.ucd)
    if args.check:
        committed = OUTPUT.read_bytes() if OUTPUT.exists() else None
        if committed != text.encode("utf-8"):
            relative = OUTPUT.relative_to(REPO)
            print(f"{relative} is stale: run tools/gen_unicode_tables.py", file=sys.stderr)
            return 1
        return 0
    OUTPUT.write_text(text, encoding="utf-8", newline="\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
