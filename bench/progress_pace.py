"""Whether the exact engine's progress keeps pace with the time: the fraction done at
half the CPU time of a stage, and the pace (fraction per unit of time, 1 = even) over
each quarter of it, for building the model ("matrix") and for its solve ("solve").

The units of work follow a cost model measured at N = 200 on one core, so on an idle
core the fraction at half time is near 0.5 and the quarters' paces are near 1; a
stage shorter than a few times the engine's 20 ms between reports gives too few marks
to say (the number of marks is printed): the solve takes about 0.06 s at N = 100,
0.5 s at N = 200.

    python bench/progress_pace.py [--N 200] [--repeat 3]
"""

import argparse
import time

from fluxmere_transport import _core

# The test suite's mixture (tests/python/mixtures.py).
MASSES = [5.5, 10.1]
SIGMA = [[1.5, 2.0], [2.0, 2.5]]
X = [0.3, 0.7]


def quarter_paces(marks):
    """The fraction done at half the stage's time and the pace over each quarter of
    it, from (time, done, total) marks."""
    start, end = marks[0][0], marks[-1][0]

    def fraction_at(x):
        t = start + x * (end - start)
        return max(d / n for s, d, n in marks if s <= t)

    edges = [fraction_at(x) for x in (0.0, 0.25, 0.5, 0.75, 1.0)]
    return edges[2], [4 * (b - a) for a, b in zip(edges, edges[1:])]


def marks_of(stage, N):
    """(CPU time, done, total) at each report of one stage."""
    marks = []
    clock = time.process_time
    _core.rigid_sphere.clear_table_cache()
    model = _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, N, progress=(
        (lambda done, total: marks.append((clock(), done, total))) if stage == "matrix" else None))
    if stage == "solve":
        model.solve_series(progress=lambda name, done, total: name == "solve" and marks.append(
            (clock(), done, total)))
    return marks


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--N", type=int, default=200, help="Sonine order (default 200)")
    ap.add_argument("--repeat", type=int, default=3, help="runs of each stage (default 3)")
    args = ap.parse_args()
    print(f"N = {args.N}, CPU time of this process")
    print(f"{'stage':<7} {'seconds':>8} {'marks':>6} {'at half':>8}  pace per quarter")
    for stage in ("matrix", "solve"):
        for _ in range(args.repeat):
            marks = marks_of(stage, args.N)
            seconds = marks[-1][0] - marks[0][0]
            if len(marks) < 5:
                print(f"{stage:<7} {seconds:8.3f} {len(marks):6d}   too few marks")
                continue
            half, paces = quarter_paces(marks)
            print(f"{stage:<7} {seconds:8.3f} {len(marks):6d} {half:8.2f}  "
                  + " ".join(f"{p:5.2f}" for p in paces))


if __name__ == "__main__":
    main()
