"""One file's work: read, decode and parse it, then make what the command
writes. It runs in the main process or in a worker process."""

import json
import os
import sys
import tempfile
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from dataclasses import dataclass
from typing import IO

import brelk

from .diagnostic import ERROR, PLAIN, Diagnostic, Reporting
from .hints import failure_help
from .lints import ScanDisagrees, text_warnings
from .messages import Failure, read_failure
from .open_object import innermost_open_object
from .outline import outline_lines
from .report import render
from .sources import Source, UnreadableSource, decode
from .to_json import objects_json

# The code of a file that cannot be read or decoded.
UNREADABLE = "T3D-E100"

# Makes a command's standard output from a file's name and its objects.
Produce = Callable[[str, list[brelk.T3dObject]], str]


@dataclass(frozen=True)
class Outcome:
    """What one file gave: its size in bytes, the text for standard output and
    for standard error, and its exit status: 0 when it parsed, 1 when it did
    not, 2 when it could not be read or brelk failed inside."""

    size: int
    output: str
    errors: str
    status: int


def check_output(name: str, objects: list[brelk.T3dObject]) -> str:
    return ""


def json_document(name: str, objects: list[brelk.T3dObject]) -> str:
    return objects_json(objects) + "\n"


def json_line(name: str, objects: list[brelk.T3dObject]) -> str:
    return '{"file":' + json.dumps(name, ensure_ascii=False) + ',"objects":' + objects_json(objects) + "}\n"


def tree_output(name: str, objects: list[brelk.T3dObject]) -> str:
    return "".join(line + "\n" for line in outline_lines(objects))


@contextmanager
def _held_stderr() -> Iterator[IO[bytes]]:
    """Sends what is written to file descriptor 2 to a temporary file
    meanwhile. brelk writes a diagnostic line there before it raises its
    internal failure; for an integer out of range, the report says it all."""
    sys.stderr.flush()
    with tempfile.TemporaryFile() as held:
        saved = os.dup(2)
        os.dup2(held.fileno(), 2)
        try:
            yield held
        finally:
            os.dup2(saved, 2)
            os.close(saved)


def _held_text(held: IO[bytes]) -> str:
    held.seek(0)
    return held.read().decode(errors="replace")


def _offset(text: str, failure: Failure) -> int:
    """The index in text of the failure's line and column."""
    start = 0
    for _ in range(failure.line - 1):
        start = text.index("\n", start) + 1
    return start + failure.column - 1


def _failed(name: str, text: str, size: int, message: str, diagnostic: str, reporting: Reporting) -> Outcome:
    """The outcome of a text that read_t3d refused with this message."""
    failure = read_failure(message)
    if failure is None:
        # Not a failure that a text can cause: pass on all that brelk said.
        return Outcome(size, "", f"{diagnostic}brelk: {name}: {message}\n", 2)
    offset = _offset(text, failure)
    code, help = failure_help(text, offset, failure)
    error = Diagnostic(
        name, failure.line, failure.column, ERROR, code, failure.reason, failure.expected, help,
        innermost_open_object(text, offset),
    )
    return Outcome(size, "", render([*text_warnings(name, text, offset, None), error], text, reporting), 1)


def _unreadable(source: Source, error: UnreadableSource, reporting: Reporting) -> Outcome:
    diagnostic = Diagnostic(source.name, None, None, ERROR, UNREADABLE, error.reason, help=error.help)
    return Outcome(0, "", render([diagnostic], "", reporting), 2)


def run(produce: Produce, source: Source, reporting: Reporting = PLAIN) -> Outcome:
    """Reads, decodes and parses one file, and produces its output."""
    try:
        data = source.read()
        text = decode(source.name, data)
    except UnreadableSource as error:
        return _unreadable(source, error, reporting)
    with _held_stderr() as held:
        try:
            objects = brelk.read_t3d(text)
        except SyntaxError as error:
            return _failed(source.name, text, len(data), str(error), _held_text(held), reporting)
        except BaseException as error:
            # brelk's internal failure is no module attribute: known by name.
            if type(error).__name__ != "InternalFailure":
                raise
            return _failed(source.name, text, len(data), str(error), _held_text(held), reporting)
    try:
        warnings = text_warnings(source.name, text, len(text), objects)
        output = produce(source.name, objects)
    except (RecursionError, MemoryError, ScanDisagrees) as error:
        return Outcome(len(data), "", f"brelk: {source.name}: {type(error).__name__}: {error}\n", 2)
    status = 1 if warnings and reporting.strict else 0
    return Outcome(len(data), output, render(warnings, text, reporting), status)
