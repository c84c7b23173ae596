"""Progress of a command-line run on stderr: the exact engine's stages and a line per
order as soon as that order is solved at the working precision (its certified digits
come with the check stage that follows the last order). On a terminal each stage is a tqdm bar updated in place (percentage, elapsed
time, ETA); elsewhere (a log file, a pipe) plain lines, one per tenth of a stage."""

from __future__ import annotations

import time
from typing import Dict, Optional, TextIO

from ..engines.caps import MAX_VISCOSITY_ORDER

STAGES = {"matrix": "building the matrix", "solve": "solving every order",
          "check": "checking at twice the precision",
          "eta_matrix": "building the viscosity matrix",
          "eta_solve": "solving every viscosity order",
          "eta_check": "checking the viscosity at twice the precision"}


def _tqdm():
    # Only a terminal pays for its import; without it, plain lines.
    try:
        from tqdm import tqdm
    except ImportError:
        return None
    return tqdm


#: The stage that announces each engine run of a search for the order (done: its order,
#: total: the highest order the search may take).
RUN = "run"


class Progress:
    """``stage(stage, done, total)`` and ``order(N, elapsed)`` are the callbacks of
    :func:`~fluxmere_transport.series`; ``close()`` ends an open bar."""

    def __init__(self, stream: TextIO, N_max: int, precision: int, bars: bool):
        self.stream, self.N_max, self.bars = stream, N_max, bars
        self.bits = {"matrix": precision, "solve": precision, "check": 2 * precision,
                     "eta_matrix": precision, "eta_solve": precision,
                     "eta_check": 2 * precision}
        self.start = time.perf_counter()
        self.current: Optional[str] = None
        self.stage_start = self.start
        self.bar = None
        self.tenth: Dict[str, int] = {}

    def _label(self, stage: str) -> str:
        N = min(self.N_max, MAX_VISCOSITY_ORDER) if stage.startswith("eta_") else self.N_max
        return (f"{STAGES.get(stage, stage)} (order {N}, "
                f"{self.bits.get(stage, 0)} bits)")

    def stage(self, stage: str, done: int, total: int) -> None:
        if stage == RUN:  # the next run of a search for the order: its order labels the rest
            self.close()
            self.N_max, self.tenth = done, {}
            self._line(f"run of order {done} (the order chosen from the convergence, at "
                       f"most {total})")
            return
        if stage != self.current:
            self.close()
            self.current, self.stage_start = stage, time.perf_counter()
            tqdm = _tqdm() if self.bars else None
            if tqdm is not None:
                self.bar = tqdm(total=max(total, 1), desc=self._label(stage),
                                file=self.stream, leave=True, dynamic_ncols=True,
                                bar_format="{desc}: {percentage:3.0f}%|{bar}| "
                                           "{elapsed}<{remaining}")
        if self.bar is not None:
            self.bar.update(max(0, min(done, total) - self.bar.n))
            return
        fraction = 1.0 if total <= 0 else min(1.0, done / total)
        if int(10 * fraction) == self.tenth.get(stage, -1):
            return
        self.tenth[stage] = int(10 * fraction)
        spent = time.perf_counter() - self.stage_start
        eta = (f", about {spent * (1 - fraction) / fraction:.1f} s left"
               if 0 < fraction < 1 else "")
        self._line(f"{self._label(stage)}: {100 * fraction:3.0f}%, "
                   f"{time.perf_counter() - self.start:.2f} s{eta}")

    def order(self, N: int, elapsed: float) -> None:
        # Called while the engine still works (an order is done once solved at the
        # working precision; the check of every order follows as its own stage): the
        # line goes above an open bar, which carries on.
        self._line(f"order {N}/{self.N_max} done, {elapsed:.3f} s elapsed")

    def _line(self, text: str) -> None:
        if self.bar is not None:
            self.bar.write(text, file=self.stream)
            return
        self.stream.write(text + "\n")
        self.stream.flush()

    def close(self) -> None:
        self.current = None
        if self.bar is not None:
            self.bar.close()
            self.bar = None
