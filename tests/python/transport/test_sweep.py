"""Sweeps over the default process pool and a thread pool: input order, failures."""

from concurrent.futures import ThreadPoolExecutor

import pytest

from fluxmere_transport import Series, SweepError, sweep, transport


@pytest.fixture
def compositions(spheres):
    # Different enough that a mix-up of the order shows in every coefficient.
    return [spheres(0.1, x1, (2.2, 3.6)) for x1 in (0.1, 0.35, 0.6, 0.85)]


def test_default_process_pool_keeps_input_order(compositions):
    results = sweep(compositions, 3, 300.0, 1e5, max_workers=2)
    assert [r.mixture for r in results] == compositions
    for m, r in zip(compositions, results):
        assert r.coefficients() == transport(m, 3, 300.0, 1e5).coefficients()


def test_thread_pool_series_and_progress(compositions):
    seen = []
    with ThreadPoolExecutor(max_workers=3) as pool:
        results = sweep(compositions, 2, 300.0, n=2e25, executor=pool, as_series=True,
                        precision=96,
                        progress=lambda done, total, elapsed: seen.append((done, total)))
    assert all(isinstance(s, Series) and s.N_max == 2 for s in results)
    assert [s.results[0].mixture for s in results] == compositions
    assert [s.results[2].n for s in results] == [2e25] * 4
    assert all(s.results[2].precision == 96 and s.check_precision == 192 for s in results)
    assert sorted(seen) == [(1, 4), (2, 4), (3, 4), (4, 4)]


@pytest.mark.parametrize("pool", ["process", "thread"])
def test_failure_names_its_index_and_keeps_the_others(compositions, pool):
    # x1 = 0 is a valid mixture description but leaves nothing to diffuse: it fails
    # inside the worker, not at submission.
    mixtures = compositions[:2] + [compositions[0].with_mole_fractions(0.0)] + compositions[2:]
    with pytest.raises(SweepError, match=r"1 of 5 mixtures failed: mixtures\[2\]: "
                                         r"ValueError: .*both species") as info:
        if pool == "thread":
            with ThreadPoolExecutor(max_workers=2) as executor:
                sweep(mixtures, 1, 300.0, 1e5, executor=executor)
        else:
            sweep(mixtures, 1, 300.0, 1e5, max_workers=2)
    err = info.value
    assert list(err.errors) == [2] and err.results[2] is None
    assert [r.mixture for i, r in enumerate(err.results) if i != 2] == compositions


def test_bad_arguments_fail_before_anything_runs(compositions):
    with pytest.raises(ValueError, match=r"mixtures\[1\] must be a Mixture"):
        sweep([compositions[0], "He-Ar"], 1, 300.0, 1e5)
    with pytest.raises(ValueError, match=r"N must be an integer >= 0"):
        sweep(compositions, -1, 300.0, 1e5)
    assert sweep([], 1, 300.0, 1e5) == []
