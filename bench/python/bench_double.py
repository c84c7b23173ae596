"""The double model (``fluxmere.cpp_Fluxmere``, the whole matrix of the test mixture at
order N) and the package's double engine (``transport(..., engine="double")`` at N = 5,
warm: its exact references kept; or a new mole fraction every call, so that nothing a
call leaves behind serves the next), with and without eta; beside the model, the two
plain-Python oracles of the same algorithm (every term as a chain of Product
operations, and each term's lists built in place as the extension does)."""

import itertools

import pytest

import fluxmere
from fluxmere_transport import DEFAULT_MIXTURE, Mixture, transport
from mixtures import TEST_MIXTURE
from oracles import python_operator_model, python_reference

T, P = 300.0, 101325.0
MODELS = {"C++": fluxmere.cpp_Fluxmere, "Python operators": python_operator_model.Model,
          "Python direct": python_reference.Model}


@pytest.mark.benchmark(group="double model: construction")
@pytest.mark.parametrize("N", [5, 10, 15, 20])
def bench_double_model(benchmark, N):
    benchmark.pedantic(fluxmere.cpp_Fluxmere, args=(*TEST_MIXTURE, N), rounds=5 if N == 20 else 20,
                       warmup_rounds=1)


@pytest.mark.benchmark(group="double model: C++ against the Python oracles")
@pytest.mark.parametrize("N", [3, 5])
@pytest.mark.parametrize("model", MODELS)
def bench_double_model_against_python(benchmark, model, N):
    benchmark.pedantic(MODELS[model], args=(*TEST_MIXTURE, N), rounds=5, warmup_rounds=1)


@pytest.mark.benchmark(group="double engine: transport at N = 5")
@pytest.mark.parametrize("viscosity", [True, False], ids=["with eta", "no eta"])
@pytest.mark.parametrize("mixture", ["same", "fresh"])
def bench_double_transport(benchmark, mixture, viscosity):
    base = DEFAULT_MIXTURE
    x1 = (0.2 + 0.6 * k / 997.0 for k in itertools.count())  # each round's own mixture

    def arguments():
        m = base if mixture == "same" else Mixture(base.masses, base.diameters, next(x1), base.sigma12)
        return (m, 5, T, P), {"engine": "double", "viscosity": viscosity}

    benchmark.pedantic(transport, setup=arguments, rounds=100, warmup_rounds=1)
