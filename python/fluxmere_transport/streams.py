"""The standard streams of a command-line run, hardened: a closed fd is never handed
to a file, a closed or broken stderr never fails the run, and a failed write to stdout
does not fail again when the interpreter flushes it at exit."""

from __future__ import annotations

import os
import sys
from typing import Optional, TextIO


class Diagnostics:
    """stderr for messages and progress: a closed or broken stderr drops them rather
    than failing the run."""

    def __init__(self, stream: Optional[TextIO]):
        self.stream, self.broken = stream, stream is None

    def write(self, text: str) -> None:
        if self.broken:
            return
        try:
            self.stream.write(text)  # type: ignore[union-attr]
        except (OSError, ValueError):
            self._break()

    def flush(self) -> None:
        if self.broken:
            return
        try:
            self.stream.flush()  # type: ignore[union-attr]
        except (OSError, ValueError):
            self._break()

    def _break(self) -> None:
        # What stays in the stream's buffer would fail again when the interpreter
        # flushes it at exit (exit status 120): the fd goes to /dev/null instead.
        self.broken = True
        try:
            fd = self.stream.fileno()  # type: ignore[union-attr]
        except (OSError, ValueError, AttributeError):
            return
        _to_devnull(fd)

    def isatty(self) -> bool:
        try:
            return not self.broken and self.stream.isatty()  # type: ignore[union-attr]
        except (OSError, ValueError):
            return False

    def line(self, text: str) -> None:
        self.write(text + "\n")
        self.flush()


def open_standard_fds() -> bool:
    """Points a closed fd 0, 1 or 2 at /dev/null, so that no file opened later takes
    its number (and receives what is meant for the terminal); True if stdout was closed."""
    closed = []
    for fd in (0, 1, 2):
        try:
            os.fstat(fd)
        except OSError:
            closed.append(fd)
    for fd in closed:
        null = os.open(os.devnull, os.O_RDWR)
        if null != fd:
            os.dup2(null, fd)
            os.close(null)
    return 1 in closed or sys.stdout is None


def _to_devnull(fd: int) -> None:
    try:
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, fd)
        os.close(null)
    except OSError:
        pass


def silence_stdout() -> None:
    # The interpreter flushes sys.stdout at exit; after a failed write that flush would
    # fail again and print a traceback-like message.
    _to_devnull(1)


def write_stdout(text: str) -> None:
    sys.stdout.write(text)
    sys.stdout.flush()
