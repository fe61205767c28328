"""The command's native accelerator, when it is built: one parse of a text
tells whether the warnings need looking for, and writes the text's objects
as JSON. Without it (a source checkout, an odd platform) the command does
the same work in Python, which stays the reference."""

from collections.abc import Callable
from importlib import import_module
from typing import Protocol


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


_examine: Callable[[str], ParsedText | None] | None
try:
    _examine = import_module("._accelerator", __package__).examine
except ImportError:
    _examine = None


def examine(text: str) -> ParsedText | None:
    """The text parsed by the accelerator, or None without it or when it
    leaves the text to the Python path (a text that fails, for one)."""
    return None if _examine is None else _examine(text)
