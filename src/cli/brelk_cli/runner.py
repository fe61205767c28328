"""Runs a command over many files, in this process or in worker processes,
and writes what each file gave in the order of the command line."""

import os
import signal
import sys
from collections.abc import Callable, Iterator
from functools import partial
from typing import IO, NamedTuple

import brelk

from .diagnostic import PLAIN, Reporting
from .jobs import Outcome, Produce, check_output, run_into, run_into_file
from .progress import Progress
from .sources import Source

# With more files than this, a terminal on standard error shows progress.
_FILES_WITHOUT_PROGRESS = 3


class Framing:
    """What goes around and between the outputs of the files that parsed:
    the opening, the separator and the closing of a JSON array, a line
    break after a JSON line, the name above a file's outline."""

    def __init__(
        self,
        opening: bytes = b"",
        separator: bytes = b"",
        after_each: bytes = b"",
        closing: bytes = b"",
        empty: bytes = b"",
        name_encoding: str | None = None,
    ) -> None:
        self.opening = opening
        self.separator = separator
        self.after_each = after_each
        self.closing = closing
        # The closing when no file was written, for an array: "[]".
        self.empty = empty
        # A line "NAME:" above each file's output, in this encoding.
        self.name_encoding = name_encoding
        self.written = 0

    def head(self, name: str) -> bytes:
        """What goes before the next file's output."""
        head = self.separator if self.written else self.opening
        if self.name_encoding is not None:
            head += f"{name}:\n".encode(self.name_encoding, "backslashreplace")
        return head

    def before(self, name: str, out: IO[bytes]) -> None:
        out.write(self.head(name))
        self.written += 1

    def after(self, out: IO[bytes]) -> None:
        out.write(self.after_each)

    def finish(self, out: IO[bytes]) -> None:
        out.write(self.closing if self.written else self.empty)


class Command(NamedTuple):
    """A command's work on each file, what goes around it, and how its
    diagnostics are written."""

    produce: Produce
    framing: Framing
    reporting: Reporting = PLAIN


def _ignore_interrupt() -> None:
    # Ctrl-C reaches the whole process group: the main process alone stops
    # the run, and the workers do not each print a traceback.
    signal.signal(signal.SIGINT, signal.SIG_IGN)


class _Output:
    """Standard output, until the reader goes away (brelk json ... | head):
    from then on the files are still read and checked, so that the exit
    status tells whether they all parse, but nothing more is written."""

    def __init__(self, progress: Progress | None, stream: IO[bytes] | None) -> None:
        self.stream: IO[bytes] = sys.stdout.buffer if stream is None else stream
        self.closed = False
        self._progress = progress
        # The progress line is cleared before text goes to its terminal.
        self._on_terminal = progress is not None and stream is None and sys.stdout.isatty()

    def write(self, action: Callable[[IO[bytes]], object]) -> None:
        if self.closed:
            return
        if self._progress is not None and self._on_terminal:
            self._progress.clear()
        try:
            action(self.stream)
            self.stream.flush()
        except BrokenPipeError:
            self.close()

    def close(self) -> None:
        # Python's own flush at exit then writes to nothing, without a
        # second error.
        self.closed = True
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())


def _tell(errors: str) -> None:
    """Writes to standard error; if its reader went away (brelk check ...
    2>&1 | head), the files are still read for the exit status."""
    if errors:
        try:
            sys.stderr.write(errors)
            sys.stderr.flush()
        except BrokenPipeError:
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stderr.fileno())


def _framed(command: Command, name: str, objects: list[brelk.T3dObject], out: IO[bytes]) -> None:
    command.framing.before(name, out)
    command.produce(name, objects, out)
    command.framing.after(out)


def _framed_native(command: Command, name: str, text: str, out: IO[bytes]) -> bool | None:
    framing = command.framing
    written: bool | None = command.produce.write_native(  # type: ignore[attr-defined]
        name, text, out, framing.head(name), framing.after_each
    )
    if written:
        framing.written += 1
    return written


def _framing(command: Command) -> Produce:
    """command.produce with its framing, and the same for a text the
    accelerator writes when the command writes such texts itself. check
    writes nothing, and stays itself: run_into knows it, and skips the
    module's read of a text that the accelerator shows clean."""
    if command.produce is check_output:
        return check_output
    framed = partial(_framed, command)
    if hasattr(command.produce, "write_native"):
        framed.write_native = partial(_framed_native, command)  # type: ignore[attr-defined]
    return framed


def _in_this_process(command: Command, sources: list[Source], output: _Output) -> Iterator[Outcome]:
    framed = _framing(command)
    for source in sources:
        if output.closed:
            yield run_into(check_output, source, output.stream, command.reporting)
            continue
        outcome = None

        def action(stream: IO[bytes]) -> None:
            nonlocal outcome
            outcome = run_into(framed, source, stream, command.reporting)  # noqa: B023 (called at once)

        output.write(action)
        # The reader went away while this file was written: it had parsed.
        yield outcome if outcome is not None else Outcome(0, "", 0)


def _in_workers(command: Command, sources: list[Source], jobs: int, output: _Output) -> Iterator[Outcome]:
    """brelk holds the interpreter lock while it parses, so parallel work
    needs processes, not threads. Each worker writes a file's output to a
    file of its own, copied to standard output in the order of the files."""
    # Imported here: they cost more than checking a small file in this process.
    import multiprocessing
    import shutil
    import tempfile

    with tempfile.TemporaryDirectory(prefix="brelk-") as folder:
        work = partial(run_into_file, command.produce, folder, command.reporting)
        with multiprocessing.Pool(min(jobs, len(sources)), initializer=_ignore_interrupt) as pool:
            for source, (outcome, path) in zip(sources, pool.imap(work, enumerate(sources)), strict=True):
                if path is not None:
                    with open(path, "rb") as written:

                        def action(stream: IO[bytes]) -> None:
                            command.framing.before(source.name, stream)  # noqa: B023 (called at once)
                            shutil.copyfileobj(written, stream, 1 << 20)
                            command.framing.after(stream)

                        output.write(action)
                    os.unlink(path)
                yield outcome


def run_all(command: Command, sources: list[Source], jobs: int, out: IO[bytes] | None = None) -> int:
    """Runs the command over every source, writing to `out` (standard output
    when None), and returns the exit status: the highest status of any file."""
    progress = None
    if len(sources) > _FILES_WITHOUT_PROGRESS and sys.stderr.isatty():
        progress = Progress(len(sources), sys.stderr)
    output = _Output(progress, out)
    status = 0
    failed = 0
    if jobs == 1 or len(sources) == 1:
        outcomes = _in_this_process(command, sources, output)
    else:
        outcomes = _in_workers(command, sources, jobs, output)
    for outcome in outcomes:
        if progress is not None and outcome.errors:
            progress.clear()
        _tell(outcome.errors)
        status = max(status, outcome.status)
        failed += outcome.status != 0
        if progress is not None:
            progress.add(outcome.size, outcome.status != 0)
            progress.draw()
    output.write(command.framing.finish)
    if progress is not None:
        progress.clear()
    # After many reports, the count of files they came from; the other
    # formats are read by programs, which count for themselves.
    if failed and len(sources) > 1 and command.reporting.format == "text":
        _tell(f"brelk: {failed} of {len(sources)} files failed\n")
    elif status == 0 and command.produce is check_output and command.reporting.format == "text" and sys.stderr.isatty():
        # A clean check prints no report: on a terminal, where a person
        # waits for an answer, it says so rather than leave nothing to read.
        _tell("brelk: 1 file parses\n" if len(sources) == 1 else f"brelk: all {len(sources)} files parse\n")
    return status
