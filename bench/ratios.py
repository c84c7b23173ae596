"""The timings of two builds side by side: reads lines ``SIDE KEY... SECONDS`` (SIDE
``base`` or ``head``, one line per run, the rounds alternating) and prints, for each key
in the order first seen, the least and the median time of each side and the ratios
base / head of the two (above 1: the head is faster).

    python bench/ratios.py TIMES_FILE
"""

import statistics
import sys


def shown(seconds: float) -> str:
    return f"{seconds:9.3f} s " if seconds >= 1.0 else f"{seconds * 1e3:9.3f} ms"


def main(path: str) -> None:
    times = {}
    with open(path) as f:
        for line in f:
            side, *key, value = line.split()
            times.setdefault(" ".join(key), {"base": [], "head": []})[side].append(float(value))
    width = max([len(k) for k in times] + [4])
    print(f"{'case':<{width}} {'runs':>4}  {'base min':>12} {'base median':>12}  {'head min':>12} "
          f"{'head median':>12}  {'base/head':>9} {'(median)':>9}")
    for key, sides in times.items():
        base, head = sides["base"], sides["head"]
        if not base or not head:
            print(f"{key:<{width}} only {'head' if head else 'base'} ran")
            continue
        print(f"{key:<{width}} {min(len(base), len(head)):4d}  {shown(min(base))} "
              f"{shown(statistics.median(base))}  {shown(min(head))} {shown(statistics.median(head))}  "
              f"{min(base) / min(head):8.3f}x {statistics.median(base) / statistics.median(head):8.3f}x")


if __name__ == "__main__":
    main(sys.argv[1])
