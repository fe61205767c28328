"""The command's native accelerator, when it is built: one parse of a text
tells whether the warnings need looking for, and writes the text's objects
as JSON. Without it (a source checkout, an odd platform) the command does
the same work in Python, which stays the reference."""

from collections.abc import Callable
from importlib import import_module
from typing import Any, Protocol


class ParsedText(Protocol):
    """A text that parsed, as the accelerator holds it."""

    # False only when the text surely gives no warning.
    might_warn: bool
    # Whether write_json_objects writes this text (it may nest too deeply).
    writes_json: bool

    def write_json_objects(
        self, write: Callable[[bytes], object], shortest: bool, indent: int | None, level: int
    ) -> None:
        """The JSON array of the text's objects at this level of the
        document, handed to write in chunks."""


_native: Any
try:
    _native = import_module("._accelerator", __package__)
except ImportError:
    _native = None
# None without the accelerator; the tests and the benchmark set it to None to
# run the Python path.
_examine: Callable[[str], ParsedText | None] | None = None if _native is None else _native.examine


def examine(text: str) -> ParsedText | None:
    """The text parsed by the accelerator, or None without it or when it
    leaves the text to the Python path (a text that fails, for one)."""
    return None if _examine is None else _examine(text)


def write_json_record(
    text: str, write: Callable[[bytes], object], head: bytes, tail: bytes, shortest: bool, indent: int | None,
    level: int,
) -> bool | None:
    """For a text that parses and surely gives no warning, hands head, the
    JSON array of its objects at this level of the document and tail to
    write, in one call for a small text, and returns True. False, with
    nothing written, for such a text that nests too deeply to be written
    here; None without the accelerator or for any other text."""
    if _examine is None:
        return None
    written: bool | None = _native.write_json_record(text, write, head, tail, shortest, indent, level)
    return written


def lf_text(data: bytes, start: int) -> str | None:
    """The UTF-8 text of data[start:] with its line ends made LF, in one
    pass; None without the accelerator or where the bytes are not valid
    UTF-8, which decoding in Python then reports."""
    if _examine is None:
        return None
    text: str | None = _native.lf_text(data, start)
    return text
