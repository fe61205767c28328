"""Writes parsed objects as JSON, one object at a time, so that a large file
is never held whole as JSON text."""

import json
import math
import re
import struct
from array import array
from collections.abc import Iterable, Iterator
from dataclasses import dataclass, field
from decimal import ROUND_CEILING, ROUND_FLOOR, Context, Decimal
from itertools import accumulate, chain, compress, repeat
from operator import attrgetter, eq, gt, itemgetter, not_
from typing import IO, Any

import brelk

from .json_record import JsonStyle, record_ends

orjson: Any
try:
    import orjson
except ImportError:  # the json module writes the same text, more slowly
    orjson = None
if orjson is not None and not hasattr(orjson, "Fragment"):
    orjson = None  # a release older than Fragment, which the fast path needs

# A reference is an object under this key: property and struct member names
# are made of letters, digits and underscores, so no name can be "$reference".
REFERENCE_KEY = "$reference"

# The largest magnitude below which every whole number is exact in 32 bits.
_WHOLE_NUMBERS_EXACT = 2.0**24
# Below this magnitude, 32-bit floats are subnormal: fewer significant bits.
_SMALLEST_NORMAL = 2.0**-126
_FLOAT32 = struct.Struct("f")
_BRACKETS = [
    (Context(prec=digits, rounding=ROUND_FLOOR), Context(prec=digits, rounding=ROUND_CEILING))
    for digits in range(1, 10)
]
# A JSON string, taken whole, or an infinity written by the json module.
_STRING_OR_INFINITY = re.compile(r'"(?:[^"\\]|\\.)*"|(?P<sign>-?)Infinity')
# JSON has no infinity: 1e999 is valid JSON and reads back as one.
_INFINITIES = {float("inf"): "1e999", float("-inf"): "-1e999"}


def _as_float32(value: float) -> float:
    widened: float = _FLOAT32.unpack(_FLOAT32.pack(value))[0]
    return widened


def _shortest_by_bracketing(x: float) -> float:
    """Tries the decimals on either side of x with one digit, then two, and
    so on: for the floats whose neighbours are not evenly spaced around them
    (powers of two) or are far apart for their size (subnormals)."""
    exact = Decimal(x)
    for below_context, above_context in _BRACKETS:
        candidates = (below_context.create_decimal_from_float(x), above_context.create_decimal_from_float(x))
        found = [decimal for decimal in candidates if _as_float32(float(decimal)) == x]
        if found:
            return float(min(found, key=lambda decimal: abs(decimal - exact)))
    return x  # not reached: nine digits always read back


def shortest_float32(x: float) -> float:
    """For x, a 32-bit float widened to 64 bits, the double of the shortest
    decimal that reads back to the same 32-bit float (nearest to x among
    several as short): 253.65338 for 253.65338134765625. Its repr is that
    decimal, as two decimals of nine digits or fewer never share a double."""
    if not math.isfinite(x) or (x.is_integer() and abs(x) <= _WHOLE_NUMBERS_EXACT):
        # No shorter decimal reads back to a whole number exact in 32 bits.
        return x
    if abs(x) < _SMALLEST_NORMAL or abs(math.frexp(x)[0]) == 0.5:
        return _shortest_by_bracketing(x)
    # Elsewhere the neighbours lie evenly around x, closer than decimals of
    # six digits: a decimal of six digits or fewer that reads back is the
    # nearest of six digits, and the nearest of p digits reads back for
    # every p from the shortest on.
    seven = float(f"{x:.7g}")
    if _as_float32(seven) == x:
        six = float(f"{x:.6g}")
        return six if _as_float32(six) == x else seven
    eight = float(f"{x:.8g}")
    return eight if _as_float32(eight) == x else float(f"{x:.9g}")


# Floats whose neighbours are not evenly spaced around them: their shortest
# decimals are worked out one by one (see shortest_float32).
_POWERS_OF_TWO = frozenset(chain.from_iterable((2.0**exponent, -(2.0**exponent)) for exponent in range(-149, 128)))


def _rounded(values: list[float], digits: int) -> list[float]:
    """Each value rounded to this many significant digits: one % over them
    all, as a call per number costs more than the formatting."""
    return list(map(float, ((f"%.{digits}g " * len(values)) % tuple(values)).split()))


def _read_back(candidates: list[float], values: list[float]) -> list[bool]:
    """Whether each candidate reads back as the 32-bit float of its value."""
    return list(map(eq, array("f", candidates), values))


# Fewer values than this are worked out one by one: the passes over them
# all cost more than they save.
_FEW_VALUES = 16


def shortest_float32s(values: list[float]) -> dict[float, float]:
    """shortest_float32 of each value, by value, worked out in passes over
    them all: an export holds thousands of distinct floats."""
    if len(values) < _FEW_VALUES:
        return dict(zip(values, map(shortest_float32, values), strict=True))
    sevens = _rounded(values, 7)
    fit_sevens = _read_back(sevens, values)
    shortest = dict(zip(compress(values, fit_sevens), compress(sevens, fit_sevens), strict=True))
    short = list(shortest)
    sixes = _rounded(short, 6)
    fits = _read_back(sixes, short)
    shortest.update(zip(compress(short, fits), compress(sixes, fits), strict=True))
    long = list(compress(values, map(not_, fit_sevens)))
    shortest.update(zip(long, _rounded(long, 9), strict=True))
    eights = _rounded(long, 8)
    fits = _read_back(eights, long)
    shortest.update(zip(compress(long, fits), compress(eights, fits), strict=True))
    apart = set(_POWERS_OF_TWO.intersection(values))
    if values and min(map(abs, values)) < _SMALLEST_NORMAL:
        apart.update(x for x in values if -_SMALLEST_NORMAL < x < _SMALLEST_NORMAL)
    shortest.update(zip(apart, map(shortest_float32, apart), strict=True))
    return shortest


def _reference(value: object) -> dict[str, dict[str, str]]:
    if isinstance(value, brelk.T3dReference):
        return {REFERENCE_KEY: {"path": value.path, "type": value.type_}}
    raise TypeError(f"{type(value).__name__} has no JSON form")


def _finite(match: re.Match[str]) -> str:
    return match[0] if match["sign"] is None else match["sign"] + "1e999"


# A number with a fraction or an exponent, in JSON text.
_FRACTIONAL = re.compile(rb"(-?[0-9]+(?:\.[0-9]+(?:[eE][-+]?[0-9]+)?|[eE][-+]?[0-9]+))")
# Infinities, written so by the json module's path, are kept as they are.
_INFINITY_TOKENS = {b"1e999": b"1e999", b"-1e999": b"-1e999"}
# In JSON text: a run of what is not such a number (strings whole, whatever
# digits they hold), or such a number. Slower: for text whose strings hold
# what looks like one.
_OUTSIDE_STRINGS = re.compile(
    rb'((?:[^"0-9-]+|"[^"\\]*(?:\\.[^"\\]*)*"|-?[0-9]+(?![0-9.eE]))+)|(-?[0-9]+(?:\.[0-9]+)?(?:[eE][-+]?[0-9]+)?)'
)
# Exact floats as orjson writes them read as repr writes them, but for an
# infinity (null, as is a missing index) and a number below 1e-4 (0.00001
# where repr gives 1e-05, 1.5e-7 for 1.5e-07), which always holds one of
# these: text that holds one is written again from the table.
_WRITTEN_APART_MARKS = (b"null", b"e-", b"0.0000")
# Exports repeat their coordinates, so each number is worked out once; the
# tables are emptied when they hold this many, as a file may hold millions.
_TABLE_SIZE = 1 << 14


@dataclass(slots=True)
class _Object:
    """An object and its children, for orjson to write whole: it keeps the
    order of a dataclass's fields, while sorting the keys of dicts."""

    type: str
    properties: dict[str, Any]
    vector_properties: Any
    children: list["_Object"] = field(default_factory=list)


# An object is written in one call when it has no more descendants than
# this, and piece by piece otherwise (a map holds thousands); nor when they
# nest deeper than this, as orjson stops at 254 levels of JSON.
_WHOLE_OBJECT_SIZE = 2048
_WHOLE_OBJECT_DEPTH = 64
# Objects are made ready for orjson in batches of about this many, objects
# and descendants: fewer batches cost less, and each is held whole.
_BATCH_SIZE = 512
_TYPE = attrgetter("type_")
_PROPERTIES = attrgetter("properties")
_VECTOR_PROPERTIES = attrgetter("vector_properties")


def _whole(obj: brelk.T3dObject) -> list[_Object] | None:
    """The object and all below it, the object first, or None when they are
    too many or too deep. Their shape comes first: the values of objects
    then written piece by piece are not read for nothing. Walked with a
    stack, as objects may nest deeper than Python's recursion limit."""
    objects = [obj]
    # (the parent's place in objects, the place of its first child, how many)
    families = []
    pending = [(0, obj.children, 1)]
    while pending:
        parent, children, depth = pending.pop()
        if len(objects) + len(children) > _WHOLE_OBJECT_SIZE or depth > _WHOLE_OBJECT_DEPTH:
            return None
        first = len(objects)
        objects.extend(children)
        families.append((parent, first, len(children)))
        for place, child in enumerate(children, first):
            grandchildren = child.children
            if grandchildren:
                pending.append((place, grandchildren, depth + 1))
    nodes = list(map(_Object, map(_TYPE, objects), map(_PROPERTIES, objects), map(_VECTOR_PROPERTIES, objects)))
    for parent, first, count in families:
        nodes[parent].children = nodes[first : first + count]
    return nodes


def _replace_floats(values: Iterable[Any], written: dict[float, Any]) -> list[tuple[Any, Any, float]]:
    """Replaces every float in these values, at any depth, by what the table
    writes for it, and returns the places of the floats not in it, zeros
    aside (0.0 and -0.0 are one key, and orjson writes each as repr does). A
    tuple (an index and its value) holding a float or a tuple becomes a list,
    which is written alike. Walked with a stack, as values may nest deeper
    than Python's recursion limit."""
    found = written.get
    missing: list[tuple[Any, Any, float]] = []
    pending = list(values)
    while pending:
        container = pending.pop()
        for key, value in container.items() if type(container) is dict else enumerate(container):
            kind = type(value)
            if kind is float:
                replacement = found(value)
                if replacement is not None:
                    container[key] = replacement
                elif value:
                    missing.append((container, key, value))
            elif kind is dict or kind is list:
                pending.append(value)
            elif kind is tuple:
                if float in map(type, value) or tuple in map(type, value):
                    container[key] = value = list(value)
                pending.append(value)
    return missing


# Below this magnitude orjson writes a float unlike repr (1e-5 for 1e-05).
_WRITTEN_ALIKE_FROM = 1e-4


class _Encoder:
    """Turns brelk's values into JSON text, keys sorted, so that a file
    always gives the same text: through orjson when it is installed, else
    through the json module, with the same bytes either way.

    With orjson, each float is replaced, before orjson writes it, by what a
    table holds for it: the double whose repr is the shortest decimal of its
    32-bit float, which orjson writes as repr does, or orjson's Fragment of
    its text where orjson would write it otherwise (an infinity, a number
    below 1e-4). Exact floats are left to orjson where it writes them as
    repr does. The json module writes numbers as repr does; the shortest
    decimals replace them in whole chunks of text."""

    def __init__(self, shortest: bool, indent: int | None, fast: bool) -> None:
        self.indent = indent
        self._shortest = shortest
        self._fast = fast and indent in (None, 2)
        if self._fast:
            self._options = orjson.OPT_SORT_KEYS | (orjson.OPT_INDENT_2 if indent == 2 else 0)
        self._numbers: dict[bytes, bytes] = dict(_INFINITY_TOKENS)
        self._types: dict[str, bytes] = {}
        # Zero is never in it: 0.0 and -0.0 are the same key, and orjson
        # writes each as repr does.
        self._written: dict[float, Any] = {}

    def _learn_floats(self, values: Iterable[float]) -> None:
        """Adds the floats not yet in the table, with what orjson writes for
        each."""
        new_values = set(values).difference(self._written)
        new_values.discard(0.0)
        if not new_values:
            return
        new = list(new_values)
        written = shortest_float32s(new) if self._shortest else dict(zip(new, new, strict=True))
        magnitudes = map(abs, written.values())
        apart = list(compress(written, map(gt, repeat(_WRITTEN_ALIKE_FROM), magnitudes)))
        apart.extend(value for value in _INFINITIES if value in written)
        for value in apart:
            number = written[value]
            written[value] = orjson.Fragment(_INFINITIES.get(number) or repr(number))
        self._written.update(written)

    def type_name(self, name: str) -> bytes:
        found = self._types.get(name)
        if found is None:
            if len(self._types) >= _TABLE_SIZE:
                self._types.clear()
            found = self._types[name] = json.dumps(name, ensure_ascii=False).encode()
        return found

    def _replace(self, properties: list[dict[str, Any]], vectors: list[list[Any]]) -> list[list[Any]]:
        """Replaces the floats of these properties by what orjson writes for
        them, and returns each list of vector lines with its floats so
        replaced."""
        if len(self._written) >= _TABLE_SIZE:
            self._written = {}
        lines = list(chain.from_iterable(vectors))
        numbers = list(chain.from_iterable(map(itemgetter(1), lines)))
        # Vector lines hold most of an export's floats: learnt in one go.
        self._learn_floats(numbers)
        missing = _replace_floats(properties, self._written)
        if missing:
            self._learn_floats(map(itemgetter(2), missing))
            written = self._written
            for container, key, value in missing:
                container[key] = written[value]
        written_as = self._written.get
        if lines and len(numbers) == 3 * len(lines) and max(map(len, map(itemgetter(1), lines))) == 3:
            # Every line of three numbers (nearly always so): each line is
            # put together without a Python step per line, and then the
            # lines are cut back into each object's list.
            replaced = map(written_as, numbers, numbers)
            triples = zip(replaced, replaced, replaced, strict=True)
            all_lines = list(zip(map(itemgetter(0), lines), triples, strict=True))
            ends = list(accumulate(map(len, vectors)))
            return list(map(all_lines.__getitem__, map(slice, [0, *ends], ends)))
        return [[(name, list(map(written_as, numbers, numbers))) for name, numbers in lines] for lines in vectors]

    def whole_objects(
        self, objects: Iterable[brelk.T3dObject], level: int
    ) -> Iterator[tuple[brelk.T3dObject, bytes | None]]:
        """Each object with the JSON of it and all below it, made by orjson
        in one call, or with None: without orjson, for an object with too
        many descendants, or nested past orjson's limit. Objects are made
        ready in batches (_BATCH_SIZE), as each batch has costs of its own;
        the JSON of each is made as it is asked for."""
        batch: list[tuple[brelk.T3dObject, list[_Object]]] = []
        size = 0
        for obj in objects:
            nodes = _whole(obj) if self._fast else None
            if nodes is not None:
                batch.append((obj, nodes))
                size += len(nodes)
                if size < _BATCH_SIZE:
                    continue
            yield from self._whole_batch(batch, level)
            batch = []
            size = 0
            if nodes is None:
                yield obj, None
        yield from self._whole_batch(batch, level)

    def _whole_batch(
        self, batch: list[tuple[brelk.T3dObject, list[_Object]]], level: int
    ) -> Iterator[tuple[brelk.T3dObject, bytes | None]]:
        if self._shortest and batch:
            self._make_ready(list(chain.from_iterable(map(itemgetter(1), batch))))
        for obj, nodes in batch:
            try:
                text: bytes = orjson.dumps(nodes[0], default=_reference, option=self._options)
                if not self._shortest and any(mark in text for mark in _WRITTEN_APART_MARKS):
                    self._make_ready(nodes)
                    text = orjson.dumps(nodes[0], default=_reference, option=self._options)
            except orjson.JSONEncodeError:
                yield obj, None  # written piece by piece, read afresh
                continue
            yield obj, text.replace(b"\n", b"\n" + b"  " * level) if self.indent and level else text

    def _make_ready(self, nodes: list[_Object]) -> None:
        """Gives the floats of these objects what the table writes."""
        vectors = self._replace([node.properties for node in nodes], [node.vector_properties for node in nodes])
        for node, lines in zip(nodes, vectors, strict=True):
            node.vector_properties = lines

    def properties(self, obj: brelk.T3dObject, level: int) -> bytes:
        """The JSON of an object's properties, its lines indented as if it
        began at this level of the document."""
        if self._fast:
            properties = obj.properties
            self._replace([properties], [])
            written = self._orjson(properties, level)
            if written is not None:
                return written
        # Read afresh: the floats of the first reading are replaced.
        return self._json_module(obj.properties, level)

    def vector_properties(self, lines: list[Any], level: int) -> bytes:
        if self._fast:
            [replaced] = self._replace([], [lines])
            text = self._orjson(replaced, level)
            if text is not None:
                return text
        return self._json_module(lines, level)

    def _orjson(self, value: Any, level: int) -> bytes | None:
        try:
            written: bytes = orjson.dumps(value, default=_reference, option=self._options)
        except orjson.JSONEncodeError:
            return None  # nested past orjson's limit of 254 levels
        return written.replace(b"\n", b"\n" + b"  " * level) if self.indent and level else written

    def _json_module(self, value: Any, level: int) -> bytes:
        """The JSON of a value through the json module, numbers as repr
        writes them (see numbers())."""
        if self.indent is None:
            text = json.dumps(value, ensure_ascii=False, separators=(",", ":"), sort_keys=True, default=_reference)
        else:
            text = json.dumps(value, ensure_ascii=False, indent=self.indent, sort_keys=True, default=_reference)
            if level:
                text = text.replace("\n", "\n" + " " * (self.indent * level))
        # JSON has no infinity: 1e999 is valid JSON and reads back as one.
        written = (_STRING_OR_INFINITY.sub(_finite, text) if "Infinity" in text else text).encode()
        return self._shortest_numbers(written) if self._fast else written

    def numbers(self, text: bytes) -> bytes:
        """Whole values of JSON text as written, with every number that the
        json module wrote written as chosen; orjson's are written so already."""
        return text if self._fast else self._shortest_numbers(text)

    def _shortest_numbers(self, text: bytes) -> bytes:
        """Whole values of JSON text from the json module, with every number
        that has a fraction or an exponent written as the shortest decimal
        of its 32-bit float, when that is chosen."""
        if not self._shortest:
            return text  # the json module writes as repr does
        table = self._numbers
        if len(table) >= _TABLE_SIZE:
            table.clear()
            table.update(_INFINITY_TOKENS)
        if b'\\"' in text:
            return _OUTSIDE_STRINGS.sub(self._number_outside_strings, text)
        # Without escaped quotes, every other piece between quotes is a
        # string: the numbers are found in the pieces in between, joined by
        # quotes, which no number holds.
        pieces = text.split(b'"')
        parts = _FRACTIONAL.split(b'"'.join(pieces[0::2]))
        numbers = parts[1::2]
        self._learn_tokens(set(numbers).difference(table))
        parts[1::2] = map(table.__getitem__, numbers)
        pieces[0::2] = b"".join(parts).split(b'"')
        return b'"'.join(pieces)

    def _learn_tokens(self, tokens: set[bytes]) -> None:
        """Adds the text to write for each of these numbers to the table."""
        if tokens:
            tokens_in_order = list(tokens)
            values = map(float, tokens_in_order)
            written = map(str.encode, map(repr, map(shortest_float32, values)))
            self._numbers.update(zip(tokens_in_order, written, strict=True))

    def _number_outside_strings(self, match: re.Match[bytes]) -> bytes:
        if match[2] is None:
            return match[1]
        token = match[2]
        if token not in self._numbers:
            self._learn_tokens({token})
        return self._numbers[token]


class JsonLayout:
    """The punctuation around a value at a level of the document: nothing
    between tokens when compact, a line break and indentation otherwise."""

    def __init__(self, indent: int | None) -> None:
        self._indent = indent
        self.colon = b":" if indent is None else b": "

    def line(self, level: int) -> bytes:
        return b"" if self._indent is None else b"\n" + b" " * (self._indent * level)


def _object_parts(objects: list[brelk.T3dObject], encoder: _Encoder, level: int) -> Iterator[bytes]:
    """The JSON array of the objects, in pieces, the array at this level.
    Children are walked with a stack of their own, as objects may nest deeper
    than Python's recursion limit, and written as they come, as a map holds
    thousands."""
    layout = JsonLayout(encoder.indent)
    colon = layout.colon
    if not objects:
        yield b"[]"
        return
    yield b"["
    # The objects of each entry, with their JSON when written whole: the
    # array of an entry is at level + 2 * (its depth), its objects one deeper.
    levels = [encoder.whole_objects(objects, level + 1)]
    written = [0]
    while levels:
        obj, whole = next(levels[-1], (None, None))
        array_level = level + 2 * (len(levels) - 1)
        if obj is None:
            levels.pop()
            written.pop()
            yield layout.line(array_level) + b"]"
            if levels:
                yield layout.line(array_level - 1) + b"}"
            continue
        yield (b"," if written[-1] else b"") + layout.line(array_level + 1)
        written[-1] += 1
        if whole is not None:
            yield whole
            continue
        inner = array_level + 2
        children = obj.children
        lines = obj.vector_properties
        yield b"".join(
            (
                b"{", layout.line(inner), b'"type"', colon, encoder.type_name(obj.type_),
                b",", layout.line(inner), b'"properties"', colon, encoder.properties(obj, inner),
                b",", layout.line(inner), b'"vector_properties"', colon, encoder.vector_properties(lines, inner),
                b",", layout.line(inner), b'"children"', colon,
            )
        )
        if children:
            yield b"["
            levels.append(encoder.whole_objects(children, array_level + 3))
            written.append(0)
        else:
            yield b"[]" + layout.line(array_level + 1) + b"}"


def write_record(name: str, objects: list[brelk.T3dObject], style: JsonStyle, level: int, out: IO[bytes]) -> None:
    """Writes {"file": NAME, "objects": [...]} as it is made, the record at
    this level of the document."""
    encoder = _Encoder(style.shortest, style.indent, style.fast and orjson is not None)
    head, tail = record_ends(name, style.indent, level)
    out.write(head)
    pending: list[bytes] = []
    size = 0
    for part in _object_parts(objects, encoder, level + 1):
        pending.append(part)
        size += len(part)
        if size >= 1 << 16:
            out.write(encoder.numbers(b"".join(pending)))
            pending.clear()
            size = 0
    out.write(encoder.numbers(b"".join(pending)) + tail)
