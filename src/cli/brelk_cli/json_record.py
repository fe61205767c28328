"""A file's JSON record, {"file": NAME, "objects": [...]}: how it is
written, and the command's way to write it, through the accelerator where it
can and in Python (to_json.py, imported only then) otherwise."""

from json.encoder import encode_basestring, encode_basestring_ascii
from typing import IO, NamedTuple

import brelk

from .accelerator import write_json_record


class JsonStyle(NamedTuple):
    """How JSON is written: the shortest decimals of 32-bit floats or their
    exact 64-bit values, compact or indented, through orjson or not."""

    shortest: bool = True
    indent: int | None = None
    # With orjson where it is installed; False: with the json module alone.
    fast: bool = True


def json_name(name: str) -> bytes:
    """A file name as a JSON string. A name that is not valid Unicode (bytes
    of no encoding, kept as lone surrogates) keeps them as escapes."""
    try:
        return encode_basestring(name).encode()
    except UnicodeEncodeError:
        return encode_basestring_ascii(name).encode()


def record_ends(name: str, indent: int | None, level: int) -> tuple[bytes, bytes]:
    """What goes before and after the objects' array in the record
    {"file": NAME, "objects": [...]} at this level of the document."""
    if indent is None:
        return b'{"file":' + json_name(name) + b',"objects":', b"}"
    line = b"\n" + b" " * (indent * (level + 1))
    head = b"{" + line + b'"file": ' + json_name(name) + b"," + line + b'"objects": '
    return head, b"\n" + b" " * (indent * level) + b"}"


def write_native_record(
    name: str, text: str, style: JsonStyle, level: int, out: IO[bytes], before: bytes = b"", after: bytes = b""
) -> bool | None:
    """write_record through the accelerator, from the text, with `before`
    and `after` around the record: True once written; False for a text that
    surely gives no warning but that the accelerator leaves to write_record;
    None without the accelerator or for any other text."""
    head, tail = record_ends(name, style.indent, level)
    return write_json_record(text, out.write, before + head, tail + after, style.shortest, style.indent, level + 1)


class JsonRecord:
    """Writes a file's {"file": ..., "objects": [...]} at a level of the
    document: 0 for a line of its own, 1 as an element of an array."""

    def __init__(self, style: JsonStyle, level: int) -> None:
        self.style = style
        self.level = level

    def __call__(self, name: str, objects: list[brelk.T3dObject], out: IO[bytes]) -> None:
        # Imported here: the accelerator writes most files, without it.
        from .to_json import write_record

        write_record(name, objects, self.style, self.level, out)

    def write_native(
        self, name: str, text: str, out: IO[bytes], before: bytes = b"", after: bytes = b""
    ) -> bool | None:
        return write_native_record(name, text, self.style, self.level, out, before, after)
