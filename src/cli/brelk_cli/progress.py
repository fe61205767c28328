"""A progress line on a terminal: files done, files failed and MB/s."""

import time
from typing import TextIO

# Redraws at most this often, in seconds.
_INTERVAL = 0.1


class Progress:
    """One line, redrawn in place with a carriage return; cleared before any
    other text goes to the terminal, so that it never mixes with it."""

    def __init__(self, total: int, stream: TextIO) -> None:
        self._total = total
        self._stream = stream
        self._done = 0
        self._failed = 0
        self._bytes = 0
        self._start = time.monotonic()
        self._drawn_at = 0.0
        self._width = 0

    def add(self, size: int, failed: bool) -> None:
        """Counts one more file done."""
        self._done += 1
        self._failed += failed
        self._bytes += size

    def draw(self) -> None:
        """Shows the counts, unless they were shown very recently."""
        now = time.monotonic()
        if now - self._drawn_at < _INTERVAL and self._done < self._total:
            return
        self._drawn_at = now
        rate = self._bytes / 1e6 / max(now - self._start, 1e-6)
        line = f"{self._done}/{self._total} files, {self._failed} failed, {rate:.1f} MB/s"
        self._stream.write("\r" + line.ljust(self._width))
        self._stream.flush()
        self._width = len(line)

    def clear(self) -> None:
        """Removes the line, leaving the cursor at its start."""
        if self._width:
            self._stream.write("\r" + " " * self._width + "\r")
            self._stream.flush()
            self._width = 0
            self._drawn_at = 0.0
