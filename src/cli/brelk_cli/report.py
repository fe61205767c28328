"""Writes a failure the way a compiler does: place and reason, the failing
line with a caret under the column, and the object that was open there."""

import unicodedata

from .messages import Failure
from .open_object import innermost_open_object

# A longer failing line is cut to this many characters around the column.
_SHOWN_WIDTH = 160


def _line_start(text: str, line: int) -> int:
    """The index of the first character of a line; lines end at each "\\n"
    (a "\\r" alone does not end one)."""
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


def failure_report(name: str, text: str, failure: Failure) -> str:
    """The report of a failure in the text of a file, as lines ending in "\\n"."""
    line_start = _line_start(text, failure.line)
    line_end = text.find("\n", line_start)
    line = text[line_start : line_end if line_end >= 0 else len(text)].removesuffix("\r")
    shown, caret = _shown_line(line, failure.column - 1)
    lines = [f"{name}:{failure.line}:{failure.column}: {failure.reason}", shown, caret]
    open_object = innermost_open_object(text, line_start + failure.column - 1)
    if open_object is not None:
        lines.append(f"in {open_object.describe()} (line {open_object.line})")
    return "".join(line + "\n" for line in lines)
