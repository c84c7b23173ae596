"""SIGTERM and SIGHUP handled like Ctrl-C: each raises an exception in the main thread,
so the run unwinds, removes its temporary files and exits with 128 + the signal."""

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


def _raise_stopped(signum: int, frame: object) -> None:
    raise Stopped(signum)


@contextmanager
def stop_signals_raise() -> Iterator[None]:
    """For the block, SIGTERM and SIGHUP raise :class:`Stopped`. A signal that the
    process was started with ignored (SIGHUP under nohup) stays ignored."""
    saved = {}
    if threading.current_thread() is not threading.main_thread():
        yield  # handlers can only be set in the main thread
        return
    for sig in (signal.SIGTERM, signal.SIGHUP):
        if signal.getsignal(sig) == signal.SIG_IGN:
            continue
        saved[sig] = signal.signal(sig, _raise_stopped)
    try:
        yield
    finally:
        for sig, handler in saved.items():
            signal.signal(sig, handler)


def exit_status(e: BaseException) -> int:
    """128 + the signal, as a shell reports a process it stopped."""
    signum = e.signum if isinstance(e, Stopped) else int(signal.SIGINT)
    return 128 + signum


def signal_name(e: BaseException) -> str:
    return signal.Signals(e.signum).name if isinstance(e, Stopped) else "SIGINT"
