"""The code of a failure, and a help line where the text at the failure shows
a cause that real exports are known to have. Each test reads the text itself;
none guesses: where the text shows no known cause, there is no help."""

import re
from collections.abc import Callable
from typing import NamedTuple

import brelk

from .grammar_facts import WHITE_SPACE as _BLANKS
from .messages import Failure
from .open_object import BlockWord, block_words, innermost_open_object
from .sources import utf16_help, utf16_order

# The code of a failure with no help: by its kind.
FAILURE_CODES = {"syntax": "T3D-E001", "nesting": "T3D-E002", "integer": "T3D-E003"}

UPPER_CASE_KEYWORD = "T3D-E010"
COMMENT_LINE = "T3D-E011"
QUOTE_IN_STRING = "T3D-E012"
UNTERMINATED_STRING = "T3D-E013"
CUSTOM_PROPERTIES = "T3D-E014"
DOTTED_NAME = "T3D-E015"
NUMBERS_ONLY_LINE = "T3D-E016"
END_WITHOUT_WORD = "T3D-E017"
UTF16_WITHOUT_MARK = "T3D-E018"
MISSING_END = "T3D-E019"
NOTHING_OPEN = "T3D-E020"
VECTOR_WITHOUT_COMMA = "T3D-E021"

# A word and the blank after it, as after a keyword.
_KEYWORD_AT = re.compile(rf"([0-9A-Za-z_]+)[{_BLANKS}]")
_FIRST_WORD_OF_LINE = re.compile(rf"[{_BLANKS}]*(?P<word>[0-9A-Za-z_]+)[{_BLANKS}]+")
_DOTTED_NAME = re.compile(rf"[0-9A-Za-z_]+(?:\.[0-9A-Za-z_]+)+(?:\([-+]?[0-9]+\))?[{_BLANKS}]*=")
_NUMBER = r"[-+]?[0-9]+(?:\.[0-9]+)?"
_NUMBERS_ONLY = re.compile(rf"[{_BLANKS}]*{_NUMBER}(?:[{_BLANKS}]+{_NUMBER})+[{_BLANKS}]*")
# A name and numbers, some of them apart by blanks alone: a vector line with
# a comma missing.
_VECTOR_LINE = re.compile(
    rf"[{_BLANKS}]*[0-9A-Za-z_]+[{_BLANKS}]+(?P<numbers>{_NUMBER}(?:[{_BLANKS}]*(?:,[{_BLANKS}]*)?{_NUMBER})+)[{_BLANKS}]*"
)
_NUMBERS_APART = re.compile(rf"(?<![0-9.])(?P<first>{_NUMBER})[{_BLANKS}]+(?P<second>{_NUMBER})")
_NOT_BLANK = re.compile(rf"[^{_BLANKS}]+")
_END = re.compile(rf"End[{_BLANKS}]+(?P<type>[0-9A-Za-z_]+)")
_KEYWORDS = ("Begin", "End")
# Text quoted in a help line is cut to this many characters.
_QUOTED_WIDTH = 40


class Place(NamedTuple):
    """A failure in a text: the text, the offset (in characters) where it
    failed, and the failure as read_t3d reported it."""

    text: str
    offset: int
    failure: Failure

    @property
    def line_start(self) -> int:
        return self.text.rfind("\n", 0, self.offset) + 1

    @property
    def line(self) -> str:
        """The line of the failure, without its line end."""
        end = self.text.find("\n", self.offset)
        return self.text[self.line_start : end if end >= 0 else len(self.text)]

    def first_word(self) -> re.Match[str] | None:
        """The first word of the line when the failure is at the word after
        it, as in 'BEGIN ACTORGROUP' failing at 'ACTORGROUP'."""
        match = _FIRST_WORD_OF_LINE.match(self.text, self.line_start, self.offset)
        return match if match is not None and match.end() == self.offset else None


def _quoted(text: str) -> str:
    """A piece of the text, in backquotes, cut when long."""
    if len(text) > _QUOTED_WIDTH:
        text = text[: _QUOTED_WIDTH - 3] + "..."
    return f"`{text}`"


def _line_and_column(text: str, offset: int) -> tuple[int, int]:
    return text.count("\n", 0, offset) + 1, offset - text.rfind("\n", 0, offset)


def _utf16_without_mark(place: Place) -> str | None:
    order = utf16_order(place.text)
    return None if order is None else utf16_help(order)


def _comment_line(place: Place) -> str | None:
    if place.text.startswith(";", place.offset):
        return "T3D text has no comments: remove the lines that start with `;`"
    return None


def _upper_case_keyword(place: Place) -> str | None:
    first = place.first_word()
    word = _KEYWORD_AT.match(place.text, place.offset)
    for candidate in (first["word"] if first else None, word[1] if word else None):
        if candidate is not None and candidate.capitalize() in _KEYWORDS and candidate not in _KEYWORDS:
            return f"{_quoted(candidate)} is not a keyword: they are written `Begin` and `End`, in this letter case"
    return None


def _string_end(place: Place) -> int | None:
    """The closing quote of a quoted string that starts at the failure, -1
    when it has none, None when no string starts there."""
    if not place.text.startswith('"', place.offset):
        return None
    return place.text.find('"', place.offset + 1)


def _unterminated_string(place: Place) -> str | None:
    if _string_end(place) == -1:
        return "this string is not closed: no `\"` follows it in the text"
    return None


def _quote_in_string(place: Place) -> str | None:
    """A string closed by a quote that other text follows directly; a comma
    or a parenthesis there would end a struct member or an array element."""
    closing = _string_end(place)
    if closing is None or closing < 0:
        return None
    following = _NOT_BLANK.match(place.text, closing + 1)
    if following is None or following[0][0] in ",)":
        return None
    line, column = _line_and_column(place.text, closing)
    return (
        f"this string ends at the `\"` at line {line}, column {column}, and {_quoted(following[0])} "
        "follows it directly: a quoted string cannot hold a `\"`"
    )


def _custom_properties(place: Place) -> str | None:
    first = place.first_word()
    if first is not None and first["word"] == "CustomProperties":
        return (
            "`CustomProperties` lines, such as `CustomProperties Pin (...)` in graphs copied from newer editors, "
            "are not T3D statements"
        )
    return None


def _dotted_name(place: Place) -> str | None:
    match = _DOTTED_NAME.match(place.text, place.offset)
    if match is None:
        return None
    name = match[0].rstrip("=" + _BLANKS)
    return f"a property name holds only letters, digits and underscores: {_quoted(name)} holds a `.`"


def _numbers_only_line(place: Place) -> str | None:
    if _NUMBERS_ONLY.fullmatch(place.line):
        return (
            "this line holds only numbers: a statement starts with a name, "
            "and a vector line has decimal numbers between commas (`Vertex 1.0,2.0,3.0`)"
        )
    return None


def _vector_without_comma(place: Place) -> str | None:
    line = _VECTOR_LINE.fullmatch(place.line)
    apart = _NUMBERS_APART.search(place.line, line.start("numbers")) if line is not None else None
    if apart is None:
        return None
    return (
        f"the numbers of a vector line go between commas: none stands between {_quoted(apart['first'])} "
        f"and {_quoted(apart['second'])}"
    )


def _end_without_word(place: Place) -> str | None:
    """A line of "End" alone, last before the failure: the grammar looks for
    its word on the lines after it."""
    before = place.text[: place.offset].rstrip(_BLANKS)
    line_start = before.rfind("\n") + 1
    if before[line_start:].lstrip(_BLANKS) != "End":
        return None
    open_object = innermost_open_object(place.text, line_start)
    example = f"`End {open_object.type_}`" if open_object is not None else "`End` and a word"
    return f"an `End` needs a word after it, on the same line: {example}"


def _closings(text: str, end: int) -> tuple[list[BlockWord], list[tuple[BlockWord, BlockWord]]]:
    """The objects open at end, outermost first, and each End before end with
    the Begin it closes."""
    opened: list[BlockWord] = []
    closed: list[tuple[BlockWord, BlockWord]] = []
    for word in block_words(text, end):
        if word.keyword == "Begin":
            opened.append(word)
        elif opened:
            closed.append((word, opened.pop()))
    return opened, closed


def _first_mismatch(closed: list[tuple[BlockWord, BlockWord]]) -> str:
    """A sentence on the first End whose word differs from its Begin's, or ''."""
    for end, begin in closed:
        if end.type_ != begin.type_:
            return (
                f" The first `End` whose word differs from its `Begin` is `End {end.type_}` at line {end.line}, "
                f"closing `Begin {begin.type_}` (line {begin.line})."
            )
    return ""


def _missing_end(place: Place) -> str | None:
    """Objects still open at the end of the text, when closing them there
    makes the text read. Such a text fails on its last line or after it,
    which spares scanning a long text that fails earlier."""
    if "\n" in place.text[place.offset :].rstrip(_BLANKS):
        return None
    opened, closed = _closings(place.text, len(place.text))
    if not opened:
        return None
    closing_lines = "".join(f"\nEnd {begin.type_}" for begin in reversed(opened))
    try:
        brelk.read_t3d(place.text + closing_lines + "\n")
    except (SyntaxError, RecursionError, MemoryError):
        return None
    except BaseException as error:
        if type(error).__name__ != "InternalFailure":
            raise
        return None
    return f"the text ends inside {_without_end(opened)}.{_first_mismatch(closed)}"


def _cut_short(place: Place) -> str | None:
    """A text that stops in the middle of its failing line with objects
    open, as an export or a copy cut off does. Closing them does not make it
    read (the test before this one tried): its last line is not whole."""
    if place.text.endswith("\n") or "\n" in place.text[place.offset :]:
        return None
    opened, _ = _closings(place.text, len(place.text))
    if not opened:
        return None
    return f"the text ends in the middle of this line, inside {_without_end(opened)}."


def _without_end(opened: list[BlockWord]) -> str:
    """The Begin lines left open, innermost first, and that they have no End."""
    blocks = [f"`Begin {begin.type_}` (line {begin.line})" for begin in reversed(opened)]
    listed = blocks[0] if len(blocks) == 1 else ", ".join(blocks[:-1]) + " and " + blocks[-1]
    which = "it has" if len(opened) == 1 else "they have"
    return f"{listed}: {which} no `End`"


def _nothing_open(place: Place) -> str | None:
    """A failure where only another Begin or the end of the text can come."""
    if "EOI" not in place.failure.expected:
        return None
    opened, closed = _closings(place.text, place.offset)
    if opened or not closed:
        return None
    last_end, last_begin = closed[-1]
    at_end = _quoted("End " + match["type"]) if (match := _END.match(place.text, place.offset)) else None
    subject = f"this {at_end} closes no block" if at_end else "no block is open here"
    return (
        f"{subject}: `End {last_end.type_}` at line {last_end.line} closed the last one, "
        f"`Begin {last_begin.type_}` (line {last_begin.line}).{_first_mismatch(closed)}"
    )


# The tests, in order: the first that finds a cause gives the help.
_HINTS: list[tuple[str, Callable[[Place], str | None]]] = [
    (UTF16_WITHOUT_MARK, _utf16_without_mark),
    (COMMENT_LINE, _comment_line),
    (UPPER_CASE_KEYWORD, _upper_case_keyword),
    (UNTERMINATED_STRING, _unterminated_string),
    (QUOTE_IN_STRING, _quote_in_string),
    (CUSTOM_PROPERTIES, _custom_properties),
    (DOTTED_NAME, _dotted_name),
    (NUMBERS_ONLY_LINE, _numbers_only_line),
    (VECTOR_WITHOUT_COMMA, _vector_without_comma),
    (END_WITHOUT_WORD, _end_without_word),
    (MISSING_END, _missing_end),
    (MISSING_END, _cut_short),
    (NOTHING_OPEN, _nothing_open),
]


def failure_help(text: str, offset: int, failure: Failure) -> tuple[str, str | None]:
    """The code of a failure at offset in text, and its help line, or None
    when the text shows no known cause."""
    if failure.kind != "syntax":
        return FAILURE_CODES[failure.kind], None
    place = Place(text, offset, failure)
    for code, hint in _HINTS:
        if (help := hint(place)) is not None:
            return code, help
    return FAILURE_CODES["syntax"], None
