"""Finds the innermost object that is open at a place in a T3D text."""

import re
from collections.abc import Iterator
from typing import NamedTuple

from .grammar_facts import WHITE_SPACE as _BLANKS

# A quoted string, matched whole so that the words in it do not count, or
# "Begin"/"End" and the word after it, each standing after a blank. A word
# followed by something else than a blank ("=", ".") makes an inline struct or
# a vector line, not an object.
_STRING_OR_BLOCK_WORD = re.compile(
    rf'"[^"]*"?|(?<![^{_BLANKS}])(?P<keyword>Begin|End)[{_BLANKS}]+(?P<type>[0-9A-Za-z_]+)(?=[{_BLANKS}]|\Z)'
)
_CLASS_OR_NAME = re.compile(rf'(?<![^{_BLANKS}])(?P<key>Class|Name)=("[^"]*"?|[^{_BLANKS}]*)', re.IGNORECASE)


class OpenObject(NamedTuple):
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


_BLOCK_WORD = re.compile(rf"(?P<keyword>Begin|End)[{_BLANKS}]+(?P<type>[0-9A-Za-z_]+)(?=[{_BLANKS}]|\Z)")


class BlockWord(NamedTuple):
    """A "Begin" or "End" that opens or closes an object: where it starts,
    its line, and the word after it, which ends at end."""

    keyword: str
    type_: str
    start: int
    end: int
    line: int

    def opened(self, text: str) -> OpenObject:
        """The object that this Begin opens."""
        line_end = text.find("\n", self.end)
        return OpenObject(self.type_, self.line, text[self.end : line_end if line_end >= 0 else len(text)])


def block_words(text: str, end: int) -> Iterator[BlockWord]:
    """The Begin and End words of the objects in text[:end], in text order;
    those in quoted strings and values are left out. It reads what the
    pattern above reads, but looks only where a quote, "Begin" or "End"
    stands, which str.find reaches at memory speed: a regular expression
    tried at every character takes a second over a 4 MB export."""

    def next_at(word: str, start: int) -> int:
        at = text.find(word, start, end)
        return end if at < 0 else at

    line = 1
    counted_to = 0
    quote, begin, end_word = next_at('"', 0), next_at("Begin", 0), next_at("End", 0)
    while True:
        at = min(quote, begin, end_word)
        if at >= end:
            return
        if at == quote:
            closing = text.find('"', at + 1, end)
            if closing < 0:
                return  # a string that is not closed runs to the end
            resume = closing + 1
        else:
            match = _BLOCK_WORD.match(text, at, end)
            if match is None or (at > 0 and text[at - 1] not in _BLANKS) or _is_value(text, at):
                if at == begin:
                    begin = next_at("Begin", at + 1)
                else:
                    end_word = next_at("End", at + 1)
                continue
            line += text.count("\n", counted_to, at)
            counted_to = at
            resume = match.end()
            yield BlockWord(match[1], match[2], at, resume, line)
        if quote < resume:
            quote = next_at('"', resume)
        if begin < resume:
            begin = next_at("Begin", resume)
        if end_word < resume:
            end_word = next_at("End", resume)


def innermost_open_object(text: str, end: int) -> OpenObject | None:
    """The innermost object opened and not closed in text[:end], or None."""
    open_objects: list[BlockWord] = []
    for word in block_words(text, end):
        if word.keyword == "Begin":
            open_objects.append(word)
        elif open_objects:
            open_objects.pop()
    return open_objects[-1].opened(text) if open_objects else None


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
