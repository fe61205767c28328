"""Writes parsed objects as JSON, one object at a time, so that a large file
is never held whole as JSON text."""

import json
import math
import re
import struct
from collections.abc import Iterable, Iterator
from dataclasses import dataclass, field
from decimal import ROUND_CEILING, ROUND_FLOOR, Context, Decimal
from itertools import chain
from operator import itemgetter
from typing import IO, Any

import brelk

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


def _whole(obj: brelk.T3dObject) -> list[_Object] | None:
    """The object and all below it, the object first, or None when they are
    too many or too deep. Walked with a stack, as objects may nest deeper
    than Python's recursion limit."""
    root = _Object(obj.type_, obj.properties, obj.vector_properties)
    nodes = [root]
    pending = [(obj.children, root.children, 1)]
    while pending:
        children, into, depth = pending.pop()
        if len(nodes) + len(children) > _WHOLE_OBJECT_SIZE or depth > _WHOLE_OBJECT_DEPTH:
            return None
        for child in children:
            node = _Object(child.type_, child.properties, child.vector_properties)
            into.append(node)
            nodes.append(node)
            grandchildren = child.children
            if grandchildren:
                pending.append((grandchildren, node.children, depth + 1))
    return nodes


class _Names(dict[str, str]):
    """A vector line's name as the start of its JSON: '"Vertex",['."""

    def __missing__(self, name: str) -> str:
        text = self[name] = json.dumps(name, ensure_ascii=False) + ",["
        return text


class _Floats:
    """The floats of values about to be written, each replaced by orjson's
    Fragment of its text; put back as they were if orjson cannot write the
    values after all."""

    def __init__(self) -> None:
        self.values: list[float] = []
        self.places: list[tuple[Any, Any]] = []

    def find(self, values: Iterable[Any]) -> None:
        """Notes every float other than zero (0.0 and -0.0 are the same key,
        and orjson writes both as repr does) in these values, at any depth.
        A tuple (an index and its value) holding one becomes a list, which
        is written alike. Walked with a stack, as values may nest deeper than
        Python's recursion limit."""
        add_value = self.values.append
        add_place = self.places.append
        pending = list(values)
        while pending:
            container = pending.pop()
            for key, value in container.items() if type(container) is dict else enumerate(container):
                kind = type(value)
                if kind is float:
                    if value:
                        add_value(value)
                        add_place((container, key))
                elif kind is dict or kind is list:
                    pending.append(value)
                elif kind is tuple:
                    if float in map(type, value) or tuple in map(type, value):
                        container[key] = value = list(value)
                    pending.append(value)

    def replace(self, fragments: dict[float, Any]) -> None:
        for (container, key), value in zip(self.places, self.values, strict=True):
            container[key] = fragments[value]

    def restore(self) -> None:
        for (container, key), value in zip(self.places, self.values, strict=True):
            container[key] = value


class _Encoder:
    """Turns brelk's values into JSON text, keys sorted, so that a file
    always gives the same text: through orjson when it is installed, else
    through the json module, with the same bytes either way.

    With orjson, each float is written from a table that works out its text
    once (the shortest decimal of its 32-bit float, or its repr): as orjson's
    Fragment inside properties, and straight into the text of vector lines,
    which hold most of an export's numbers. Exact floats are left to orjson
    where it writes them as repr does. The json module writes numbers as
    repr does; the shortest decimals replace them in whole chunks of text."""

    def __init__(self, shortest: bool, indent: int | None, fast: bool) -> None:
        self.indent = indent
        self._shortest = shortest
        self._fast = fast and indent in (None, 2)
        if self._fast:
            self._options = orjson.OPT_SORT_KEYS | (orjson.OPT_INDENT_2 if indent == 2 else 0)
        self._numbers: dict[bytes, bytes] = dict(_INFINITY_TOKENS)
        self._types: dict[str, bytes] = {}
        self._names = _Names()
        self._texts: dict[float, str] = {}
        self._fragments: dict[float, Any] = {}
        self._empty_float_tables()

    def _empty_float_tables(self) -> None:
        # Zero is in neither: 0.0 and -0.0 are the same key, and orjson
        # writes each as repr does.
        self._texts = dict(_INFINITIES)
        self._fragments = {value: orjson.Fragment(text) for value, text in _INFINITIES.items()} if self._fast else {}

    def _learn_floats(self, values: Iterable[float]) -> None:
        """Adds the floats not yet in the tables, and their texts."""
        new_values = set(values).difference(self._texts)
        new_values.discard(0.0)
        if not new_values:
            return
        new = list(new_values)
        written = list(map(repr, map(shortest_float32, new) if self._shortest else new))
        self._texts.update(zip(new, written, strict=True))
        self._fragments.update(zip(new, map(orjson.Fragment, written), strict=True))

    def type_name(self, name: str) -> bytes:
        found = self._types.get(name)
        if found is None:
            if len(self._types) >= _TABLE_SIZE:
                self._types.clear()
            found = self._types[name] = json.dumps(name, ensure_ascii=False).encode()
        return found

    def _prepare(self, properties: list[dict[str, Any]], vectors: list[list[Any]]) -> tuple[_Floats, list[Any]]:
        """Replaces the floats of these properties by Fragments, and returns
        what writes each list of vector lines: its JSON text when compact,
        else the list with Fragments for its floats."""
        if len(self._texts) >= _TABLE_SIZE:
            self._empty_float_tables()
        floats = _Floats()
        floats.find(properties)
        components = map(itemgetter(1), chain.from_iterable(vectors))
        self._learn_floats(chain(floats.values, chain.from_iterable(components)))
        floats.replace(self._fragments)
        if self.indent is not None:
            fragment = self._fragments.get
            return floats, [
                [[name, list(map(fragment, numbers, numbers))] for name, numbers in lines] for lines in vectors
            ]
        return floats, list(map(self._vectors_text, vectors))

    def _vectors_text(self, lines: list[tuple[str, list[float]]]) -> bytes:
        """The compact JSON of a list of vector lines, put together from the
        texts of its floats: a name is an identifier and a component a
        float, whose text is in the table, or a zero, written as repr does,
        sign and all."""
        if not lines:
            return b"[]"
        names = self._names
        text = self._texts.get
        vectors = [names[name] + ",".join([text(x) or repr(x) for x in numbers]) for name, numbers in lines]
        return ("[[" + "]],[".join(vectors) + "]]]").encode()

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
        """Gives the floats of these objects the texts of the table."""
        _, written = self._prepare([node.properties for node in nodes], [node.vector_properties for node in nodes])
        compact = self.indent is None
        for node, lines in zip(nodes, written, strict=True):
            node.vector_properties = orjson.Fragment(lines) if compact else lines

    def properties(self, properties: dict[str, Any], level: int) -> bytes:
        """The JSON of an object's properties, its lines indented as if it
        began at this level of the document."""
        if self._fast:
            floats, _ = self._prepare([properties], [])
            written = self._orjson(properties, level)
            if written is not None:
                return written
            floats.restore()
        return self._json_module(properties, level)

    def vector_properties(self, lines: list[Any], level: int) -> bytes:
        if self._fast:
            _, [written] = self._prepare([], [lines])
            if self.indent is None:
                return bytes(written)
            text = self._orjson(written, level)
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


def json_name(name: str) -> bytes:
    """A file name as a JSON string. A name that is not valid Unicode (bytes
    of no encoding, kept as lone surrogates) keeps them as escapes."""
    text = json.dumps(name, ensure_ascii=False)
    try:
        return text.encode()
    except UnicodeEncodeError:
        return json.dumps(name).encode()


@dataclass(frozen=True)
class JsonStyle:
    """How JSON is written: the shortest decimals of 32-bit floats or their
    exact 64-bit values, compact or indented, through orjson or not."""

    shortest: bool = True
    indent: int | None = None
    fast: bool = orjson is not None

    def encoder(self) -> _Encoder:
        return _Encoder(self.shortest, self.indent, self.fast and orjson is not None)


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
                b",", layout.line(inner), b'"properties"', colon, encoder.properties(obj.properties, inner),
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
    encoder = style.encoder()
    layout = JsonLayout(style.indent)
    out.write(
        b"{" + layout.line(level + 1) + b'"file"' + layout.colon + json_name(name) + b","
        + layout.line(level + 1) + b'"objects"' + layout.colon
    )
    pending: list[bytes] = []
    size = 0
    for part in _object_parts(objects, encoder, level + 1):
        pending.append(part)
        size += len(part)
        if size >= 1 << 16:
            out.write(encoder.numbers(b"".join(pending)))
            pending.clear()
            size = 0
    out.write(encoder.numbers(b"".join(pending)) + layout.line(level) + b"}")

