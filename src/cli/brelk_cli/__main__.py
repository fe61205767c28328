"""The brelk command: `brelk check`, `json`, `tree`, `obj` and `plan`."""

import argparse
import io
import os
import sys
from collections.abc import Callable

from .diagnostic import FORMATS, Reporting
from .geometry.options import add_commands
from .jobs import check_output
from .outline import TreeOutput
from .runner import Command, Framing, run_all
from .sources import sources
from .terminal import shows_colour

_EXIT_STATUS = (
    "exit status: 0 when every file parses, 1 when a file does not, "
    "2 when a file cannot be read or decoded, when the command line is wrong, or when brelk fails inside"
)
_FILE_HELP = (
    "a T3D file (UTF-8, or UTF-8 or UTF-16 with a byte-order mark), - for standard input, a folder (the .t3d "
    "files in it and below it) or a pattern such as maps/*.t3d"
)


def _whole_number(least: int) -> Callable[[str], int]:
    def parse(text: str) -> int:
        try:
            number = int(text)
        except ValueError:
            number = least - 1
        if number < least:
            raise argparse.ArgumentTypeError(f"must be a whole number, {least} or more, not {text!r}")
        return number

    return parse


_jobs = _whole_number(1)


class _Version(argparse.Action):
    """--version. The installed version is looked up only when asked for:
    importing importlib.metadata takes longer than checking a small file."""

    def __init__(self, option_strings: list[str], dest: str = argparse.SUPPRESS, **kwargs: object) -> None:
        super().__init__(option_strings, dest, nargs=0, help="show program's version number and exit")

    def __call__(self, parser: argparse.ArgumentParser, *_: object) -> None:
        from importlib.metadata import version

        sys.stdout.write(f"{parser.prog} {version('brelk')}\n")
        parser.exit()


def _add_many_files(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("files", nargs="+", metavar="FILE", help=_FILE_HELP)
    parser.add_argument(
        "-j", "--jobs", type=_jobs, default=1, metavar="N",
        help="work on N files at a time, in worker processes (default: 1)",
    )


def _add_output(parser: argparse.ArgumentParser, metavar: str) -> None:
    # Windows PowerShell 5 writes what `>` catches as UTF-16: a file named
    # here gets the bytes as they are.
    parser.add_argument(
        "-o", "--output", metavar=metavar, help="write to this file, in UTF-8 (default: standard output)"
    )


def _reporting_options() -> argparse.ArgumentParser:
    """The options of every command that parses files: how diagnostics are
    written, and whether warnings fail."""
    options = argparse.ArgumentParser(add_help=False)
    options.add_argument(
        "--format", choices=FORMATS, default="text",
        help="how errors and warnings are written to standard error: text, as a compiler does (coloured on "
        "a terminal unless NO_COLOR is set); json, one object per line; github, workflow annotations "
        "(default: text)",
    )
    options.add_argument(
        "--strict", action="store_true", help="exit with status 1 when there are warnings, as for a file that fails"
    )
    return options


def _reporting(arguments: argparse.Namespace) -> Reporting:
    colour = arguments.format == "text" and shows_colour(sys.stderr)
    return Reporting(arguments.format, colour, arguments.strict)


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="brelk",
        description="Check T3D files, convert them to JSON, show their outline, or turn a map's brushes into "
        "OBJ and a plan.",
        epilog=_EXIT_STATUS,
    )
    parser.add_argument("--version", action=_Version)
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    reporting = [_reporting_options()]

    check = commands.add_parser(
        "check", help="check that files parse", parents=reporting,
        description="Check that T3D files parse. Silent when they all do; otherwise, for each file that "
        "does not, where it fails, the failing line and the object open there, on standard error, and "
        "after the reports of several files, how many failed.",
        epilog=_EXIT_STATUS,
    )
    _add_many_files(check)

    to_json = commands.add_parser(
        "json", help="write files as JSON", parents=reporting,
        description='Write the objects of T3D files as JSON: one {"file": NAME, "objects": [...]} per file '
        "that parses, in the order given, whether one file is given or many; by default as one JSON array "
        "of them, with --lines as JSON Lines, one per line. Numbers with a fraction are written as the "
        "shortest decimal that reads back to the same 32-bit float. Failures go to standard error as with "
        "check.",
        epilog=_EXIT_STATUS,
    )
    _add_many_files(to_json)
    _add_output(to_json, "OUT.json")
    form = to_json.add_mutually_exclusive_group()
    form.add_argument(
        "--array",
        dest="lines",
        action="store_false",
        default=False,
        help="one JSON array of the files' records (the default)",
    )
    form.add_argument("--lines", action="store_true", help="JSON Lines: each file's record on a line of its own")
    to_json.add_argument(
        "--indent", type=_whole_number(0), metavar="N",
        help="indent nested values by N spaces, one per line (not with --lines)",
    )
    to_json.add_argument(
        "--exact-floats", action="store_true",
        help="write each float as the 64-bit value that holds the 32-bit float exactly "
        "(0.10000000149011612 for 0.1)",
    )

    tree = commands.add_parser(
        "tree", help="show the outline of files", parents=reporting,
        description="Show the objects of T3D files: one line per object, indented by depth, with its "
        "type, its Class and Name and the counts of its properties, vector lines and children. With "
        'several files, each outline comes under a line "FILE:", with an empty line between them.',
        epilog=_EXIT_STATUS,
    )
    _add_many_files(tree)
    _add_output(tree, "OUT.txt")
    tree.add_argument(
        "--depth", type=_whole_number(1), metavar="N",
        help="show only the first N levels of objects (1: the top-level objects)",
    )
    add_commands(commands, reporting)
    for command in commands.choices.values():
        command.set_defaults(usage_error=command.error)
    return parser


def _command(arguments: argparse.Namespace) -> Command:
    reporting = _reporting(arguments)
    if arguments.command == "json":
        # Imported here: the other commands start sooner without it.
        from .json_record import JsonRecord, JsonStyle

        style = JsonStyle(shortest=not arguments.exact_floats, indent=arguments.indent)
        if arguments.lines:
            return Command(JsonRecord(style, 0), Framing(after_each=b"\n"), reporting)
        if arguments.indent is None:
            return Command(JsonRecord(style, 1), Framing(b"[", b",", closing=b"]\n", empty=b"[]\n"), reporting)
        line = b"\n" + b" " * arguments.indent
        framing = Framing(b"[" + line, b"," + line, closing=b"\n]\n", empty=b"[]\n")
        return Command(JsonRecord(style, 1), framing, reporting)
    if arguments.command == "tree":
        encoding = "utf-8" if arguments.output is not None else sys.stdout.encoding or "utf-8"
        several = len(arguments.files) > 1
        framing = Framing(separator=b"\n", name_encoding=encoding) if several else Framing()
        return Command(TreeOutput(arguments.depth, encoding), framing, reporting)
    return Command(check_output, Framing(), reporting)


def _same_file(first: str, second: str) -> bool:
    try:
        return os.path.samefile(first, second)
    except OSError:
        return False  # one of them does not exist


def main(argv: list[str] | None = None) -> int:
    arguments, unknown = _parser().parse_known_args(argv)
    # A wrong command line is told with the usage of its command.
    if unknown:
        arguments.usage_error(f"unrecognized arguments: {' '.join(unknown)}")
    if arguments.command == "json" and arguments.lines and arguments.indent is not None:
        arguments.usage_error("argument --indent: not allowed with argument --lines: a JSON line is one line")
    # JSON, OBJ and SVG are UTF-8 wherever they go; other text takes the terminal's
    # encoding, with escapes for what it cannot show.
    for stream in (sys.stdout, sys.stderr):
        if isinstance(stream, io.TextIOWrapper):
            stream.reconfigure(errors="backslashreplace")
    if arguments.command in ("json", "obj", "plan") and isinstance(sys.stdout, io.TextIOWrapper):
        sys.stdout.reconfigure(encoding="utf-8")
    if getattr(arguments, "format", "text") == "json" and isinstance(sys.stderr, io.TextIOWrapper):
        sys.stderr.reconfigure(encoding="utf-8")
    try:
        if arguments.command in ("obj", "plan"):
            from .geometry import command

            run_one = command.obj_command if arguments.command == "obj" else command.plan_command
            return run_one(arguments, _reporting(arguments))
        files = sources(arguments.files)
        output = getattr(arguments, "output", None)
        if output is None:
            return run_all(_command(arguments), files, arguments.jobs)
        if any(_same_file(output, source.path) for source in files):
            arguments.usage_error(f"argument -o/--output: {output} is one of the files to read")
        try:
            out = open(output, "wb")
        except OSError as error:
            sys.stderr.write(f"brelk: {output}: {error.strerror or error}\n")
            return 2
        with out:
            return run_all(_command(arguments), files, arguments.jobs, out)
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        # The reader of obj's or plan's output went away: stop without a
        # traceback, and without another one when Python flushes at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    except Exception as error:  # a bug in brelk: one line, not a traceback
        sys.stderr.write(f"brelk: internal error: {type(error).__name__}: {error}\n")
        return 2


if __name__ == "__main__":
    sys.exit(main())
