"""Warnings about texts that read, but almost surely not as their writer
meant: an End whose word differs from its Begin's, a value read as a bare
word whose parentheses do not balance, and one read as a bare word that
starts with "=", where an "=" was typed twice."""

import re
from collections.abc import Iterator
from itertools import chain, repeat
from operator import eq, itemgetter

import brelk

from .diagnostic import WARNING, Diagnostic, ScanDisagrees
from .grammar_facts import WHITE_SPACE as _BLANKS
from .open_object import BlockWord, block_words

END_WORD_DIFFERS = "T3D-W001"
UNBALANCED_WORD = "T3D-W002"
DOUBLED_EQUALS = "T3D-W003"

# The characters of a bare word: ASCII but blanks and quotes. Listed rather
# than excluded, as a class that excludes up to U+10FFFF takes longer to
# compile than a small file takes to check.
_WORD_CHARACTERS = re.compile(r"[\x00-\x08\x0b-\x1f!#-&(-\x7f]+")


def _preorder(objects: list[brelk.T3dObject]) -> Iterator[brelk.T3dObject]:
    pending = list(reversed(objects))
    while pending:
        obj = pending.pop()
        yield obj
        pending.extend(reversed(obj.children))


def _unbalanced(word: str) -> bool:
    if word.count("(") != word.count(")"):
        return True
    if ")" not in word:
        return False
    depth = 0
    for character in word:
        if character in "()":
            depth += 1 if character == "(" else -1
            if depth < 0:
                return True
    return depth != 0


def _suspect_words(obj: brelk.T3dObject) -> list[tuple[str, str, str]]:
    """(name, value, code) of the properties whose value, or an indexed
    value, is a string that could be a bare word and that starts with "=" or
    whose parentheses do not balance. Whether it was written as a bare word
    is for the text to tell."""
    found = []
    for name, value in obj.properties.items():
        # An indexed property is a list of (index, value); an array holds no
        # tuples, and no bare words either (a word would take in its ")").
        values = [item[1] for item in value if isinstance(item, tuple)] if isinstance(value, list) else [value]
        for item in values:
            if not isinstance(item, str) or not _WORD_CHARACTERS.fullmatch(item):
                continue
            if item.startswith("="):
                found.append((name, item, DOUBLED_EQUALS))
            elif _unbalanced(item):
                found.append((name, item, UNBALANCED_WORD))
    return found


# What a bare word that starts with "=" needs in the text: an "=" after the
# "=" of its assignment, blanks between them or not.
_DOUBLED_EQUALS = re.compile(rf"=[{_BLANKS}]*=")


def _word_diagnostic(property_name: str, value: str, code: str) -> tuple[str, str]:
    """The message and the help of a warning about a bare word."""
    if code == DOUBLED_EQUALS:
        return (
            f"the value of `{property_name}` reads as the bare word `{value}`: it starts with `=`",
            "one `=` goes between a name and its value; with the second one deleted, the value reads as written",
        )
    return (
        f"the value of `{property_name}` reads as the bare word `{value}`: its parentheses do not balance",
        "a struct or an array needs its parentheses paired; unpaired, the value is one word, to the first blank",
    )


def _line_start(text: str, offset: int) -> int:
    return text.rfind("\n", 0, offset) + 1


def _end_word_differs(name: str, text: str, end: BlockWord, begin: BlockWord) -> Diagnostic:
    return Diagnostic(
        name, end.line, end.start - _line_start(text, end.start) + 1, WARNING, END_WORD_DIFFERS,
        f"`End {end.type_}` closes `Begin {begin.type_}` (line {begin.line})",
        help="an `End` closes the innermost open block, whatever its word: if this one is meant for "
        "another block, an `End` before it is missing or one too many",
        open_object=begin.opened(text),
    )


def _word_warnings(
    name: str, text: str, begin: BlockWord, end: BlockWord, children: list[tuple[int, int]], obj: brelk.T3dObject
) -> Iterator[Diagnostic]:
    """The properties of one object, between its Begin and its End and
    outside its children, that were written as bare words that start with
    "=" or do not balance."""
    for property_name, value, code in _suspect_words(obj):
        message, help_text = _word_diagnostic(property_name, value, code)
        assignment = re.compile(
            rf"(?<![^{_BLANKS}]){re.escape(property_name)}(?:\(\d+\))?[{_BLANKS}]*=[{_BLANKS}]*"
            rf"(?P<value>{re.escape(value)})(?=[{_BLANKS}]|\Z)"
        )
        for match in assignment.finditer(text, begin.end, end.start):
            if any(start <= match.start() < stop for start, stop in children):
                continue
            offset = match.start("value")
            yield Diagnostic(
                name, text.count("\n", 0, offset) + 1, offset - _line_start(text, offset) + 1, WARNING, code,
                message, help=help_text, open_object=begin.opened(text),
            )


# An End that closes an object where the scan above finds one, but also in a
# quoted string or as a value: a superset of the scan's, as the same pattern
# with the blank before it checked after the literal, so that the regular
# expression engine looks for "End" at memory speed.
_END_WORD = re.compile(rf"End(?<![^{_BLANKS}]End)[{_BLANKS}]+([0-9A-Za-z_]+)(?=[{_BLANKS}]|\Z)")

# A group in parentheses, three levels deep at most, with no blank and no
# parenthesis but its own: what a struct or an array of an export is. Taking
# such groups out of a word keeps it balanced or unbalanced as it was. The
# runs between parentheses are taken whole and never given back, which
# halves the cost over a text full of structs.
_GROUP_CHARACTERS = rf"[^(){_BLANKS}]"
_BALANCED_GROUP = re.compile(
    rf"\((?:{_GROUP_CHARACTERS}++|\((?:{_GROUP_CHARACTERS}++|\({_GROUP_CHARACTERS}*+\))*+\))*+\)"
)


def _postorder_types(objects: list[brelk.T3dObject]) -> Iterator[str]:
    """The types of all objects, each after those of its children: the End
    words of a text whose every End matches its Begin, in text order."""
    parents: list[brelk.T3dObject] = []
    pending = [iter(objects)]
    while pending:
        obj = next(pending[-1], None)
        if obj is None:
            pending.pop()
            if parents:
                yield parents.pop().type_
            continue
        parents.append(obj)
        pending.append(iter(obj.children))


# Levels of objects compared by recursion, which costs half the iterative
# walk; deeper ones, which no export has, by the walk, within Python's
# recursion limit.
_RECURSION_DEPTH = 64


def _ends_match(objects: list[brelk.T3dObject], words: Iterator[str | None], depth: int) -> bool:
    """Whether the next words are the types of the objects, each after those
    of its children."""
    for obj in objects:
        children = obj.children
        if children:
            if depth == _RECURSION_DEPTH:
                # map takes a type before each word, so none is taken too many.
                if not all(map(eq, _postorder_types(children), words)):
                    return False
            elif not _ends_match(children, words, depth + 1):
                return False
        if next(words) != obj.type_:
            return False
    return True


def _in_value_word(text: str, offset: int, stop: int) -> bool:
    """Whether the parenthesis at offset lies in a word that an assignment's
    "=" begins or directly precedes, with no quote after the "=": where an
    unbalanced bare word can be the value of a property. Looking back stops
    at stop, a parenthesis already found in no such word."""
    start = offset
    while start > 0 and text[start - 1] not in _BLANKS:
        start -= 1
        if start == stop or text[start] in "\"'":
            return False
        if text[start] == "=":
            return True
    while start > 0 and text[start - 1] in _BLANKS:
        start -= 1
    return text[start - 1 : start] == "="


def _surely_clean(text: str, objects: list[brelk.T3dObject]) -> bool:
    """Whether a text that read gives no warning, found at little cost, or
    False when only the full scan can tell. Every End that closes an object
    is among the pattern's matches; as many matches as objects, in the order
    of the tree, are then those Ends, each with its Begin's word. A bare word
    whose parentheses do not balance keeps a parenthesis once the balanced
    groups are taken out, in a word after an "=": none there, no such word.
    One that starts with "=" needs a second "=" after its assignment's."""
    # Compared as they come: a list of every End word of a large export
    # would add to the peak memory of the command. Past the last match, the
    # words are None, which no type is.
    words = chain(map(itemgetter(1), _END_WORD.finditer(text)), repeat(None))
    if not _ends_match(objects, words, 0) or next(words) is not None:
        return False
    if _DOUBLED_EQUALS.search(text):
        return False
    if "(" not in text and ")" not in text:
        return True
    return not any(map(_holds_unbalanced_value_word, _pieces(text)))


# The text is looked at in pieces of about this many characters, so that the
# copy of a piece without its balanced groups stays small beside the text.
_PIECE_SIZE = 1 << 20


def _last_before_blanks(text: str, end: int) -> str:
    at = end
    while at > 0 and text[at - 1] in _BLANKS:
        at -= 1
    return text[at - 1 : at]


def _pieces(text: str) -> Iterator[str]:
    """The text in pieces that each end with a line end, where looking back
    from a parenthesis in the next piece could not go further: the last
    character before the line end and the blanks before it is neither an
    "=" nor a ")", which may close a group whose "=" the copy keeps. No
    balanced group spans two pieces, as it holds no blank."""
    start = 0
    while len(text) - start > _PIECE_SIZE:
        end = text.find("\n", start + _PIECE_SIZE)
        while end >= 0 and _last_before_blanks(text, end) in ("=", ")", ""):
            end = text.find("\n", end + 1)
        if end < 0:
            break
        yield text[start : end + 1]
        start = end + 1
    yield text[start:]


def _holds_unbalanced_value_word(text: str) -> bool:
    """Whether a parenthesis is left in a word after an "=" once the
    balanced groups are taken out of the text."""
    rest = _BALANCED_GROUP.sub("", text)
    left = []
    for paren in "()":
        at = rest.find(paren)
        while at >= 0:
            left.append(at)
            at = rest.find(paren, at + 1)
    # Each word is read back once, however many parentheses it keeps.
    stop = -1
    for at in sorted(left):
        if _in_value_word(rest, at, stop):
            return True
        stop = at
    return False


def text_warnings(name: str, text: str, end: int, objects: list[brelk.T3dObject] | None) -> list[Diagnostic]:
    """The warnings about text[:end], in text order. With the objects that
    read_t3d gave for the whole text, bare words are checked too."""
    if objects is not None and end == len(text) and _surely_clean(text, objects):
        return []
    return scanned_warnings(name, text, end, objects)


def scanned_warnings(name: str, text: str, end: int, objects: list[brelk.T3dObject] | None) -> list[Diagnostic]:
    """text_warnings by the full scan alone: each Begin and End word paired
    in order, and the properties of each object with a parenthesis read."""
    found: list[Diagnostic] = []
    preorder = _preorder(objects) if objects is not None else None
    # Each open object: its Begin, the object read from it, and the spans of
    # its children.
    opened: list[tuple[BlockWord, brelk.T3dObject | None, list[tuple[int, int]]]] = []
    for word in block_words(text, end):
        if word.keyword == "Begin":
            obj = None
            if preorder is not None:
                obj = next(preorder, None)
                if obj is None or obj.type_ != word.type_:
                    raise ScanDisagrees(f"Begin {word.type_} at line {word.line} pairs with no object read")
            opened.append((word, obj, []))
            continue
        if not opened:
            continue
        begin, obj, children = opened.pop()
        if opened:
            opened[-1][2].append((begin.start, word.end))
        if word.type_ != begin.type_:
            found.append(_end_word_differs(name, text, word, begin))
        # Reading the properties costs more than the scan: an object with no
        # parenthesis and no doubled "=" in its text (a polygon of a brush)
        # has no such word.
        if obj is not None and (
            any(text.find(paren, begin.end, word.start) >= 0 for paren in "()")
            or _DOUBLED_EQUALS.search(text, begin.end, word.start)
        ):
            found.extend(_word_warnings(name, text, begin, word, children, obj))
    if preorder is not None and (opened or next(preorder, None) is not None):
        raise ScanDisagrees("the Begin and End words found do not pair with the objects read")
    return sorted(found, key=lambda diagnostic: (diagnostic.line, diagnostic.column))
