"""The standard streams of a command-line run, hardened: a closed fd is never handed
to a file, a closed or broken stderr never fails the run, and a failed write to stdout
does not fail again when the interpreter flushes it at exit."""

from __future__ import annotations

import errno
import os
import sys
from typing import BinaryIO, Optional, TextIO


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
        """One line, shortened to :data:`LINE_LIMIT` characters (see :func:`shortened`)."""
        self.write(shortened(text) + "\n")
        self.flush()


#: The longest line of a message: room for every message with its advice, not for
#: every value of a long list typed by mistake.
LINE_LIMIT = 600


def shortened(text: str, limit: int = LINE_LIMIT) -> str:
    """``text`` if it is at most ``limit`` characters, else its beginning and its end
    (what was wrong, and the end of what was typed) around a count of what was left out."""
    if len(text) <= limit:
        return text
    head, tail = text[:limit * 2 // 3], text[-(limit // 4):]
    return f"{head} ... ({len(text) - len(head) - len(tail)} characters left out) ... {tail}"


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


def write_fully(stream: BinaryIO, data: bytes) -> None:
    """Writes all of ``data`` and flushes. A buffered write may stop short without an
    error (a pipe whose reader left while the write was blocked returns what went
    through); the rest is written again, so such a reader shows as the
    BrokenPipeError of the next write, never as a truncated success."""
    view = memoryview(data)
    while view:
        n = stream.write(view)
        if not n:  # None from a non-blocking stream that could not take any
            raise BlockingIOError(errno.EAGAIN, os.strerror(errno.EAGAIN))
        view = view[n:]
    stream.flush()


def write_stdout(text: str) -> None:
    """The table on standard output, all of it (see :func:`write_fully`)."""
    buffer = getattr(sys.stdout, "buffer", None)
    if buffer is None:  # a text-only sys.stdout, such as a StringIO
        sys.stdout.write(text)
        sys.stdout.flush()
        return
    sys.stdout.flush()
    write_fully(buffer, text.encode(sys.stdout.encoding or "utf-8",
                                    sys.stdout.errors or "strict"))
