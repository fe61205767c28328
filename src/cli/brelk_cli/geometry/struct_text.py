"""A strict reader of the struct text that arrives as a bare word, such as
`(Scale=(X=2.0,Z=-1.0),SheerAxis=SHEER_ZX)`. The reader takes a bare word
there as soon as one member is a word, so scales come this way. It reads what
an editor writes and rejects anything else: guessing would place a brush
wrongly without a word."""

import re

# One token: a member name or word, a number, or one of "(", ")", "=", ",".
_TOKEN = re.compile(
    r"(?P<word>[A-Za-z_][0-9A-Za-z_]*)|(?P<number>[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)|(?P<mark>[(),=])"
)

StructValue = float | str | dict[str, "StructValue"]


class StructTextError(ValueError):
    """Text that is not a struct; the message says where it goes wrong."""


def read_struct(text: str) -> dict[str, StructValue]:
    """The members of a struct written as text: numbers as float, words as
    str, nested structs as dict. Inside a struct the last assignment of a
    name wins, as it does where the reader makes the dict itself."""
    tokens = _tokens(text.removesuffix("\r"))
    position = 0

    def expect(mark: str) -> None:
        nonlocal position
        if position >= len(tokens) or tokens[position] != ("mark", mark):
            raise StructTextError(f"expected {mark!r} {_where(tokens, position)} in {text.strip()!r}")
        position += 1

    def struct() -> dict[str, StructValue]:
        nonlocal position
        expect("(")
        members: dict[str, StructValue] = {}
        if position < len(tokens) and tokens[position] == ("mark", ")"):
            position += 1
            return members
        while True:
            if position >= len(tokens) or tokens[position][0] != "word":
                raise StructTextError(f"expected a member name {_where(tokens, position)} in {text.strip()!r}")
            name = tokens[position][1]
            position += 1
            expect("=")
            members[name] = value()
            if position < len(tokens) and tokens[position] == ("mark", ","):
                position += 1
                continue
            expect(")")
            return members

    def value() -> StructValue:
        nonlocal position
        if position < len(tokens):
            kind, token = tokens[position]
            if kind == "mark" and token == "(":
                return struct()
            if kind == "number":
                position += 1
                return float(token)
            if kind == "word":
                position += 1
                return token
        raise StructTextError(f"expected a value {_where(tokens, position)} in {text.strip()!r}")

    result = struct()
    if position != len(tokens):
        raise StructTextError(f"unexpected {tokens[position][1]!r} after the struct in {text.strip()!r}")
    return result


def _tokens(text: str) -> list[tuple[str, str]]:
    tokens = []
    position = 0
    while position < len(text):
        match = _TOKEN.match(text, position)
        if match is None:
            raise StructTextError(f"unexpected {text[position]!r} in {text.strip()!r}")
        kind = match.lastgroup
        assert kind is not None
        tokens.append((kind, match[0]))
        position = match.end()
    return tokens


def _where(tokens: list[tuple[str, str]], position: int) -> str:
    return f"before {tokens[position][1]!r}" if position < len(tokens) else "at the end"
