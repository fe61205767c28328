"""Reads the files named on the command line and decodes their text."""

import codecs
import glob
import os
import sys
from typing import NamedTuple

from .accelerator import lf_text

STDIN = "-"

# Byte-order marks and the encodings they announce; without one the text is UTF-8.
_MARKS = [
    (codecs.BOM_UTF8, "utf-8", "UTF-8"),
    (codecs.BOM_UTF16_LE, "utf-16-le", "UTF-16 LE"),
    (codecs.BOM_UTF16_BE, "utf-16-be", "UTF-16 BE"),
]
_MARK_BYTES = tuple(mark for mark, _, _ in _MARKS)
_NO_MARK = (b"", "utf-8", "UTF-8")


class UnreadableSource(Exception):
    """A file that cannot be read or decoded: why, and what would help when
    its bytes show it."""

    def __init__(self, name: str, reason: str, help: str | None = None) -> None:
        super().__init__(f"{name}: {reason}")
        self.reason = reason
        self.help = help


class Source(NamedTuple):
    """A file named on the command line. Standard input is read once, by the
    main process, and travels as data to the process that parses it. A named
    tuple, as one is made per file: it costs a third of a frozen dataclass."""

    path: str
    data: bytes | None = None
    # Why a name on the command line stands for no file to read, when it
    # does not (a folder without T3D files, a pattern that matches nothing).
    unreadable: str | None = None

    @property
    def name(self) -> str:
        return "<stdin>" if self.path == STDIN else self.path

    def read(self) -> bytes:
        if self.data is not None:
            return self.data
        if self.unreadable is not None:
            raise UnreadableSource(self.name, self.unreadable)
        try:
            return _read_file(self.path)
        except OSError as error:
            raise UnreadableSource(self.name, str(error.strerror or error)) from None


# Most exports are smaller than this: one read takes them whole and one more
# finds the end, without the buffer, size and terminal checks of open().
_FIRST_READ = 1 << 16
# Windows would otherwise read line ends as text mode does.
_BINARY = getattr(os, "O_BINARY", 0)


def _read_file(path: str) -> bytes:
    descriptor = os.open(path, os.O_RDONLY | _BINARY)
    try:
        parts = [os.read(descriptor, _FIRST_READ)]
        if len(parts[0]) == _FIRST_READ:
            # A larger file: the rest in one read of the size it has.
            parts.append(os.read(descriptor, max(os.fstat(descriptor).st_size + 1 - _FIRST_READ, 1)))
        # The end, where a read gives nothing: a file at its end gives a byte
        # no more, a pipe may give a little at a time.
        more = os.read(descriptor, 1)
        while more:
            parts.append(more)
            more = os.read(descriptor, _FIRST_READ)
    finally:
        os.close(descriptor)
    return parts[0] if len(parts) == 1 else b"".join(parts)


def source_of(path: str) -> Source:
    """The source of one file; "-" stands for standard input."""
    return Source(path, sys.stdin.buffer.read() if path == STDIN else None)


def _in_folder(folder: str) -> list[Source]:
    """The T3D files in a folder and the folders below it, in the order of
    their names."""
    found = [
        os.path.join(inside, name)
        for inside, _, names in os.walk(folder)
        for name in names
        if name.lower().endswith(".t3d")
    ]
    if not found:
        return [Source(folder, unreadable="a folder without .t3d files")]
    return [Source(path) for path in sorted(found)]


def _matching(pattern: str) -> list[Source]:
    found = sorted(path for path in glob.glob(pattern) if os.path.isfile(path))
    if not found:
        return [Source(pattern, unreadable="no file matches this pattern")]
    return [Source(path) for path in found]


def sources(paths: list[str]) -> list[Source]:
    """The sources that names on the command line stand for: a file, "-"
    for standard input, a folder for the .t3d files in it and below it, and
    a pattern such as maps/*.t3d for the files it matches. Windows shells
    pass patterns on as they are; elsewhere the shell has already expanded
    them, and one that matched nothing is told as such."""
    named = []
    for path in paths:
        if path == STDIN or os.path.isfile(path):
            named.append(Source(path))
        elif os.path.isdir(path):
            named.extend(_in_folder(path))
        elif any(mark in path for mark in "*?["):
            named.extend(_matching(path))
        else:
            named.append(Source(path))
    if STDIN not in paths:
        return named
    stdin = sys.stdin.buffer.read()
    return [Source(STDIN, stdin) if named_source.path == STDIN else named_source for named_source in named]


def utf16_order(start: str) -> str | None:
    """"LE" or "BE" when every other character of the start of a text is a
    NUL and the others are not, as when UTF-16 text without a byte-order
    mark is read one byte to a character; None otherwise."""
    start = start[:64]
    if len(start) < 2:
        return None
    for order, nuls, others in (("LE", start[1::2], start[0::2]), ("BE", start[0::2], start[1::2])):
        if nuls == "\0" * len(nuls) and "\0" not in others:
            return order
    return None


def utf16_help(order: str) -> str:
    return (
        f"every other byte of the file is zero, as in UTF-16 {order} text: "
        "save it with a byte-order mark, or as UTF-8"
    )


def _utf16_help(data: bytes) -> str | None:
    order = utf16_order(data[:64].decode("latin-1"))
    return None if order is None else utf16_help(order)


def normalise_line_ends(text: str) -> str:
    """The text with CR LF and a lone CR made LF, as Python's text mode reads
    a file. Read as it is, a CR stays in a bare word at the end of a line
    ("L0\r") and stops an inline struct at its line; the command reads a file
    as an editor shows it, so line and column are the editor's too."""
    if "\r" not in text:
        return text
    text = text.replace("\r\n", "\n")
    # A lone CR is rare: looking for one runs at memory speed, replacing
    # runs over the whole text.
    return text.replace("\r", "\n") if "\r" in text else text


def decode(name: str, data: bytes) -> str:
    """The text of a file, decoded by its byte-order mark, the mark dropped,
    its line ends made LF."""
    mark, codec, label = _NO_MARK
    if data.startswith(_MARK_BYTES):
        mark, codec, label = next(entry for entry in _MARKS if data.startswith(entry[0]))
    # Windows editors write CR LF: the accelerator makes UTF-8 line ends LF as
    # it decodes, where str.replace would take longer than the parse.
    if codec == "utf-8" and b"\r" in data and (text := lf_text(data, len(mark))) is not None:
        return text
    try:
        text = str(memoryview(data)[len(mark) :], codec) if mark else str(data, codec)
    except UnicodeDecodeError as error:
        raise UnreadableSource(
            name, f"not valid {label} at byte offset {len(mark) + error.start} ({error.reason})", _utf16_help(data)
        ) from None
    return normalise_line_ends(text) if "\r" in text else text
