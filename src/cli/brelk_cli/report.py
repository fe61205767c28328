"""Writes diagnostics: as a compiler does (place, severity and reason, the
line with a caret under the column, the object open there, the help), as
one JSON object per line, or as GitHub workflow commands."""

import unicodedata

from .diagnostic import Diagnostic, Reporting

# A longer line is cut to this many characters around the column.
_SHOWN_WIDTH = 160

# ANSI styles for a terminal.
_BOLD = "\x1b[1m"
_RESET = "\x1b[0m"
_SEVERITY_STYLES = {"error": "\x1b[1;31m", "warning": "\x1b[1;33m"}
_HELP_STYLE = "\x1b[1;36m"


def _line_start(text: str, line: int) -> int:
    """The index of the first character of a line; lines end at each "\\n"
    (the command has made every line end one)."""
    start = 0
    for _ in range(line - 1):
        start = text.index("\n", start) + 1
    return start


def _visible(character: str) -> str:
    """A control character as its picture (U+2400 block), so that the shown
    line cannot move the terminal's cursor; other characters as they are."""
    if character == "\t" or unicodedata.category(character) != "Cc":
        return character
    if character < " ":
        return chr(0x2400 + ord(character))
    return "\u2421" if character == "\x7f" else "\ufffd"


def _spacing(character: str) -> str:
    """What stands under a character in the caret line: a tab under a tab,
    two spaces under a wide character, nothing under a combining mark."""
    if character == "\t":
        return "\t"
    if unicodedata.category(character) in ("Mn", "Me", "Cf"):
        return ""
    return "  " if unicodedata.east_asian_width(character) in ("W", "F") else " "


def _shown_line(line: str, index: int) -> tuple[str, str]:
    """The line as shown, cut around index when it is long, and the caret line."""
    start = max(0, min(index - _SHOWN_WIDTH // 2, len(line) - _SHOWN_WIDTH))
    end = start + _SHOWN_WIDTH
    head = "..." if start > 0 else ""
    tail = "..." if end < len(line) else ""
    shown = head + "".join(map(_visible, line[start:end])) + tail
    caret = " " * len(head) + "".join(map(_spacing, line[start:index])) + "^"
    return shown, caret


def _styled(text: str, style: str, colour: bool) -> str:
    return f"{style}{text}{_RESET}" if colour else text


def text_report(diagnostic: Diagnostic, text: str, colour: bool = False) -> str:
    """A diagnostic about the text of a file, as lines ending in "\\n"."""
    severity = _styled(diagnostic.severity, _SEVERITY_STYLES[diagnostic.severity], colour)
    if diagnostic.line is None or diagnostic.column is None:
        lines = [f"brelk: {diagnostic.file}: {diagnostic.message}"]
    else:
        place = _styled(f"{diagnostic.file}:{diagnostic.line}:{diagnostic.column}:", _BOLD, colour)
        message = _styled(diagnostic.message, _BOLD, colour)
        line_start = _line_start(text, diagnostic.line)
        line_end = text.find("\n", line_start)
        shown, caret = _shown_line(text[line_start : line_end if line_end >= 0 else len(text)], diagnostic.column - 1)
        caret = caret[:-1] + _styled("^", _SEVERITY_STYLES[diagnostic.severity], colour)
        lines = [f"{place} {severity}: {message} [{diagnostic.code}]", shown, caret]
    if diagnostic.open_object is not None:
        lines.append(f"in {diagnostic.open_object.describe()} (line {diagnostic.open_object.line})")
    if diagnostic.help is not None:
        lines.append(f"{_styled('help', _HELP_STYLE, colour)}: {diagnostic.help}")
    return "".join(line + "\n" for line in lines)


def _json_line(diagnostic: Diagnostic) -> str:
    """One JSON object, its keys in a fixed order, on one line."""
    # Imported here: only --format json needs it, and importing it costs more
    # than checking a small file.
    import json

    open_object = diagnostic.open_object
    fields = {
        "file": diagnostic.file,
        "line": diagnostic.line,
        "column": diagnostic.column,
        "severity": diagnostic.severity,
        "code": diagnostic.code,
        "message": diagnostic.message,
        "expected": list(diagnostic.expected),
        "help": diagnostic.help,
        "open_object": None if open_object is None else {"begin": open_object.describe(), "line": open_object.line},
    }
    return json.dumps(fields, ensure_ascii=False) + "\n"


def _escaped(text: str, characters: str) -> str:
    """Text with "%", line ends and the given characters written as %XX, as
    workflow commands read them."""
    for character in "%\r\n" + characters:
        text = text.replace(character, f"%{ord(character):02X}")
    return text


def _github_line(diagnostic: Diagnostic) -> str:
    """A workflow command that annotates the line:
    '::error file=map.t3d,line=3,col=9,title=T3D-E001::expected a statement'."""
    place = [f"file={_escaped(diagnostic.file, ':,')}"]
    if diagnostic.line is not None:
        place += [f"line={diagnostic.line}", f"col={diagnostic.column}"]
    place.append(f"title={diagnostic.code}")
    message = diagnostic.message
    if diagnostic.open_object is not None:
        message += f"\nin {diagnostic.open_object.describe()} (line {diagnostic.open_object.line})"
    if diagnostic.help is not None:
        message += "\nhelp: " + diagnostic.help
    return f"::{diagnostic.severity} {','.join(place)}::{_escaped(message, '')}\n"


def render(diagnostics: list[Diagnostic], text: str, reporting: Reporting) -> str:
    """The diagnostics of one file, whose text is given, in the chosen format."""
    if reporting.format == "json":
        return "".join(map(_json_line, diagnostics))
    if reporting.format == "github":
        return "".join(map(_github_line, diagnostics))
    return "".join(text_report(diagnostic, text, reporting.colour) for diagnostic in diagnostics)
