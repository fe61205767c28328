"""One file's work: read, decode and parse it, then make what the command
writes. It runs in the main process or in a worker process."""

import io
import os
import sys
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from typing import IO, TYPE_CHECKING, NamedTuple

import brelk

from .accelerator import ParsedText, examine
from .diagnostic import ERROR, PLAIN, Diagnostic, Reporting, ScanDisagrees
from .report import render
from .sources import Source, UnreadableSource, decode

if TYPE_CHECKING:
    from .messages import Failure

# The code of a file that cannot be read or decoded.
UNREADABLE = "T3D-E100"

# Writes a command's standard output for a file, given its name and objects.
Produce = Callable[[str, list[brelk.T3dObject], IO[bytes]], None]


class Outcome(NamedTuple):
    """What one file gave: its size in bytes, the text for standard error,
    and its exit status: 0 when it parsed, 1 when it did not, 2 when it could
    not be read or brelk failed inside. A named tuple, as one is made per
    file: it costs a third of a frozen dataclass."""

    size: int
    errors: str
    status: int


def check_output(name: str, objects: list[brelk.T3dObject], out: IO[bytes]) -> None:
    pass


# The temporary file of _held_stderr and the process it belongs to: made
# once per process, as making one costs more than reading a small file.
_held: tuple[int, IO[bytes]] | None = None


@contextmanager
def _held_stderr() -> Iterator[IO[bytes]]:
    """Sends what is written to file descriptor 2 to a temporary file
    meanwhile. brelk writes a diagnostic line there before it raises its
    internal failure; for an integer out of range, the report says it all."""
    global _held
    sys.stderr.flush()
    if _held is None or _held[0] != os.getpid():
        # Imported here, as the file is made once: importing it at start-up
        # costs more than checking a small file.
        import tempfile

        # Unbuffered, so that reading it sees what descriptor 2 wrote.
        _held = (os.getpid(), tempfile.TemporaryFile(buffering=0))
    held = _held[1]
    if held.tell():
        held.seek(0)
        held.truncate()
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


def _offset(text: str, failure: "Failure") -> int:
    """The index in text of the failure's line and column."""
    start = 0
    for _ in range(failure.line - 1):
        start = text.index("\n", start) + 1
    return start + failure.column - 1


def _failed(name: str, text: str, size: int, message: str, diagnostic: str, reporting: Reporting) -> Outcome:
    """The outcome of a text that read_t3d refused with this message."""
    # Imported here: a file that reads needs none of them, and importing
    # them costs more than checking a small file.
    from .hints import failure_help
    from .lints import text_warnings
    from .messages import read_failure
    from .open_object import innermost_open_object

    failure = read_failure(message)
    if failure is None:
        # Not a failure that a text can cause: pass on all that brelk said.
        return Outcome(size, f"{diagnostic}brelk: {name}: {message}\n", 2)
    offset = _offset(text, failure)
    code, help = failure_help(text, offset, failure)
    error = Diagnostic(
        name, failure.line, failure.column, ERROR, code, failure.reason, failure.expected, help,
        innermost_open_object(text, offset),
    )
    return Outcome(size, render([*text_warnings(name, text, offset, None), error], text, reporting), 1)


def _unreadable(source: Source, error: UnreadableSource, reporting: Reporting) -> Outcome:
    diagnostic = Diagnostic(source.name, None, None, ERROR, UNREADABLE, error.reason, help=error.help)
    return Outcome(0, render([diagnostic], "", reporting), 2)


def run_into(
    produce: Produce,
    source: Source,
    out: IO[bytes],
    reporting: Reporting = PLAIN,
    keep_parsed: Callable[[ParsedText | None], None] | None = None,
) -> Outcome:
    """Reads, decodes and parses one file, and writes its output to out.
    keep_parsed, if given, is handed the accelerator's parse of the text."""
    name = source.name
    try:
        data = source.read()
        size = len(data)
        text = decode(name, data)
    except UnreadableSource as error:
        return _unreadable(source, error, reporting)
    # The text alone is kept from here on: a large file is not held twice.
    del data
    # The accelerator's parse tells a text with no warnings, whose objects
    # the check needs not at all and JSON needs only as it writes them.
    warnings: list[Diagnostic] | None = None
    write_native = getattr(produce, "write_native", None)
    if write_native is not None:
        try:
            written = write_native(name, text, out)
        except MemoryError as error:
            return Outcome(size, f"brelk: {name}: {type(error).__name__}: {error}\n", 2)
        if written:
            return Outcome(size, "", 0)
        if written is not None:
            warnings = []
    else:
        parsed = examine(text)
        if parsed is not None and not parsed.might_warn:
            if produce is check_output:
                return Outcome(size, "", 0)
            warnings = []
        if keep_parsed is not None:
            keep_parsed(parsed)
        # Its tree goes before the module's is made.
        del parsed
    with _held_stderr() as held:
        try:
            objects = brelk.read_t3d(text)
        except SyntaxError as error:
            return _failed(name, text, size, str(error), _held_text(held), reporting)
        except BaseException as error:
            # brelk's internal failure is no module attribute: known by name.
            if type(error).__name__ != "InternalFailure":
                raise
            return _failed(name, text, size, str(error), _held_text(held), reporting)
    try:
        if warnings is None:
            # Imported here: a text the accelerator shows clean needs no scan.
            from .lints import text_warnings

            warnings = text_warnings(name, text, len(text), objects)
        errors = render(warnings, text, reporting)
        del text
        produce(name, objects, out)
    except (RecursionError, MemoryError, ScanDisagrees) as error:
        return Outcome(size, f"brelk: {name}: {type(error).__name__}: {error}\n", 2)
    return Outcome(size, errors, 1 if warnings and reporting.strict else 0)


class TextOutcome(NamedTuple):
    """An outcome with the whole output as text."""

    size: int
    errors: str
    status: int
    output: str = ""


def run(
    produce: Callable[[str, list[brelk.T3dObject]], str],
    source: Source,
    reporting: Reporting = PLAIN,
    keep_parsed: Callable[[ParsedText | None], None] | None = None,
) -> TextOutcome:
    """Reads, decodes and parses one file, and returns its output made
    whole, for the commands that write it so."""
    made: list[str] = []

    def keep(name: str, objects: list[brelk.T3dObject], out: IO[bytes]) -> None:
        made.append(produce(name, objects))

    outcome = run_into(keep, source, io.BytesIO(), reporting, keep_parsed)
    return TextOutcome(outcome.size, outcome.errors, outcome.status, "".join(made))


def run_into_file(
    produce: Produce, folder: str, reporting: Reporting, numbered: tuple[int, Source]
) -> tuple[Outcome, str | None]:
    """Runs one file in a worker process, its output written to a file of
    the folder, whose name it returns when anything was written."""
    number, source = numbered
    path = os.path.join(folder, str(number))
    with open(path, "wb") as out:
        outcome = run_into(produce, source, out, reporting)
        # What a file that failed half-way wrote is left out.
        written = out.tell() > 0 and outcome.status == 0
    if not written:
        os.unlink(path)
    return outcome, path if written else None
