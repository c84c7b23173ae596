"""A signal that reaches its handler from inside one call into the native code,
whatever the machine's speed: the signal is sent again and again, and the handler
raises only when the frame it interrupts is stopped at the call of ``code`` (where
the native code's own check runs it), and only the second time: a first one can come
just after the call has returned, before the next instruction; a second only while
the call runs. The others it drops. Used in the tests and, by path, in the scripts of
their subprocesses."""

import dis


def raise_inside(code, exception=KeyboardInterrupt):
    """A signal handler raising ``exception`` while the call made by ``code`` runs:
    ``code`` is the code object of a function making one call, of constant or local
    arguments."""
    calls = {i.offset for i in dis.get_instructions(code) if i.opname.startswith("CALL")}
    seen = []

    def handler(signum, frame):
        if frame is not None and frame.f_code is code and frame.f_lasti in calls:
            seen.append(signum)
            if len(seen) >= 2:
                raise exception

    return handler
