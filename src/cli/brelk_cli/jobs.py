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

from .messages import read_failure
from .outline import outline_lines
from .report import failure_report
from .sources import Source, UnreadableSource, decode
from .to_json import objects_json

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


def _failed(name: str, text: str, size: int, message: str, diagnostic: str) -> Outcome:
    """The outcome of a text that read_t3d refused with this message."""
    failure = read_failure(message)
    if failure is None:
        # Not a failure that a text can cause: pass on all that brelk said.
        return Outcome(size, "", f"{diagnostic}brelk: {name}: {message}\n", 2)
    return Outcome(size, "", failure_report(name, text, failure), 1)


def run(produce: Produce, source: Source) -> Outcome:
    """Reads, decodes and parses one file, and produces its output."""
    try:
        data = source.read()
        text = decode(source.name, data)
    except UnreadableSource as error:
        return Outcome(0, "", f"brelk: {error}\n", 2)
    with _held_stderr() as held:
        try:
            objects = brelk.read_t3d(text)
        except SyntaxError as error:
            return _failed(source.name, text, len(data), str(error), _held_text(held))
        except BaseException as error:
            # brelk's internal failure is no module attribute: known by name.
            if type(error).__name__ != "InternalFailure":
                raise
            return _failed(source.name, text, len(data), str(error), _held_text(held))
    try:
        return Outcome(len(data), produce(source.name, objects), "", 0)
    except (RecursionError, MemoryError) as error:
        return Outcome(len(data), "", f"brelk: {source.name}: {type(error).__name__}: {error}\n", 2)
