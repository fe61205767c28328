"""Reads the one-line failure messages of brelk.read_t3d back into their parts."""

import re
from typing import NamedTuple

from .grammar_facts import RULE_WORDS

_SYNTAX = re.compile(
    r"ParseFailure \{ variant: Mismatch \{ positives: \[(?P<rules>[0-9A-Za-z_, ]+)\], negatives: \[\] \}, "
    r"location: At\(\d+\), line_col: At\(\((?P<line>\d+), (?P<column>\d+)\)\), path: None, line: .*"
)
_NESTING = re.compile(
    r"Nesting too deep: more than (?P<limit>\d+) levels of objects, arrays and structs, "
    r"at line (?P<line>\d+), column (?P<column>\d+) \(offset \d+\)"
)
_INTEGER = re.compile(
    r'integer text "(?P<digits>[-+0-9.]+)" at line (?P<line>\d+), column (?P<column>\d+) '
    r"cannot be converted to a 32-bit integer: (?P<how>too large|too small)"
)


class Failure(NamedTuple):
    """Where a text failed to read (1-based line, column in characters) and
    why: its kind ("syntax", "nesting" or "integer") and, for a syntax
    failure, the grammar rules expected there, as the message names them."""

    line: int
    column: int
    reason: str
    kind: str = "syntax"
    expected: tuple[str, ...] = ()


def expected(rules: list[str]) -> str:
    """'expected X', 'expected X or Y', 'expected X, Y or Z'."""
    words = [RULE_WORDS[rule] for rule in rules]
    if len(words) == 1:
        return "expected " + words[0]
    return "expected " + ", ".join(words[:-1]) + " or " + words[-1]


def read_failure(message: str) -> Failure | None:
    """The failure that a message of read_t3d describes: a syntax failure,
    nesting past the limit or an integer out of range. None for any other
    message."""
    if match := _SYNTAX.fullmatch(message):
        rules = match["rules"].split(", ")
        if not all(rule in RULE_WORDS for rule in rules):
            return None
        return Failure(int(match["line"]), int(match["column"]), expected(rules), "syntax", tuple(rules))
    if match := _NESTING.fullmatch(message):
        reason = f"nesting too deep: more than {match['limit']} levels of objects, arrays and structs"
        return Failure(int(match["line"]), int(match["column"]), reason, "nesting")
    if match := _INTEGER.fullmatch(message):
        reason = f"integer {match['digits']} is {match['how']} for 32 bits"
        return Failure(int(match["line"]), int(match["column"]), reason, "integer")
    return None
