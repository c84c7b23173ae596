"""One BLAS thread per process, for processes whose parallelism is elsewhere (the
workers of a sweep, the command line): numpy's BLAS would otherwise start a thread per
core in every process and spin them, for matrices of a few hundred elements."""

from __future__ import annotations

import os
import sys

#: The variables the common BLAS and OpenMP runtimes read when they load.
THREAD_VARIABLES = ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS",
                    "BLIS_NUM_THREADS", "VECLIB_MAXIMUM_THREADS", "NUMEXPR_NUM_THREADS")


def one_blas_thread() -> None:
    """Caps BLAS at one thread in this process: through the environment while numpy is
    not loaded yet (a variable the user set is kept), and through threadpoolctl, when
    installed, for runtimes already loaded."""
    for name in THREAD_VARIABLES:
        os.environ.setdefault(name, "1")
    if "numpy" in sys.modules:
        try:
            from threadpoolctl import threadpool_limits
        except ImportError:
            return
        threadpool_limits(1)
