"""What the sweep tests send to worker processes: a mixture that kills the worker it is
sent to, and a probe of the worker's BLAS threads."""

import os
import signal
from dataclasses import dataclass

from fluxmere_transport import Mixture


def arrive(fields, marker):
    if marker is None or not os.path.exists(marker):
        if marker is not None:
            open(marker, "w").close()
        os.kill(os.getpid(), signal.SIGKILL)
    return Mixture(*fields)


def blas_threads():
    """The largest thread count of the BLAS and OpenMP runtimes loaded here, once numpy
    (and with it its BLAS) is loaded: the package itself may not have needed it yet."""
    import numpy  # noqa: F401
    from threadpoolctl import threadpool_info
    return max(info["num_threads"] for info in threadpool_info())


@dataclass(frozen=True, init=False, eq=False)
class KillsItsWorker(Mixture):
    """A Mixture in the caller; unpickling it in a worker sends SIGKILL to that worker,
    every time, or only the first time (when a marker file path is given; the file
    records that it happened)."""

    def __init__(self, base, marker=None):
        super().__init__(base.masses, base.diameters, base.mole_fractions, base.sigma12)
        object.__setattr__(self, "marker", marker)

    def __reduce__(self):
        return (arrive, ((self.masses, self.diameters, self.mole_fractions, self.sigma12),
                         self.marker))
