"""The brelk command, run as a user runs it: the installed script, in a
subprocess."""

import codecs
import json
import os
import re
import subprocess
import sys
import sysconfig
from pathlib import Path
from types import SimpleNamespace

import pytest

CORPUS = Path(os.environ.get("BRELK_CORPUS") or Path(__file__).resolve().parents[2] / "shared" / "corpus")


def brelk_command():
    name = "brelk.exe" if os.name == "nt" else "brelk"
    path = Path(sysconfig.get_path("scripts")) / name
    assert path.is_file(), f"the brelk script is not installed beside {sys.executable}"
    return str(path)


def text_of(output):
    # On Windows a text stream writes each line end as CRLF.
    text = output.decode()
    return text.replace("\r\n", "\n") if os.name == "nt" else text


def brelk(*arguments, cwd=None, stdin=b""):
    done = subprocess.run([brelk_command(), *arguments], input=stdin, capture_output=True, cwd=cwd, timeout=120)
    return SimpleNamespace(status=done.returncode, out=text_of(done.stdout), err=text_of(done.stderr))


@pytest.fixture
def files(tmp_path):
    """Writes files into a temporary folder, given as {name: text} (str as
    UTF-8, or bytes), and returns the folder."""

    def write(contents):
        for name, text in contents.items():
            (tmp_path / name).write_bytes(text.encode() if isinstance(text, str) else text)
        return tmp_path

    return write


GOOD = "Begin A\n  X=1\nEnd A\n"
BAD = "Begin Map\nBegin Actor Class=Ladder Name=Ladder3\n  X=(1, 2)\nEnd Actor\nEnd Map\n"
BAD_REPORT = (
    "bad.t3d:3:9: error: expected a statement [T3D-E001]\n"
    "  X=(1, 2)\n"
    "        ^\n"
    "in Actor Class=Ladder Name=Ladder3 (line 2)\n"
)


def tally(failed, total):
    """The last line after the reports of several files."""
    return f"brelk: {failed} of {total} files failed\n"


TOP_LEVEL = "Begin Object\nEnd Object\nxyz"
TOP_LEVEL_REPORT = (
    "top.t3d:3:1: error: expected end of input or a Begin block [T3D-E020]\nxyz\n^\n"
    "help: no block is open here: `End Object` at line 2 closed the last one, `Begin Object` (line 1).\n"
)


@pytest.mark.parametrize("command", [[], ["check"], ["json"], ["tree"]])
def test_help(command):
    result = brelk(*command, "--help")
    assert (result.status, result.err) == (0, "")
    assert result.out.startswith("usage: brelk")
    assert "2 when a file cannot be read or decoded, when the command line is wrong" in " ".join(result.out.split())


def test_version():
    result = brelk("--version")
    assert (result.status, result.err) == (0, "")
    assert re.fullmatch(r"brelk \d+\.\d+\.\d+\S*\n", result.out)


@pytest.mark.parametrize(
    "arguments, complaint",
    [
        ([], "the following arguments are required: COMMAND"),
        (["check"], "the following arguments are required: FILE"),
        (["tree", "--color", "a.t3d", "b.t3d"], "unrecognized arguments: --color"),
        (["check", "a.t3d", "--bogus", "x"], "unrecognized arguments: --bogus x"),
        (["check", "-j", "0", "a.t3d"], "argument -j/--jobs: must be a whole number, 1 or more, not '0'"),
        (["json", "-j", "two", "a.t3d"], "argument -j/--jobs: must be a whole number, 1 or more, not 'two'"),
        (["json", "--indent", "-1", "a.t3d"], "argument --indent: must be a whole number, 0 or more, not '-1'"),
        (["json", "--lines", "--array", "a.t3d"], "argument --array: not allowed with argument --lines"),
        (
            ["json", "--lines", "--indent", "2", "a.t3d"],
            "argument --indent: not allowed with argument --lines: a JSON line is one line",
        ),
        (["tree", "--depth", "0", "a.t3d"], "argument --depth: must be a whole number, 1 or more, not '0'"),
    ],
)
def test_usage_errors(arguments, complaint):
    result = brelk(*arguments)
    assert result.status == 2
    # The usage shown is that of the command given.
    assert result.err.startswith("usage: brelk " + (arguments[0] + " " if arguments else ""))
    assert result.err.splitlines()[-1].endswith(": error: " + complaint)


def test_check_is_silent_when_every_file_parses(files):
    folder = files({"a.t3d": GOOD, "b.t3d": GOOD, "c.t3d": GOOD, "d.t3d": GOOD, "e.t3d": GOOD})
    result = brelk("check", "a.t3d", "b.t3d", "c.t3d", "d.t3d", "e.t3d", cwd=folder)
    assert (result.status, result.out, result.err) == (0, "", "")


@pytest.mark.parametrize("jobs", [[], ["-j", "2"], ["--jobs", "8"]])
def test_check_reports_each_failing_file_in_order(files, jobs):
    folder = files({"bad.t3d": BAD, "good.t3d": GOOD, "top.t3d": TOP_LEVEL})
    result = brelk("check", *jobs, "bad.t3d", "good.t3d", "top.t3d", cwd=folder)
    assert (result.status, result.out) == (1, "")
    assert result.err == BAD_REPORT + TOP_LEVEL_REPORT + tally(2, 3)


# (file text, report): the failing line as shown and the caret under the column.
REPORTS = [
    # CR LF line ends are not shown; a tab stays a tab under the line, a wide
    # character takes two columns, a control character shows as its picture.
    (
        'Begin A\r\n\tN="Ä日\x01" !\r\nEnd A\r\n',
        'f.t3d:2:10: error: expected a statement [T3D-E001]\n\tN="Ä日␁" !\n\t         ^\nin A (line 1)\n',
    ),
    # A long line is cut around the column.
    (
        'Begin A\n  X="' + "a" * 300 + '" !\nEnd A',
        "f.t3d:2:308: error: expected a statement [T3D-E001]\n"
        "..." + "a" * 157 + '" !\n' + " " * 162 + "^\nin A (line 1)\n",
    ),
    # A failure at the end of the text, after a line end.
    (
        "Begin A\nEnd\n",
        (
            "f.t3d:3:1: error: expected a name or a decimal number [T3D-E017]\n\n^\nin A (line 1)\n"
            "help: an `End` needs a word after it, on the same line: `End A`\n"
        ),
    ),
    # Integers out of range and nesting past the limit read like any failure.
    (
        "Begin A\n  X=2147483648\nEnd A",
        (
            "f.t3d:2:5: error: integer 2147483648 is too large for 32 bits [T3D-E003]\n"
            "  X=2147483648\n    ^\nin A (line 1)\n"
        ),
    ),
    (
        "Begin A X=" + "(" * 2000,
        "f.t3d:1:1034: error: nesting too deep: more than 1024 levels of objects, arrays and structs [T3D-E002]\n"
        "..." + "(" * 160 + "...\n" + " " * 83 + "^\nin A (line 1)\n",
    ),
]


@pytest.mark.parametrize("text, report", REPORTS)
def test_failure_report(files, text, report):
    result = brelk("check", "f.t3d", cwd=files({"f.t3d": text}))
    assert (result.status, result.out, result.err) == (1, "", report)


def test_standard_input(files):
    assert brelk("check", "-", stdin=GOOD.encode()).status == 0
    result = brelk("check", "-", stdin=b"Begin A\n  X=(1, 2)\nEnd A\n")
    assert (result.status, result.err) == (
        1, "<stdin>:2:9: error: expected a statement [T3D-E001]\n  X=(1, 2)\n        ^\nin A (line 1)\n"
    )
    result = brelk("json", "a.t3d", "-", cwd=files({"a.t3d": GOOD}), stdin=b"Begin B\nEnd B")
    assert [record["file"] for record in json.loads(result.out)] == ["a.t3d", "<stdin>"]


ENCODED = 'Begin A\n  X="Ä"\nEnd A'
ENCODED_JSON = (
    '[{"file":"f.t3d","objects":[{"type":"A","properties":{"X":"Ä"},"vector_properties":[],"children":[]}]}]\n'
)


@pytest.mark.parametrize(
    "data",
    [
        ENCODED.encode("utf-8"),
        codecs.BOM_UTF8 + ENCODED.encode("utf-8"),
        codecs.BOM_UTF16_LE + ENCODED.encode("utf-16-le"),
        codecs.BOM_UTF16_BE + ENCODED.encode("utf-16-be"),
    ],
    ids=["utf-8", "utf-8 with mark", "utf-16 le", "utf-16 be"],
)
def test_encodings(files, data):
    result = brelk("json", "f.t3d", cwd=files({"f.t3d": data}))
    assert (result.status, result.out, result.err) == (0, ENCODED_JSON, "")


@pytest.mark.parametrize(
    "data, complaint",
    [
        (b'Begin A\n  X="\xff"\nEnd A', "not valid UTF-8 at byte offset 13 ("),
        (codecs.BOM_UTF8 + b'Begin A\n  X="\xc3"\nEnd A', "not valid UTF-8 at byte offset 16 ("),
        # A lone surrogate and an odd number of bytes.
        (
            codecs.BOM_UTF16_LE + "Begin A\n".encode("utf-16-le") + b"\x00\xd8A\x00",
            "not valid UTF-16 LE at byte offset 18 (",
        ),
        (codecs.BOM_UTF16_BE + "Begin A".encode("utf-16-be") + b"\x00", "not valid UTF-16 BE at byte offset 16 ("),
    ],
)
def test_undecodable_file(files, data, complaint):
    result = brelk("check", "f.t3d", cwd=files({"f.t3d": data}))
    assert result.status == 2
    assert result.err.startswith("brelk: f.t3d: " + complaint)
    assert len(result.err.splitlines()) == 1


def test_unreadable_files(files):
    folder = files({"good.t3d": GOOD, "bad.t3d": BAD})
    (folder / "folder").mkdir()
    result = brelk("check", "missing.t3d", "bad.t3d", "folder", "good.t3d", cwd=folder)
    assert result.status == 2
    assert result.err == (
        "brelk: missing.t3d: No such file or directory\n" + BAD_REPORT + "brelk: folder: a folder without .t3d files\n"
        + tally(3, 4)
    )


# Folders and patterns stand for the files in them, as Windows shells pass
# a pattern on unexpanded: each name's files in the order of their paths,
# the names in the order given.
@pytest.mark.parametrize(
    "names, checked",
    [
        (["maps"], ["maps/a.t3d", "maps/b.T3D", "maps/deep/c.t3d"]),
        (["maps/*.t3d", "top.t3d"], ["maps/a.t3d", "top.t3d"]),
        (["maps/?.T3D"], ["maps/b.T3D"]),
        (["top.t3d", "maps/deep"], ["top.t3d", "maps/deep/c.t3d"]),
    ],
)
def test_folders_and_patterns(files, names, checked):
    folder = files({"top.t3d": BAD})
    (folder / "maps" / "deep").mkdir(parents=True)
    for name in ["maps/a.t3d", "maps/b.T3D", "maps/deep/c.t3d"]:
        (folder / name).write_text(BAD)
    (folder / "maps" / "notes.txt").write_text(BAD)
    result = brelk("check", *names, cwd=folder)
    assert result.status == 1
    assert re.findall(r"^(\S+):3:9: error", result.err, re.MULTILINE) == [os.path.normpath(n) for n in checked]


def test_pattern_that_matches_nothing(files):
    result = brelk("check", "*.t3d", cwd=files({"notes.txt": GOOD}))
    assert (result.status, result.err) == (2, "brelk: *.t3d: no file matches this pattern\n")


# Every kind of value, with the JSON that stands for it.
EVERY_VALUE = """Begin Actor Name=Rock_1
   StaticMesh=StaticMesh'/Game/Props/Rock.Rock'
   Location=(X=1.0,Y=-2.5,Z=3.0)
   Tags(0)="Props"
   Tags(2)=Rocks
   Tags=Last
   Count=+007
   Scale=0.1
   Far=253.653381
   Small=0.00001
   Huge=1.0e39
   Tiny=-1.0e39
   Label="Infinity and -Infinity"
   Visible=TRUE
   Empty=
   List=(1,2,3)
   Nested=((A=1),(B=X'Y'))
   Vertex 1.0,2.0,3.0
   Vertex 4.0,5.0,6.0
   Pan U=0 V=0
   Begin Object Name=Mesh0
      bCastShadow=false
   End Object
End Actor
Begin Note
End Note
"""
EVERY_VALUE_JSON = (
    '[{"file":"f.t3d","objects":[{"type":"Actor","properties":{'
    '"Count":7,"Empty":"","Far":253.65338,"Huge":1e999,"Label":"Infinity and -Infinity","List":[1,2,3],'
    '"Location":{"X":1.0,"Y":-2.5,"Z":3.0},"Name":"Rock_1",'
    '"Nested":[{"A":1},{"B":{"$reference":{"path":"Y","type":"X"}}}],"Pan":{"U":0,"V":0},'
    '"Scale":0.1,"Small":1e-05,"StaticMesh":{"$reference":{"path":"/Game/Props/Rock.Rock","type":"StaticMesh"}},'
    '"Tags":[[0,"Props"],[2,"Rocks"],[null,"Last"]],"Tiny":-1e999,"Visible":true},'
    '"vector_properties":[["Vertex",[1.0,2.0,3.0]],["Vertex",[4.0,5.0,6.0]]],'
    '"children":[{"type":"Object","properties":{"Name":"Mesh0","bCastShadow":false},'
    '"vector_properties":[],"children":[]}]},'
    '{"type":"Note","properties":{},"vector_properties":[],"children":[]}]}]\n'
)
# With --exact-floats, the 64-bit values that hold the 32-bit floats.
EXACT_FLOATS = {"253.65338": "253.65338134765625", "0.1": "0.10000000149011612", "1e-05": "9.999999747378752e-06"}


@pytest.mark.parametrize("exact", [False, True])
def test_json_of_every_value(files, exact):
    expected = EVERY_VALUE_JSON
    if exact:
        for short, long in EXACT_FLOATS.items():
            expected = expected.replace(f":{short},", f":{long},")
    result = brelk("json", *(["--exact-floats"] if exact else []), "f.t3d", cwd=files({"f.t3d": EVERY_VALUE}))
    assert (result.status, result.out, result.err) == (0, expected, "")
    [record] = json.loads(result.out)
    actor = record["objects"][0]
    assert actor["properties"]["Huge"] == float("inf")
    assert actor["properties"]["Tiny"] == float("-inf")


RECORD_A = '{"file":"a.t3d","objects":[{"type":"A","properties":{"X":1},"vector_properties":[],"children":[]}]}'
RECORD_C = '{"file":"c.t3d","objects":[{"type":"C","properties":{},"vector_properties":[],"children":[]}]}'


# One file or many, the output has the same shape: an array of records by
# default, a line per record with --lines; files that fail are left out.
@pytest.mark.parametrize("jobs", [[], ["-j", "3"]])
@pytest.mark.parametrize(
    "form, names, output",
    [
        ([], ["a.t3d"], f"[{RECORD_A}]\n"),
        ([], ["a.t3d", "bad.t3d", "c.t3d"], f"[{RECORD_A},{RECORD_C}]\n"),
        (["--array"], ["bad.t3d", "c.t3d"], f"[{RECORD_C}]\n"),
        ([], ["bad.t3d"], "[]\n"),
        (["--lines"], ["a.t3d"], f"{RECORD_A}\n"),
        (["--lines"], ["a.t3d", "bad.t3d", "c.t3d"], f"{RECORD_A}\n{RECORD_C}\n"),
        (["--lines"], ["bad.t3d"], ""),
    ],
)
def test_json_forms(files, jobs, form, names, output):
    folder = files({"a.t3d": GOOD, "bad.t3d": BAD, "c.t3d": "Begin C\nEnd C"})
    result = brelk("json", *jobs, *form, *names, cwd=folder)
    assert (result.status, result.out) == (int("bad.t3d" in names), output)
    failed = "bad.t3d" in names
    assert result.err == (BAD_REPORT if failed else "") + (tally(1, len(names)) if failed and len(names) > 1 else "")


# -o writes the bytes themselves to a file: where Windows PowerShell would
# turn what `>` catches into UTF-16.
@pytest.mark.parametrize(
    "arguments, written",
    [
        (["json", "--lines"], f"{RECORD_A}\n"),
        (["tree"], "A: 1 property, 0 vector lines, 0 children\n"),
    ],
)
def test_output_to_a_file(files, arguments, written):
    folder = files({"a.t3d": GOOD})
    result = brelk(*arguments, "a.t3d", "-o", "out.txt", cwd=folder)
    assert (result.status, result.out, result.err) == (0, "", "")
    assert (folder / "out.txt").read_bytes() == written.encode()


@pytest.mark.parametrize(
    "output, status, complaint",
    [
        ("a.t3d", 2, "argument -o/--output: a.t3d is one of the files to read"),
        ("missing/out.json", 2, "brelk: missing/out.json: No such file or directory"),
    ],
)
def test_output_file_refused(files, output, status, complaint):
    folder = files({"a.t3d": GOOD})
    result = brelk("json", ".", "-o", output, cwd=folder)
    assert result.status == status
    assert complaint in result.err
    assert (folder / "a.t3d").read_text() == GOOD


INDENTED = """[
  {
    "file": "f.t3d",
    "objects": [
      {
        "type": "Map",
        "properties": {
          "Offset": {
            "X": 0.5,
            "Y": [
              1,
              2
            ]
          }
        },
        "vector_properties": [
          [
            "Vertex",
            [
              1.0,
              -2.0
            ]
          ]
        ],
        "children": [
          {
            "type": "Actor",
            "properties": {},
            "vector_properties": [],
            "children": []
          }
        ]
      }
    ]
  }
]
"""
INDENTED_TEXT = "Begin Map\n  Offset=(X=0.5,Y=(1,2))\n  Vertex 1.0,-2.0\n  Begin Actor\n  End Actor\nEnd Map\n"


@pytest.mark.parametrize("indent", [0, 2, 3])
def test_json_indented(files, indent):
    folder = files({"f.t3d": INDENTED_TEXT})
    result = brelk("json", "--indent", str(indent), "f.t3d", cwd=folder)
    assert (result.status, result.err) == (0, "")
    assert result.out == re.sub("^( +)", lambda spaces: " " * (len(spaces[0]) // 2 * indent), INDENTED, flags=re.M)
    several = brelk("json", "--indent", str(indent), "f.t3d", "f.t3d", cwd=folder)
    assert json.loads(several.out) == json.loads(result.out) * 2


DEPTH = 1000
NESTED_OBJECTS = "Begin A\n" * DEPTH + "End A\n" * DEPTH


def test_json_of_objects_nested_past_the_recursion_limit(files):
    result = brelk("json", "f.t3d", cwd=files({"f.t3d": NESTED_OBJECTS}))
    opened = '{"type":"A","properties":{},"vector_properties":[],"children":['
    assert (result.status, result.err) == (0, "")
    assert result.out == '[{"file":"f.t3d","objects":[' + opened * DEPTH + "]}" * DEPTH + "]}]\n"


# Arrays nested deeper than orjson writes, and past Python's recursion limit.
@pytest.mark.parametrize("depth", [300, 1000])
def test_json_of_values_nested_deeply(files, depth):
    text = "Begin A X=" + "(" * depth + "1.5" + ")" * depth + "\nEnd A"
    result = brelk("json", "f.t3d", cwd=files({"f.t3d": text}))
    assert (result.status, result.err) == (0, "")
    assert result.out == (
        '[{"file":"f.t3d","objects":[{"type":"A","properties":{"X":'
        + "[" * depth + "1.5" + "]" * depth
        + '},"vector_properties":[],"children":[]}]}]\n'
    )


def test_tree(files):
    text = (
        "Begin Map\r\n"
        "  Begin Level NAME=PersistentLevel\r\n"
        "    Begin Actor Class=Brush Name=Brush0\r\n"
        "      Tags(0)=A\r\n"
        "      Tags(1)=B\r\n"
        "      Vertex 1.0,2.0,3.0\r\n"
        "    End Actor\r\n"
        '    Begin Actor Name="Lamp 1" Tag=X\r\n'
        "      Vertex 1.0,2.0,3.0\r\n"
        "      Vertex 1.0,2.0,3.0\r\n"
        "      Begin Object\r\n"
        "      End Object\r\n"
        "    End Actor\r\n"
        "  End Level\r\n"
        "End Map\r\n"
        "Begin Note Name=7\r\n"
        "End Note\r\n"
        'Begin Note Name="Tab\there" Text="x" CLASS=Memo\r\n'
        "End Note\r\n"
    )
    result = brelk("tree", "f.t3d", cwd=files({"f.t3d": text}))
    assert (result.status, result.err) == (0, "")
    # A bare word at the end of a CR LF line keeps its CR: not shown. Other
    # control characters show escaped.
    assert result.out == (
        "Map: 0 properties, 0 vector lines, 1 child\n"
        "  Level NAME=PersistentLevel: 1 property, 0 vector lines, 2 children\n"
        "    Actor Class=Brush Name=Brush0: 3 properties, 1 vector line, 0 children\n"
        "    Actor Name=Lamp 1: 2 properties, 2 vector lines, 1 child\n"
        "      Object: 0 properties, 0 vector lines, 0 children\n"
        "Note Name=7: 1 property, 0 vector lines, 0 children\n"
        "Note CLASS=Memo Name='Tab\\there': 3 properties, 0 vector lines, 0 children\n"
    )


def test_tree_of_objects_nested_past_the_recursion_limit(files):
    result = brelk("tree", "f.t3d", cwd=files({"f.t3d": NESTED_OBJECTS}))
    assert (result.status, result.err) == (0, "")
    lines = result.out.splitlines()
    assert len(lines) == DEPTH
    assert lines[-1] == "  " * (DEPTH - 1) + "A: 0 properties, 0 vector lines, 0 children"


def test_tree_failure(files):
    result = brelk("tree", "bad.t3d", cwd=files({"bad.t3d": BAD}))
    assert (result.status, result.out, result.err) == (1, "", BAD_REPORT)


LEVELS = "Begin Map\nBegin Level\nBegin Actor\nEnd Actor\nEnd Level\nEnd Map\nBegin Note\nEnd Note\n"
MAP = "Map: 0 properties, 0 vector lines, 1 child\n"
LEVEL = "  Level: 0 properties, 0 vector lines, 1 child\n"
ACTOR = "    Actor: 0 properties, 0 vector lines, 0 children\n"
NOTE = "Note: 0 properties, 0 vector lines, 0 children\n"


@pytest.mark.parametrize(
    "depth, output",
    [
        (["--depth", "1"], MAP + NOTE),
        (["--depth", "2"], MAP + LEVEL + NOTE),
        (["--depth", "3"], MAP + LEVEL + ACTOR + NOTE),
    ],
)
def test_tree_depth(files, depth, output):
    result = brelk("tree", *depth, "f.t3d", cwd=files({"f.t3d": LEVELS}))
    assert (result.status, result.out, result.err) == (0, output, "")


# Several files: each outline under its name, an empty line between them;
# a file that fails is reported on standard error only.
@pytest.mark.parametrize("jobs", [[], ["-j", "2"]])
def test_tree_of_several_files(files, jobs):
    folder = files({"a.t3d": GOOD, "bad.t3d": BAD, "c.t3d": "Begin C\nEnd C"})
    result = brelk("tree", *jobs, "a.t3d", "bad.t3d", "c.t3d", cwd=folder)
    assert (result.status, result.err) == (1, BAD_REPORT + tally(1, 3))
    assert result.out == (
        "a.t3d:\nA: 1 property, 0 vector lines, 0 children\n\nc.t3d:\nC: 0 properties, 0 vector lines, 0 children\n"
    )


# When the reader goes away, brelk writes no more but still reads every
# file: the exit status says whether they all parse, as check's does.
@pytest.mark.parametrize("jobs", [[], ["-j", "2"]])
@pytest.mark.parametrize("form", [["--lines"], ["--array"]])
@pytest.mark.parametrize("last, status, errors", [(GOOD, 0, b""), (BAD, 1, (BAD_REPORT + tally(1, 6)).encode())])
def test_output_closed_early(files, jobs, form, last, status, errors):
    # Each file's record is larger than a pipe holds.
    large = "Begin A\n" + "".join(f"  X{number}=1.5\n" for number in range(20_000)) + "End A"
    folder = files({"f.t3d": large, "bad.t3d": last})
    process = subprocess.Popen(
        [brelk_command(), "json", *jobs, *form, *["f.t3d"] * 5, "bad.t3d"],
        cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
    )
    assert process.stdout.read(10) in (b'{"file":"f', b'[{"file":"')
    process.stdout.close()
    assert process.wait(timeout=60) == status
    assert process.stderr.read() == errors
    process.stderr.close()


def on_a_terminal(arguments, cwd, env):
    """The exit status, and what the command writes to standard error when
    that is a terminal."""
    controller, terminal = os.openpty()
    try:
        done = subprocess.run(
            [brelk_command(), *arguments], cwd=cwd, env=env, stderr=terminal, stdout=subprocess.PIPE, timeout=120
        )
        os.close(terminal)
        shown = b""
        while True:
            try:
                chunk = os.read(controller, 65536)
            except OSError:  # Linux reports the closed terminal as EIO
                break
            if not chunk:
                break
            shown += chunk
    finally:
        os.close(controller)
    return done.returncode, shown.decode()


@pytest.mark.skipif(not hasattr(os, "openpty"), reason="needs a pseudo-terminal")
def test_progress_on_a_terminal(files):
    folder = files({"a.t3d": GOOD, "b.t3d": GOOD, "c.t3d": BAD, "d.t3d": GOOD, "e.t3d": GOOD})
    status, shown = on_a_terminal(
        ["check", "-j", "2", "a.t3d", "b.t3d", "c.t3d", "d.t3d", "e.t3d"], folder, {**os.environ, "NO_COLOR": "1"}
    )
    assert status == 1
    # The terminal turns each "\n" into "\r\n".
    assert BAD_REPORT.replace("bad.t3d", "c.t3d").replace("\n", "\r\n") in shown
    assert re.search(r"\r5/5 files, 1 failed, \d+\.\d MB/s", shown)
    # The line is cleared before the count of failed files.
    assert shown.endswith("\r" + tally(1, 5).replace("\n", "\r\n"))


@pytest.mark.skipif(not hasattr(os, "openpty"), reason="needs a pseudo-terminal")
@pytest.mark.parametrize(
    ("arguments", "shown"),
    [
        (["check", "a.t3d"], "brelk: 1 file parses\r\n"),
        (["check", "a.t3d", "b.t3d"], "brelk: all 2 files parse\r\n"),
        (["check", "a.t3d", "c.t3d"], BAD_REPORT.replace("bad.t3d", "c.t3d").replace("\n", "\r\n")
         + tally(1, 2).replace("\n", "\r\n")),
        (["check", "--format", "json", "a.t3d"], ""),
    ],
)
def test_clean_check_says_so_on_a_terminal(files, arguments, shown):
    folder = files({"a.t3d": GOOD, "b.t3d": GOOD, "c.t3d": BAD})
    status, on_screen = on_a_terminal(arguments, folder, {**os.environ, "NO_COLOR": "1"})
    assert (status, on_screen) == (1 if "c.t3d" in arguments else 0, shown)


@pytest.mark.skipif(not CORPUS.is_dir(), reason="the corpus of real files is not here")
def test_corpus():
    paths = sorted(str(path) for path in CORPUS.glob("*.t3d"))
    check = brelk("check", "-j", "2", *paths)
    assert check.status in (0, 1)
    reports = re.split(r"^(?=\S+\.t3d:\d+:\d+: )", check.err, flags=re.MULTILINE)[1:]
    assert "".join(reports) == check.err
    failed = {report.split(":")[0] for report in reports if ": error: " in report.splitlines()[0]}
    converted = brelk("json", "-j", "2", *paths)
    assert (converted.status, converted.err) == (check.status, check.err)
    written = [record["file"] for record in json.loads(converted.out)]
    assert written == [path for path in paths if path not in failed]
    outlines = brelk("tree", "-j", "2", *paths)
    assert (outlines.status, outlines.err) == (check.status, check.err)
    assert [line[:-1] for line in outlines.out.splitlines() if line.endswith(".t3d:")] == written
