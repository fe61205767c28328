"""Writes parsed objects as JSON."""

import json
import re
from collections.abc import Iterator

import brelk

# A reference is an object under this key: property and struct member names
# are made of letters, digits and underscores, so no name can be "$reference".
REFERENCE_KEY = "$reference"

# A JSON string, taken whole, or an infinity written by the json module.
_STRING_OR_INFINITY = re.compile(r'"(?:[^"\\]|\\.)*"|(?P<sign>-?)Infinity')


def _reference(value: object) -> dict[str, dict[str, str]]:
    if isinstance(value, brelk.T3dReference):
        return {REFERENCE_KEY: {"type": value.type_, "path": value.path}}
    raise TypeError(f"{type(value).__name__} has no JSON form")


def _finite(match: re.Match[str]) -> str:
    return match[0] if match["sign"] is None else match["sign"] + "1e999"


def _dumps(value: object) -> str:
    """Compact JSON with sorted keys, so that a file always gives the same
    text. An infinity (a number too large for 32 bits in the T3D text) is
    written 1e999, which is valid JSON and reads back as an infinity."""
    text = json.dumps(value, ensure_ascii=False, separators=(",", ":"), sort_keys=True, default=_reference)
    return _STRING_OR_INFINITY.sub(_finite, text) if "Infinity" in text else text


def _object_parts(objects: list[brelk.T3dObject]) -> Iterator[str]:
    """The JSON array of the objects, in pieces. Children are walked with a
    stack of their own, as objects may nest deeper than Python's recursion
    limit and the json module's."""
    yield "["
    levels = [iter(objects)]
    written = [0]
    while levels:
        obj = next(levels[-1], None)
        if obj is None:
            levels.pop()
            written.pop()
            yield "]}" if levels else "]"
            continue
        if written[-1]:
            yield ","
        written[-1] += 1
        yield (
            f'{{"type":{_dumps(obj.type_)},"properties":{_dumps(obj.properties)},'
            f'"vector_properties":{_dumps(obj.vector_properties)},"children":['
        )
        levels.append(iter(obj.children))
        written.append(0)


def objects_json(objects: list[brelk.T3dObject]) -> str:
    """The JSON array of the objects, on one line."""
    return "".join(_object_parts(objects))
