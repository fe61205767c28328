"""Reads the files named on the command line and decodes their text."""

import codecs
import sys
from dataclasses import dataclass

STDIN = "-"

# Byte-order marks and the encodings they announce; without one the text is UTF-8.
_MARKS = [
    (codecs.BOM_UTF8, "utf-8", "UTF-8"),
    (codecs.BOM_UTF16_LE, "utf-16-le", "UTF-16 LE"),
    (codecs.BOM_UTF16_BE, "utf-16-be", "UTF-16 BE"),
]


class UnreadableSource(Exception):
    """A file that cannot be read or decoded; the message says why."""


@dataclass(frozen=True)
class Source:
    """A file named on the command line. Standard input is read once, by the
    main process, and travels as data to the process that parses it."""

    path: str
    data: bytes | None = None

    @property
    def name(self) -> str:
        return "<stdin>" if self.path == STDIN else self.path

    def read(self) -> bytes:
        if self.data is not None:
            return self.data
        try:
            with open(self.path, "rb") as file:
                return file.read()
        except OSError as error:
            raise UnreadableSource(f"{self.name}: {error.strerror or error}") from None


def sources(paths: list[str]) -> list[Source]:
    """One source per path; "-" stands for standard input."""
    stdin = sys.stdin.buffer.read() if STDIN in paths else None
    return [Source(path, stdin if path == STDIN else None) for path in paths]


def decode(name: str, data: bytes) -> str:
    """The text of a file, decoded by its byte-order mark, the mark dropped."""
    mark, codec, label = next(
        (entry for entry in _MARKS if data.startswith(entry[0])), (b"", "utf-8", "UTF-8")
    )
    try:
        return str(memoryview(data)[len(mark) :], codec)
    except UnicodeDecodeError as error:
        raise UnreadableSource(
            f"{name}: not valid {label} at byte offset {len(mark) + error.start} ({error.reason})"
        ) from None
