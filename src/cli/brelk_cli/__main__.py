"""The brelk command: `brelk check`, `brelk json` and `brelk tree`."""

import argparse
import io
import os
import sys
from importlib.metadata import version

from .diagnostic import FORMATS, Reporting
from .geometry.command import add_commands, obj_command, plan_command
from .jobs import Produce, check_output, json_document, json_line, tree_output
from .runner import run_all
from .sources import sources

_EXIT_STATUS = (
    "exit status: 0 when every file parses, 1 when a file does not, "
    "2 when a file cannot be read or decoded (or brelk fails inside)"
)
_FILE_HELP = "a T3D file (UTF-8, or UTF-8 or UTF-16 with a byte-order mark), or - for standard input"


def _jobs(text: str) -> int:
    try:
        count = int(text)
    except ValueError:
        count = 0
    if count < 1:
        raise argparse.ArgumentTypeError(f"must be a whole number, 1 or more, not {text!r}")
    return count


def _add_many_files(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("files", nargs="+", metavar="FILE", help=_FILE_HELP)
    parser.add_argument(
        "-j", "--jobs", type=_jobs, default=1, metavar="N",
        help="work on N files at a time, in worker processes (default: 1)",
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
    colour = arguments.format == "text" and sys.stderr.isatty() and not os.environ.get("NO_COLOR")
    return Reporting(arguments.format, colour, arguments.strict)


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="brelk", description="Check T3D files, convert them to JSON, or show their outline.", epilog=_EXIT_STATUS
    )
    parser.add_argument("--version", action="version", version=f"%(prog)s {version('brelk')}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    reporting = [_reporting_options()]

    check = commands.add_parser(
        "check", help="check that files parse", parents=reporting,
        description="Check that T3D files parse. Silent when they all do; otherwise, for each file that "
        "does not, where it fails, the failing line and the object open there, on standard error.",
        epilog=_EXIT_STATUS,
    )
    _add_many_files(check)

    to_json = commands.add_parser(
        "json", help="write files as JSON", parents=reporting,
        description="Write the objects of T3D files as JSON: for one file a JSON array of its objects, for "
        'several files JSON Lines, one {"file": ..., "objects": [...]} per file that parses, in the order '
        "given. Failures go to standard error as with check.",
        epilog=_EXIT_STATUS,
    )
    _add_many_files(to_json)

    tree = commands.add_parser(
        "tree", help="show the outline of a file", parents=reporting,
        description="Show the objects of a T3D file: one line per object, indented by depth, with its "
        "type, its Name and the counts of its properties, vector lines and children.",
        epilog=_EXIT_STATUS,
    )
    tree.add_argument("file", metavar="FILE", help=_FILE_HELP)
    add_commands(commands)
    return parser


def _produce(arguments: argparse.Namespace) -> Produce:
    if arguments.command == "check":
        return check_output
    if arguments.command == "json":
        return json_line if len(arguments.files) > 1 else json_document
    return tree_output


def main(argv: list[str] | None = None) -> int:
    arguments = _parser().parse_args(argv)
    paths = [arguments.file] if arguments.command in ("tree", "obj", "plan") else arguments.files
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
            return (obj_command if arguments.command == "obj" else plan_command)(arguments)
        return run_all(_produce(arguments), sources(paths), getattr(arguments, "jobs", 1), _reporting(arguments))
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        # The reader went away (brelk json ... | head): stop without a
        # traceback, and without another one when Python flushes at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1


if __name__ == "__main__":
    sys.exit(main())
