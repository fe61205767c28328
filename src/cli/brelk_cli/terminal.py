"""Whether a stream is a terminal that shows colour."""

import os
import sys
from typing import TextIO

# The console mode that makes a Windows console act on escape sequences.
_ENABLE_VIRTUAL_TERMINAL_PROCESSING = 0x0004


def _console_takes_escapes(stream: TextIO) -> bool:
    """Whether the console behind the stream acts on escape sequences,
    turning that on where it can. Windows Terminal always does; the older
    console does only when asked, and would otherwise print them as they
    are (as "←[1;31m")."""
    if sys.platform != "win32":
        return True
    import ctypes
    import msvcrt
    from ctypes import wintypes

    kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
    handle = msvcrt.get_osfhandle(stream.fileno())
    mode = wintypes.DWORD()
    if not kernel32.GetConsoleMode(handle, ctypes.byref(mode)):
        return False
    if mode.value & _ENABLE_VIRTUAL_TERMINAL_PROCESSING:
        return True
    return bool(kernel32.SetConsoleMode(handle, mode.value | _ENABLE_VIRTUAL_TERMINAL_PROCESSING))


def shows_colour(stream: TextIO) -> bool:
    """A terminal, unless NO_COLOR is set (https://no-color.org), and on
    Windows a console that acts on escape sequences."""
    if os.environ.get("NO_COLOR") or not stream.isatty():
        return False
    try:
        return _console_takes_escapes(stream)
    except (OSError, ValueError, AttributeError):
        return False  # no console handle: colour is a nicety
