"""The module surface: registration, the arithmetic classes, conversions, errors."""

import glob
import json
import os
import shutil
import subprocess
import sys

import pytest

import fluxmere


def test_attributes_in_registration_order():
    names = [n for n in vars(fluxmere) if not n.startswith("__")]
    assert names == ["cpp_tests", "ipow", "Product", "Fac", "cpp_Fluxmere"]
    assert fluxmere.__doc__ == "This is documentation"


@pytest.mark.parametrize(
    "make, value",
    [
        (lambda: fluxmere.ipow(2, 3), 8.0),
        (lambda: fluxmere.ipow(2, 0), 1.0),
        (lambda: fluxmere.ipow(2, -1), 0.5),
        (lambda: fluxmere.ipow(-1, 3), -1.0),
        (lambda: fluxmere.Product(3), 3.0),
        (lambda: fluxmere.Product(2.5), 2.5),
        (lambda: fluxmere.Product(fluxmere.Fac(4)), 24.0),
        (lambda: fluxmere.Product(True), 1.0),
        (lambda: fluxmere.Product(2**40), 1099511627776.0),
    ],
)
def test_product_values(make, value):
    result = make().eval()
    assert type(result) is float and result == value


def test_fac_evaluates_to_python_ints():
    assert fluxmere.Fac(5).eval() == 120 and type(fluxmere.Fac(5).eval()) is int
    assert fluxmere.Fac(0).eval() == 1 and fluxmere.Fac(1).eval() == 1
    assert fluxmere.Fac(20).eval() == 2432902008176640000
    with pytest.raises(OverflowError, match="64-bit"):
        fluxmere.Fac(21).eval()


@pytest.mark.parametrize(
    "call",
    [
        lambda: fluxmere.Fac(2.0),
        lambda: fluxmere.Fac(2**31),
        lambda: fluxmere.Fac(n=3),
        lambda: fluxmere.ipow(2.0, 3),
        lambda: fluxmere.ipow(2, 3, 4),
        lambda: fluxmere.Product("x"),
        lambda: fluxmere.Product(None),
        lambda: fluxmere.cpp_tests(1),
    ],
)
def test_mismatched_arguments_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize("instance", [fluxmere.Product(1), fluxmere.Fac(1)])
def test_instances_refuse_new_attributes(instance):
    with pytest.raises(AttributeError):
        instance.extra = 1


@pytest.mark.parametrize(
    "call",
    [
        lambda: fluxmere.ipow(2, 1001),
        lambda: fluxmere.ipow(3, 2**31 - 1),
        lambda: fluxmere.Product(fluxmere.Fac(1002)),
    ],
)
def test_capacity_is_refused_with_overflow_error(call):
    with pytest.raises(OverflowError, match="at most 1000 entries"):
        call()


def test_largest_lists_fit():
    assert fluxmere.ipow(1, 1000).eval() == 1.0
    assert fluxmere.Product(fluxmere.Fac(1001)).eval() == float("inf")


# The pins build the module with pybind11 2.11 up to CPython 3.12; CPython 3.13 needs
# pybind11 2.13, whose generated names and members differ.
pybind11_2_11 = pytest.mark.skipif(
    sys.version_info >= (3, 13),
    reason="CPython 3.13 builds with pybind11 2.13: its signatures read list[float], and "
           "every class gets its _pybind11_conduit_v1_")


@pybind11_2_11
def test_generated_signatures():
    assert fluxmere.cpp_tests.__doc__.startswith("cpp_tests() -> int")
    assert fluxmere.ipow.__doc__.startswith("ipow(arg0: int, arg1: int) -> Product")
    init = fluxmere.Product.__init__.__doc__
    for overload in ("arg0: int", "arg0: float", "arg0: Fac"):
        assert f"__init__(self: fluxmere.Product, {overload}) -> None" in init
    assert init.index("arg0: int") < init.index("arg0: float") < init.index("arg0: Fac")
    assert fluxmere.Product.eval.__doc__.startswith("eval(self: fluxmere.Product) -> float")
    assert fluxmere.Fac.eval.__doc__.startswith("eval(self: fluxmere.Fac) -> int")
    assert fluxmere.cpp_Fluxmere.__init__.__doc__.startswith(
        "__init__(self: fluxmere.cpp_Fluxmere, arg0: List[float], arg1: List[List[float]], "
        "arg2: List[float], arg3: int) -> None"
    )
    assert fluxmere.cpp_Fluxmere.H_ij.__doc__.startswith(
        "H_ij(self: fluxmere.cpp_Fluxmere, arg0: int, arg1: int, arg2: int) -> float"
    )


def newer_interpreter():
    """A CPython newer than the running one, up to 3.13, on PATH or pyenv's; or None. (An
    older one may lack a function the module calls and refuse it on the missing symbol,
    before the version check.)"""
    pyenv = shutil.which("pyenv")
    root = subprocess.run([pyenv, "root"], capture_output=True, text=True).stdout.strip() if pyenv else None
    for minor in range(sys.version_info[1] + 1, 14):
        version = "3.%d" % minor
        candidates = [shutil.which("python" + version)]
        if root:
            candidates += sorted(glob.glob(os.path.join(root, "versions", version + ".*", "bin", "python" + version)))
        for path in filter(None, candidates):
            if subprocess.run([path, "-c", ""], capture_output=True).returncode == 0:  # not a pyenv shim of none
                return path
    return None


def test_import_refused_under_another_interpreter_version(tmp_path):
    python = newer_interpreter()
    if python is None:
        pytest.skip("no CPython newer than this one, up to 3.13, on PATH or in pyenv")
    shutil.copy(fluxmere.__file__, tmp_path / "fluxmere.so")
    script = (
        "import json, sys\n"
        "try:\n    import fluxmere\n    print(json.dumps(['imported', sys.version]))\n"
        "except ImportError as e:\n    print(json.dumps([str(e), sys.version]))\n"
    )
    out = subprocess.run([python, "-c", script], cwd=tmp_path, capture_output=True, text=True, check=True).stdout
    message, version = json.loads(out)
    compiled = "%d.%d" % sys.version_info[:2]
    assert message == (
        f"Python version mismatch: module was compiled for Python {compiled}, "
        f"but the interpreter version is incompatible: {version}."
    )


# Every bound method and property with arguments it accepts from a proper self.
BOUND = [
    ("Product", "eval", ()),
    ("Fac", "eval", ()),
    ("cpp_Fluxmere", "A_matrix", None),
    ("cpp_Fluxmere", "delta_vector", None),
    ("cpp_Fluxmere", "A", (1, 1, 1, 1)),
    ("cpp_Fluxmere", "A_prime", (1, 1, 1, 1)),
    ("cpp_Fluxmere", "A_trippleprime", (2, 3, 2, 2)),
    ("cpp_Fluxmere", "H_ij", (1, 1, 12)),
    ("cpp_Fluxmere", "H_i", (1, 1, 12)),
    ("cpp_Fluxmere", "H_simple", (1, 1, 1)),
]


@pybind11_2_11
def test_the_table_of_bound_members_is_complete():
    for cls in ("Product", "Fac", "cpp_Fluxmere"):
        bound = {n for n in vars(getattr(fluxmere, cls)) if not n.startswith("__")}
        assert bound == {name for c, name, _ in BOUND if c == cls}


@pytest.mark.parametrize("cls, name, args", BOUND, ids=[f"{c}.{n}" for c, n, _ in BOUND])
def test_a_wrong_self_is_refused_with_type_error(cls, name, args):
    # In a subprocess: a null self used to reach the member and end the interpreter (signal 11).
    script = f"""
import json, fluxmere
member = vars(fluxmere.{cls})[{name!r}]
call = member.fget if {args!r} is None else member
args = () if {args!r} is None else {args!r}
outcome = []
for self in (None, 3, "x", fluxmere.Fac(2) if {cls!r} != "Fac" else fluxmere.Product(2)):
    try:
        call(self, *args)
        outcome.append("accepted")
    except TypeError as e:
        outcome.append("TypeError" if "incompatible function arguments" in str(e) else str(e))
print(json.dumps(outcome))
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert json.loads(done.stdout) == ["TypeError"] * 4


def test_a_proper_self_still_works(model):
    assert fluxmere.cpp_Fluxmere.H_i(model, 1, 1, 12) == model.H_i(1, 1, 12)
    assert fluxmere.cpp_Fluxmere.A_matrix.fget(model) == model.A_matrix
    assert fluxmere.Product.eval(fluxmere.Product(3)) == 3.0
