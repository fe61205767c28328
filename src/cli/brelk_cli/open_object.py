"""Finds the innermost object that is open at a place in a T3D text."""

import re
from dataclasses import dataclass

from .grammar_facts import WHITE_SPACE as _BLANKS

# A quoted string, matched whole so that the words in it do not count, or
# "Begin"/"End" and the word after it, each standing after a blank. A word
# followed by something else than a blank ("=", ".") makes an inline struct or
# a vector line, not an object.
_STRING_OR_BLOCK_WORD = re.compile(
    rf'"[^"]*"?|(?<![^{_BLANKS}])(?P<keyword>Begin|End)[{_BLANKS}]+(?P<type>[0-9A-Za-z_]+)(?=[{_BLANKS}]|\Z)'
)
_CLASS_OR_NAME = re.compile(rf'(?<![^{_BLANKS}])(?P<key>Class|Name)=("[^"]*"?|[^{_BLANKS}]*)', re.IGNORECASE)


@dataclass(frozen=True)
class OpenObject:
    """An object whose Begin lies before a place and whose End does not."""

    type_: str
    line: int
    rest_of_begin_line: str

    def describe(self) -> str:
        """The type word with the Class= and Name= of the Begin line, as
        written there: 'Actor Class=Ladder Name=Ladder3'."""
        written: dict[str, str] = {}
        for match in _CLASS_OR_NAME.finditer(self.rest_of_begin_line):
            written.setdefault(match["key"].lower(), match[0])
        return " ".join([self.type_, *(written[key] for key in ("class", "name") if key in written)])


def _is_value(text: str, start: int) -> bool:
    """Whether the word at start is the value of an assignment: after "=" and
    blanks the next word is the value, unless a line end follows the "="
    directly (the value is then empty and the word starts a statement)."""
    blanks_start = start
    while blanks_start > 0 and text[blanks_start - 1] in _BLANKS:
        blanks_start -= 1
    return text[blanks_start - 1 : blanks_start] == "=" and text[blanks_start] not in "\r\n"


def innermost_open_object(text: str, end: int) -> OpenObject | None:
    """The innermost object opened and not closed in text[:end], or None."""
    open_objects: list[re.Match[str]] = []
    for match in _STRING_OR_BLOCK_WORD.finditer(text, 0, end):
        if match["keyword"] is None or _is_value(text, match.start()):
            continue
        if match["keyword"] == "Begin":
            open_objects.append(match)
        elif open_objects:
            open_objects.pop()
    if not open_objects:
        return None
    begin = open_objects[-1]
    line_end = text.find("\n", begin.end())
    rest_of_line = text[begin.end() : line_end if line_end >= 0 else len(text)]
    return OpenObject(begin["type"], text.count("\n", 0, begin.start()) + 1, rest_of_line)


def begin_lines(text: str) -> list[int]:
    """The line (from 1) of every object's Begin in text, in text order: the
    order in which the objects read from it come, parents before children."""
    lines = []
    line = 1
    counted_to = 0
    for match in _STRING_OR_BLOCK_WORD.finditer(text):
        if match["keyword"] != "Begin" or _is_value(text, match.start()):
            continue
        line += text.count("\n", counted_to, match.start())
        counted_to = match.start()
        lines.append(line)
    return lines
