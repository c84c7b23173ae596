"""The command line's start, wall time of a whole process of the package this
interpreter imports: an empty interpreter and the import of the command line (the
floor under the others), ``--help``, the default run, orders 0-20, and a sweep of 400
temperatures at orders 0-4 written as a table, JSON and CSV."""

import pytest

from cases import fluxmere_transport_process, python_process

RUNS = {"--help": ["--help"], "default run": [], "orders 0-20": ["--orders", "0-20"]}


@pytest.mark.benchmark(group="command line: a process")
@pytest.mark.parametrize("code", ["pass", "import fluxmere_transport.cli"])
def bench_interpreter(benchmark, code):
    benchmark.pedantic(python_process, args=(code,), rounds=10, warmup_rounds=1)


@pytest.mark.benchmark(group="command line: a process")
@pytest.mark.parametrize("run", RUNS)
def bench_command_line(benchmark, run):
    benchmark.pedantic(fluxmere_transport_process, args=RUNS[run], rounds=10, warmup_rounds=1)


@pytest.mark.benchmark(group="command line: sweep of 400 temperatures, N = 0..4")
def bench_sweep_outputs(benchmark, tmp_path):
    args = ["-T", "200:999:2", "-N", "4", "--no-viscosity", "--quiet",
            "--json", str(tmp_path / "sweep.json"), "--csv", str(tmp_path / "sweep.csv")]
    benchmark.pedantic(fluxmere_transport_process, args=args, rounds=5, warmup_rounds=1)
