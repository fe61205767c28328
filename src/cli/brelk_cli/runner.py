"""Runs a command over many files, in this process or in worker processes,
and writes what each file gave in the order of the command line."""

import multiprocessing
import signal
import sys
from collections.abc import Iterator
from contextlib import contextmanager
from functools import partial

from .diagnostic import PLAIN, Reporting
from .jobs import Outcome, Produce, run
from .progress import Progress
from .sources import Source

# With more files than this, a terminal on standard error shows progress.
_FILES_WITHOUT_PROGRESS = 3


def _ignore_interrupt() -> None:
    # Ctrl-C reaches the whole process group: the main process alone stops
    # the run, and the workers do not each print a traceback.
    signal.signal(signal.SIGINT, signal.SIG_IGN)


@contextmanager
def _outcomes(
    produce: Produce, sources: list[Source], jobs: int, reporting: Reporting
) -> Iterator[Iterator[Outcome]]:
    """The outcomes of the files, in order. brelk holds the interpreter lock
    while it parses, so parallel work needs processes, not threads."""
    work = partial(run, produce, reporting=reporting)
    if jobs == 1 or len(sources) == 1:
        yield map(work, sources)
        return
    with multiprocessing.Pool(min(jobs, len(sources)), initializer=_ignore_interrupt) as pool:
        yield pool.imap(work, sources)


def run_all(produce: Produce, sources: list[Source], jobs: int, reporting: Reporting = PLAIN) -> int:
    """Runs produce over every source and returns the exit status: the
    highest status of any file."""
    progress = None
    if len(sources) > _FILES_WITHOUT_PROGRESS and sys.stderr.isatty():
        progress = Progress(len(sources), sys.stderr)
    # The line is cleared before text goes to its terminal, and only then.
    output_on_terminal = sys.stdout.isatty()
    status = 0
    with _outcomes(produce, sources, jobs, reporting) as outcomes:
        for outcome in outcomes:
            if progress is not None and (outcome.errors or (outcome.output and output_on_terminal)):
                progress.clear()
            sys.stdout.write(outcome.output)
            sys.stdout.flush()
            sys.stderr.write(outcome.errors)
            status = max(status, outcome.status)
            if progress is not None:
                progress.add(outcome.size, outcome.status != 0)
                progress.draw()
    if progress is not None:
        progress.clear()
    return status
