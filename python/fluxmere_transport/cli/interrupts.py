"""SIGTERM and SIGHUP handled like Ctrl-C: the first of them raises an exception in the
main thread, so the run unwinds, removes its temporary files and exits with 128 + the
signal."""

from __future__ import annotations

import signal
import threading
from contextlib import contextmanager
from typing import Iterator


class Stopped(BaseException):
    """A run stopped by SIGTERM or SIGHUP (Ctrl-C stays KeyboardInterrupt); a
    BaseException like KeyboardInterrupt, so that no ``except Exception`` swallows it."""

    def __init__(self, signum: int):
        super().__init__(signum)
        self.signum = signum


class _FirstStop:
    """The stop signals' handler for one block: the first stop raises
    (KeyboardInterrupt for SIGINT, :class:`Stopped` for SIGTERM and SIGHUP); a later
    one is dropped, so that it cannot break off the unwinding the first started (the
    removal of the temporary files). Two signals sent at once arrive together, and
    Python runs their handlers one after the other, the first at once."""

    def __init__(self) -> None:
        self.stopped = False

    def __call__(self, signum: int, frame: object) -> None:
        if self.stopped:
            return
        self.stopped = True
        if signum == signal.SIGINT:
            raise KeyboardInterrupt
        raise Stopped(signum)


@contextmanager
def stop_signals_raise() -> Iterator[None]:
    """For the block, SIGINT, SIGTERM and SIGHUP stop the run by raising, the first of
    them only (see :class:`_FirstStop`). A signal that the process was started with
    ignored (SIGHUP under nohup) stays ignored, and SIGINT is taken over only from
    Python's default handler."""
    saved = {}
    if threading.current_thread() is not threading.main_thread():
        yield  # handlers can only be set in the main thread
        return
    handler = _FirstStop()
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        current = signal.getsignal(sig)
        if current == signal.SIG_IGN:
            continue
        if sig == signal.SIGINT and current is not signal.default_int_handler:
            continue
        saved[sig] = signal.signal(sig, handler)
    try:
        yield
    finally:
        for sig, previous in saved.items():
            signal.signal(sig, previous)


def exit_status(e: BaseException) -> int:
    """128 + the signal, as a shell reports a process it stopped."""
    signum = e.signum if isinstance(e, Stopped) else int(signal.SIGINT)
    return 128 + signum


def signal_name(e: BaseException) -> str:
    return signal.Signals(e.signum).name if isinstance(e, Stopped) else "SIGINT"
