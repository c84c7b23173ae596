"""Requests beyond the engines' limits are refused before any work, and running out of
memory is a MemoryError (the command line: one line, exit 1), in every engine."""

import importlib
import os

import numpy as np
import pytest

import fluxmere_transport
from fluxmere_transport import LennardJones, Mixture, _core, series, transport
from fluxmere_transport.engines import double, exact, potential, rigid_sphere, viscosity
from fluxmere_transport.sweep import sweep
from fluxmere_transport.temperatures import temperature_sweep

HE_AR = Mixture((4.002602, 39.948), (2.18, 3.64), 0.5, mass_unit="u", length_unit="angstrom")
LJ = Mixture((4.002602, 39.948), (LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom"),
                                  LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")),
             0.3, mass_unit="u")


@pytest.fixture
def no_work(monkeypatch):
    """Every way into the engines' work raises: a request that gets past its checks fails
    the test instead of running."""
    def forbidden(*args, **kwargs):
        raise AssertionError("work started before the request was refused")

    # each name where the engines look it up
    for module, names in ((rigid_sphere, ("exact_model",)),
                          (viscosity, ("viscosity_model", "decimal_si_factors")),
                          (exact, ("decimal_si_factors",)),
                          (double, ("decimal_si_factors", "si_factors")),
                          (potential, ("si_factors",))):
        for name in names:
            monkeypatch.setattr(module, name, forbidden)
    for name in ("models", "viscosity_models", "solve_series", "eta_series"):
        monkeypatch.setattr(potential, name, forbidden)


@pytest.mark.parametrize("mixture, N, options, message", [
    # the diffusion model itself: about 26 h
    (HE_AR, 200, {"precision": 2 ** 19}, r"ExactModel with N = 200 at 524288 bits would take about 26\.3 h"),
    # the working model fits the hour, its check at twice the precision does not
    (HE_AR, 100, {"precision": 2 ** 17, "viscosity": False}, r"solve_series with N = 100 at 262144 bits"),
    # the diffusion fits, the viscosity's own model (2N + 2 functions) does not
    (HE_AR, 60, {"precision": 304000}, r"ExactViscosityModel\S* with N = 60 at \d+ bits would take"),
    # the potentials' check model at 64 more bits than the energy-node model takes
    (LJ, 20, {"precision": 65500, "viscosity": False}, r"at most 65472 bits for a mixture of pair"),
    (LJ, 20, {"precision": 65000}, r"at most 64936 bits for the viscosity of pair potentials"),
    # the energy-node model's Gauss rule and tables: hours
    (LJ, 80, {"precision": 65000, "viscosity": False}, r"EnergyNodeModel with N = 80 at 65000 bits would take about"),
])
def test_a_request_beyond_the_limits_is_refused_before_any_work(no_work, mixture, N, options,
                                                                 message):
    with pytest.raises(ValueError, match=message):
        series(mixture, N, T=300.0, p=1e5, **options)
    with pytest.raises(ValueError, match=message):
        transport(mixture, N, T=300.0, p=1e5, **options)


def test_a_temperature_sweep_is_refused_before_its_first_temperature(no_work):
    with pytest.raises(ValueError, match=r"ExactModel with N = 200 at 524288 bits"):
        temperature_sweep(HE_AR, 200, [300.0, 400.0], 1e5, precision=2 ** 19)


def test_the_command_line_refuses_at_once_with_one_line(run_cli):
    r = run_cli(*POTENTIAL, "--precision", "65500", "--no-viscosity")
    assert r.returncode == 2 and r.stdout == ""
    assert r.stderr.splitlines() == [
        "fluxmere-transport: error: --precision must be at most 65472 bits for a mixture of "
        "pair potentials (its check runs at 64 bits more, and its models take at most 65536); "
        "got 65500"]


def test_a_sweep_checks_every_mixture_before_the_first_runs(no_work):
    class NoExecutor:
        def submit(self, *args, **kwargs):
            raise AssertionError("a mixture was submitted before the request was refused")

    with pytest.raises(ValueError, match=r"mixtures\[0\]: ExactModel with N = 200 at 524288 bits"):
        sweep([HE_AR, HE_AR], 200, 300.0, 1e5, precision=2 ** 19, executor=NoExecutor())


HUGE = 2 ** 31 - 1


class Index:
    """An int-like object by __index__ only."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


MASSES, SIGMA, X = [6.6e-27, 6.6e-26], [[2e-10, 2.5e-10], [2.5e-10, 3e-10]], [0.5, 0.5]
CONSTRUCTORS = {
    "ExactModel": lambda N=4, precision=256, threads=1: _core.rigid_sphere.ExactModel(
        MASSES, SIGMA, X, N, precision=precision, threads=threads),
    "ExactViscosityModel": lambda N=4, precision=256, threads=1: _core.rigid_sphere.ExactViscosityModel(
        MASSES, SIGMA, X, N, precision=precision, threads=threads),
    "EnergyNodeModel": lambda N=4, precision=256: _core.potentials.EnergyNodeModel(
        MASSES[0], MASSES[1], 2e-10, 3e-10, 2.5e-10, 0.5, N, precision),
    "NodeViscosityModel": lambda N=4, precision=256: _core.potentials.NodeViscosityModel(
        MASSES[0], MASSES[1], 2e-10, 3e-10, 2.5e-10, 0.5, N, precision),
}


HOSTILE = [("precision", 0), ("precision", -1), ("precision", Index(-1)), ("precision", HUGE),
           ("N", -1), ("N", 10 ** 6), ("N", HUGE), ("threads", 0), ("threads", -1),
           ("threads", HUGE)]


@pytest.mark.parametrize("name, argument, value", [
    (name, argument, value) for name in CONSTRUCTORS for argument, value in HOSTILE
    if argument != "threads" or name.startswith("Exact")])
def test_the_compiled_constructors_refuse_hostile_arguments_at_once(name, argument, value):
    make = CONSTRUCTORS[name]
    # a ValueError naming the argument, or (N beyond every bound) the refusal's estimate;
    # never an abort, a hang or a model
    with pytest.raises(ValueError, match=rf"{argument}|order N|would take"):
        make(**{argument: value})


def test_refined_solve_is_not_converged_when_the_factor_cannot_resolve_the_residual():
    A, b = 2.0 * np.eye(3), np.ones(3)
    outcome, x = _core.refine.refined_spd_solve(A, 1e308 * np.ones((3, 3)), b, 10)
    assert outcome == "not_converged" and not x.any()
    # the zero right-hand side is solved by zero, with or without steps
    for steps in (0, 10):
        outcome, x = _core.refine.refined_spd_solve(A, np.sqrt(2.0) * np.eye(3), 0 * b, steps)
        assert outcome == "converged" and not x.any()


@pytest.mark.parametrize("U, sigma, eps, message", [
    (lambda r: 1e-21 * (3.4e-10 / r) ** 12, -1.0, 5e-324, "sigma must be"),
    (lambda r: 1e-21 * (3.4e-10 / r) ** 12, 3.4e-10, 5e-324, "eps must be"),
    (lambda r: 1e-21 * (3.4e-10 / r) ** 12, float("nan"), 1e-21, "sigma must be"),
    (lambda r: r, 3.4e-10, 1e-300, "U / eps overflows"),
])
def test_a_custom_potential_with_scales_that_cannot_reduce_it_is_refused(U, sigma, eps, message):
    with pytest.raises(ValueError, match=message):
        _core.potentials.custom(U, sigma, eps).cross_section(1, 1.0)


def test_every_engine_runs_in_one_compiled_module():
    # GMP's allocation functions, their reserve and failure count, and the table cache
    # are process-wide: with every engine in one module there is one copy of each, so
    # a failure counted for one engine is seen by all. After both families have run,
    # one shared object of the package is mapped.
    transport(HE_AR, 2, 300.0, 101325.0)
    transport(LJ, 2, 300.0, 101325.0)
    package = os.path.dirname(fluxmere_transport.__file__)
    with open("/proc/self/maps") as maps:
        mapped = {line.split()[-1] for line in maps if line.rstrip().endswith(".so")}
    ours = {os.path.basename(path) for path in mapped if os.path.dirname(path) == package}
    assert len(ours) == 1 and next(iter(ours)).startswith("_core."), ours
    # the submodules also import by their full names
    for name in ("rigid_sphere", "refine", "potentials"):
        assert importlib.import_module(f"fluxmere_transport._core.{name}") is getattr(_core, name)


def limited(kilobytes):
    """Set-up code for run_cli: the address space limited as by ``ulimit -v``."""
    return (f"import resource\nresource.setrlimit(resource.RLIMIT_AS, ({kilobytes * 1024}, "
            f"{kilobytes * 1024}))\n")


POTENTIAL = ["--potential", "lj", "--sigma", "2.6", "3.4", "--epsilon", "10", "120"]


@pytest.mark.parametrize("kilobytes, args", [
    (60000, ["--orders", "0-100"]),     # numpy's libraries cannot even be mapped
    (100000, ["--orders", "0-100"]),
    (180000, ["--orders", "0-100"]),    # the viscosity model
    (600000, [*POTENTIAL, "-N", "40"]),  # the potentials' viscosity model
])
def test_running_out_of_memory_is_one_line_and_exit_1(run_cli, kilobytes, args):
    r = run_cli(*args, "--quiet", code=limited(kilobytes))
    assert r.returncode == 1, r.stderr
    assert r.stdout == ""
    lines = r.stderr.splitlines()
    assert len(lines) == 1 and "Traceback" not in r.stderr, r.stderr
    assert lines[0].startswith("fluxmere-transport: error: ")


def test_a_potential_model_under_a_memory_limit_raises_memory_error(run_cli):
    # the energy-node and viscosity models of _core.potentials keep the same account as the
    # diffusion engine: MemoryError, and the interpreter goes on
    code = ("from fluxmere_transport import _core\n" + limited(300000) +
            "try:\n"
            "    _core.potentials.NodeViscosityModel(6.6e-27, 6.6e-26, 2e-10, 3e-10, 2.5e-10, 0.5, 40)\n"
            "except MemoryError as e:\n"
            "    print('MemoryError', e)\n"
            "sys.exit(0)\n")
    r = run_cli(code=code)
    assert r.returncode == 0 and r.stdout.startswith("MemoryError NodeViscosityModel with N = 40"), r
