"""A diagnostic: an error or a warning about a place in a file, as one value
that report.py writes in each format."""

from typing import TYPE_CHECKING, NamedTuple

if TYPE_CHECKING:
    from .open_object import OpenObject

ERROR = "error"
WARNING = "warning"

FORMATS = ("text", "json", "github")


class Diagnostic(NamedTuple):
    """One error or warning. line and column (from 1, the column in
    characters) are None for a file that could not be read; code is one of
    the codes listed in the README; expected holds the grammar rules that a
    syntax failure names; help says what the text shows of the cause."""

    file: str
    line: int | None
    column: int | None
    severity: str
    code: str
    message: str
    expected: tuple[str, ...] = ()
    help: str | None = None
    open_object: "OpenObject | None" = None


class Reporting(NamedTuple):
    """How diagnostics are written, and whether warnings fail a file."""

    format: str = "text"
    colour: bool = False
    strict: bool = False


# Compiler-style text without colour; warnings do not fail.
PLAIN = Reporting()


class ScanDisagrees(Exception):
    """The Begin and End words found in the text do not pair with the objects
    that read_t3d gave: a fault in brelk, not in the file."""
