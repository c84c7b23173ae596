"""Writing several output files all or nothing.

Every regular file is first written whole to a temporary file in its target's
directory; the renames over the targets then run with SIGINT, SIGTERM and SIGHUP
blocked, so an interrupt sees either none of them or all of them done. What is not a
regular file (a device such as /dev/null or /dev/full, a FIFO, standard output as "-")
cannot be replaced atomically and must never be replaced at all: it is written into
directly, before the renames, so that a failure there still leaves every file as it was.

A symlink is followed: its target is written and the link kept. A file replaced keeps
its permissions (and, for root, its owner). A read-only file is refused, for root too:
there, a file without any write permission bit.
"""

from __future__ import annotations

import errno
import os
import signal
import stat
import sys
import tempfile
import time
from contextlib import contextmanager
from typing import BinaryIO, Callable, Iterator, List, NamedTuple, Optional, Sequence, Tuple

from .streams import write_fully

#: "-" as a path: standard output.
STDOUT = "-"
#: The signals that stop a run; they are blocked while the renames run.
STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
#: Test hook: pause at a named point of :func:`write_all` ("written": every temporary
#: file written, signals open; "renaming": after the first rename, signals blocked).
PAUSE_VARIABLE = "FLUXMERE_TRANSPORT_TEST_PAUSE"


class OutputError(ValueError):
    """An output path that cannot be used; the message names the option."""


class Target(NamedTuple):
    """Where one output goes: ``option`` (as typed, for messages), ``path`` as given,
    ``real`` the path written (symlinks resolved; "-" for standard output), and
    ``direct`` True when it is written into rather than replaced."""

    option: str
    path: str
    real: str
    direct: bool


def _identity(path: str) -> Optional[Tuple[int, int]]:
    try:
        st = os.stat(path)
    except OSError:
        return None
    return st.st_dev, st.st_ino


def _stdout_identity() -> Optional[Tuple[int, int]]:
    try:
        st = os.fstat(1)
    except OSError:
        return None
    return st.st_dev, st.st_ino


def target(option: str, path: str) -> Target:
    """Checks one output path before anything is computed."""
    if path == STDOUT:
        return Target(option, path, STDOUT, True)
    if not path or path.endswith(os.sep):
        raise OutputError(f"{option} needs a file name, not a directory; got {path!r}")
    try:
        st: Optional[os.stat_result] = os.stat(path)  # through any symlinks
    except OSError:
        st = None
    if st is not None:
        if (st.st_dev, st.st_ino) == _stdout_identity():
            return Target(option, path, STDOUT, True)  # /dev/stdout and its kin
        if stat.S_ISDIR(st.st_mode):
            raise OutputError(f"{option} needs a file name, not a directory; got {path!r}")
        if read_only(path, st):  # a read-only file is not ours to replace
            raise OutputError(f"{option}: {path!r} is not writable (a read-only file is "
                              f"never replaced: make it writable or name another file)")
        if not stat.S_ISREG(st.st_mode):  # a device, FIFO or socket: written into
            return Target(option, path, path, True)
    real = os.path.realpath(path)  # a symlink: its target is replaced, the link kept
    parent = os.path.dirname(real) or "."
    typed = os.path.dirname(path) or "."
    # Through a symlink the directory that counts is the one the link leads to.
    where = (f"{path!r} leads to {real!r}, whose directory {parent!r}"
             if os.path.islink(path) or os.path.islink(typed) else
             f"the directory {typed!r}")
    if not os.path.isdir(parent):
        raise OutputError(f"{option}: {where} does not exist")
    if not os.access(parent, os.W_OK | os.X_OK):
        raise OutputError(f"{option}: {where} is not writable")
    length = len(os.fsencode(os.path.basename(real)))
    if length > _name_max(parent):
        raise OutputError(f"{option}: the file name of {path!r} is {length} bytes long, more "
                          f"than the {_name_max(parent)} its file system allows")
    return Target(option, path, real, False)


def read_only(path: str, st: os.stat_result) -> bool:
    """Whether ``path`` is a read-only file: one the user may not write to, and for
    root, who may write to any file, one without any write permission bit."""
    if os.geteuid() == 0:
        return not st.st_mode & (stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH)
    return not os.access(path, os.W_OK)


def _name_max(directory: str) -> int:
    try:
        return os.pathconf(directory, "PC_NAME_MAX")
    except (OSError, ValueError):
        return 255


#: The characters that mkstemp adds to a temporary file's prefix: 8 random ones and
#: the suffix ".tmp".
_TEMPORARY_EXTRA = 8 + len(".tmp")


def _temporary_prefix(real: str) -> str:
    """".name." for the temporary file of ``real``, the name cut so that the whole
    temporary name fits the file system's limit on names (a name of 250 bytes is a
    valid target, and its temporary file must be one too)."""
    directory = os.path.dirname(real) or "."
    room = _name_max(directory) - _TEMPORARY_EXTRA - len("..")
    name = os.fsencode(os.path.basename(real))
    if len(name) > room:  # cut on a character boundary
        name = name[:room].decode(sys.getfilesystemencoding(), "ignore").encode(
            sys.getfilesystemencoding())
    return f".{os.fsdecode(name)}."


def targets(pairs: Sequence[Tuple[str, Optional[str]]]) -> List[Target]:
    """The targets of (option, path) pairs, skipping None paths; refuses one file given
    for two outputs, however it is spelled."""
    out: List[Target] = []
    for option, path in pairs:
        if path is None:
            continue
        t = target(option, path)
        for other in out:
            if t.real == other.real or (_identity(t.real) is not None
                                        and _identity(t.real) == _identity(other.real)):
                raise OutputError(f"{option} and {other.option} name the same file "
                                  f"({path!r} and {other.path!r}); give each output "
                                  f"its own")
        out.append(t)
    return out


@contextmanager
def signals_blocked() -> Iterator[None]:
    """SIGINT, SIGTERM and SIGHUP held back for the block; any that arrived meanwhile is
    delivered when it ends."""
    old = signal.pthread_sigmask(signal.SIG_BLOCK, STOP_SIGNALS)
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, old)


def _pause(point: str) -> None:
    if os.environ.get(PAUSE_VARIABLE) != point:
        return
    sys.stderr.write(f"pause: {point}\n")
    sys.stderr.flush()
    deadline = time.monotonic() + 30.0
    while time.monotonic() < deadline:
        if point == "renaming" and set(STOP_SIGNALS) & signal.sigpending():
            return  # the signal waits, blocked, until every rename is done
        time.sleep(0.01)  # a signal that is not blocked ends the sleep by raising


def _mode_of_new_file() -> int:
    umask = os.umask(0)
    os.umask(umask)
    return 0o666 & ~umask


def _write_temporary(t: Target, data: bytes, temporaries: List[Tuple[str, Target]]) -> None:
    directory = os.path.dirname(t.real) or "."
    with signals_blocked():  # the name is recorded before any signal can strike
        fd, tmp = tempfile.mkstemp(dir=directory, prefix=_temporary_prefix(t.real),
                                   suffix=".tmp")
        temporaries.append((tmp, t))
    with os.fdopen(fd, "wb") as f:
        write_fully(f, data)
        os.fsync(f.fileno())
    try:
        old = os.stat(t.real)
    except FileNotFoundError:
        os.chmod(tmp, _mode_of_new_file())  # mkstemp makes 0600
        return
    os.chmod(tmp, stat.S_IMODE(old.st_mode))
    if os.geteuid() == 0 and (old.st_uid, old.st_gid) != (0, 0):
        os.chown(tmp, old.st_uid, old.st_gid)


def _write_direct(t: Target, data: bytes, stdout: Optional[BinaryIO]) -> None:
    if t.real == STDOUT:
        if stdout is None:  # a text-only sys.stdout, such as a StringIO
            sys.stdout.write(data.decode("utf-8", "replace"))
            sys.stdout.flush()
            return
        write_fully(stdout, data)
        return
    fd = os.open(t.real, os.O_WRONLY | os.O_NOCTTY)
    with os.fdopen(fd, "wb") as f:
        write_fully(f, data)


@contextmanager
def _named(t: Target) -> Iterator[None]:
    # An OSError of a write names the output as the user gave it.
    try:
        yield
    except OSError as e:
        e.filename = "standard output" if t.real == STDOUT else t.path
        raise


def write_all(outputs: Sequence[Tuple[Target, bytes]], stdout: Optional[BinaryIO] = None,
              on_committed: Optional[Callable[[], None]] = None) -> None:
    """Writes every (target, data): all of the regular files or none of them. A failure
    or an interrupt before the renames removes the temporary files and re-raises (only
    a rename that itself fails, an I/O error of the file system, can leave the files
    before it replaced); ``on_committed`` runs once every file is in place, still with
    the signals held. Failures are OSErrors naming the output as given."""
    stdout = stdout if stdout is not None else getattr(sys.stdout, "buffer", None)
    temporaries: List[Tuple[str, Target]] = []
    try:
        for t, data in outputs:
            if not t.direct:
                with _named(t):
                    _write_temporary(t, data, temporaries)
        _pause("written")
        for t, data in outputs:
            if t.direct:
                with _named(t):
                    _write_direct(t, data, stdout)
        with signals_blocked():
            while temporaries:
                tmp, pending = temporaries[0]
                with _named(pending):
                    os.replace(tmp, pending.real)
                temporaries.pop(0)
                _pause("renaming")
            if on_committed is not None:
                on_committed()
    finally:
        with signals_blocked():
            for tmp, _ in temporaries:
                try:
                    os.unlink(tmp)
                except OSError:
                    pass


def is_full(e: OSError) -> bool:
    """The error of a full disk or quota."""
    return e.errno in (errno.ENOSPC, errno.EDQUOT)
