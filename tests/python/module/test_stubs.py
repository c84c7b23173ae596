"""The type stubs of the compiled modules (fluxmere-stubs, fluxmere_transport/_core/*.pyi)
against the installed modules: every name and signature in the stubs is there at run
time, the float arrays are typed as arrays, and a type checker finds the stubs."""

import ast
import importlib
import re
import subprocess
import sys
from pathlib import Path

import pytest

import fluxmere
import fluxmere_transport

mypy = pytest.importorskip("mypy", reason="the stub checks need mypy (requirements/dev.txt)")

CORE = Path(fluxmere_transport.__file__).parent / "_core"
STUBS = {"fluxmere": Path(fluxmere.__file__).parent / "fluxmere-stubs" / "__init__.pyi",
         **{f"fluxmere_transport._core{'.' + p.stem if p.stem != '__init__' else ''}": p
            for p in CORE.glob("*.pyi")}}

# Objects that only the engines make (no constructor from Python): pybind11 gives them
# the constructor of its base, (*args, **kwargs), which raises TypeError.
MADE_BY_THE_ENGINES = {"fluxmere_transport._core.potentials.Potential",
                       *(f"fluxmere_transport._core.rigid_sphere.{name}" for name in (
                           "SeriesAtPrecision", "SolvedSeries", "WorkingSeries", "EtaAtPrecision",
                           "EtaSolvedSeries"))}


def _run(*args, cwd):
    return subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True, cwd=cwd,
                          timeout=600)


def test_the_stubs_are_installed_for_every_compiled_module():
    assert set(STUBS) == {"fluxmere", "fluxmere_transport._core", "fluxmere_transport._core.rigid_sphere",
                          "fluxmere_transport._core.refine", "fluxmere_transport._core.potentials"}
    assert all(path.is_file() for path in STUBS.values())


def test_stubtest_finds_every_stub_name_at_run_time(tmp_path):
    out = _run("mypy.stubtest", "--concise", "fluxmere", "fluxmere_transport._core", cwd=tmp_path)
    lines = out.stdout.splitlines()
    # pybind11's classes have its own metaclass, which has no stubs: stubtest compared
    # every class, and found nothing else
    metaclass = [line for line in lines if line.endswith(" is inconsistent, metaclass differs")]
    assert {line.split()[0] for line in metaclass} == _bound_classes(), out.stdout + out.stderr
    errors = [line for line in lines if line not in metaclass
              and line.split(".__init__ ")[0] not in MADE_BY_THE_ENGINES]
    assert errors == [], out.stdout + out.stderr


def _bound_classes():
    """The stubs' public classes that pybind11 binds (every one but the exception)."""
    return {f"{module}.{node.name}" for module, path in STUBS.items() for node in ast.parse(path.read_text()).body
            if isinstance(node, ast.ClassDef) and not node.name.startswith("_")
            and not any(isinstance(base, ast.Name) and base.id.endswith("Error") for base in node.bases)}


# --- the signatures: parameter names, defaults, array returns ----------------------

# "name(a: T, b: T = 1) -> R" lines of a pybind11 docstring (one per overload).
_SIGNATURE = re.compile(r"^(?:\d+\. )?(\w+)\((.*)\) -> (.+)$")


def _runtime_signatures(obj):
    found = []
    for line in (obj.__doc__ or "").splitlines():
        m = _SIGNATURE.match(line)
        if m and m.group(1) == obj.__name__:
            params = [p for p in _split_params(m.group(2)) if p]
            names = [p.split(":")[0].strip() for p in params]
            defaults = ["=" in p for p in params]
            found.append((names, defaults, m.group(3)))
    return found


def _split_params(text):
    # commas inside brackets (List[List[float]]) do not separate parameters
    depth, start, out = 0, 0, []
    for i, c in enumerate(text):
        depth += c in "[(" and 1 or c in "])" and -1 or 0
        if c == "," and depth == 0:
            out.append(text[start:i].strip())
            start = i + 1
    out.append(text[start:].strip())
    return out


def _stub_functions(path):
    """(qualified name, names, has-default flags, return annotation) of every function."""
    source = path.read_text()
    tree = ast.parse(source)
    for node in tree.body:
        members = [(node.name + ".", m) for m in node.body] if isinstance(node, ast.ClassDef) else [("", node)]
        for prefix, f in members:
            if not isinstance(f, ast.FunctionDef) or any(
                    isinstance(d, ast.Name) and d.id == "property" for d in f.decorator_list):
                continue
            args = f.args.args
            names = [a.arg for a in args]
            defaults = [False] * (len(args) - len(f.args.defaults)) + [True] * len(f.args.defaults)
            yield prefix + f.name, names, defaults, ast.get_source_segment(source, f.returns)


def _mismatch(module, name, names, defaults, returns):
    """What differs between the stub of module.name and the runtime's signatures, or None."""
    obj = importlib.import_module(module)
    for part in name.split("."):
        obj = getattr(obj, part, None)
    if obj is None:
        return "missing at run time"
    runtime = _runtime_signatures(obj)
    if not runtime:
        made = name.endswith(".__init__") and f"{module}.{name[:-len('.__init__')]}" in MADE_BY_THE_ENGINES
        return None if made else "no signature at run time"
    # the stub's self and arg0.. are the runtime's; an overload matches one of them
    if not any(r_names == names and r_defaults == defaults for r_names, r_defaults, _ in runtime):
        return f"parameters {names} (defaults {defaults}), at run time {runtime}"
    # a float array at run time is one in the stub, and only there
    array_at_run_time = any(r.startswith("numpy.ndarray") for _, _, r in runtime)
    if array_at_run_time != (returns == "_Matrix" or returns.startswith("numpy.typing.NDArray")):
        return f"returns {returns}, at run time {runtime}"
    return None


def test_every_stub_signature_is_the_runtime_one():
    checked = [(module, *f) for module, path in sorted(STUBS.items()) for f in _stub_functions(path)]
    assert len(checked) > 40  # every function and method of the five stubs
    mismatches = {f"{c[0]}.{c[1]}": m for c in checked for m in [_mismatch(*c)] if m is not None}
    assert mismatches == {}


def test_a_type_checker_finds_the_stubs(tmp_path):
    # PEP 561: fluxmere-stubs for the module, the .pyi files inside the typed package
    code = tmp_path / "use.py"
    code.write_text(
        "import fluxmere\n"
        "from fluxmere_transport._core import potentials, rigid_sphere\n"
        "model = fluxmere.cpp_Fluxmere([1.0, 2.0], [[1.0, 1.0], [1.0, 1.0]], [0.5, 0.5], 2)\n"
        "reveal_type(model.A_matrix)\n"
        "exact = rigid_sphere.ExactModel([1.0, 2.0], [[1.0, 1.0], [1.0, 1.0]], [0.5, 0.5], 2)\n"
        "reveal_type(exact.A_matrix())\n"
        "reveal_type(exact.A_matrix_str())\n"
        "reveal_type(exact.solve_series().working.d0)\n"
        "nodes = potentials.EnergyNodeModel(1.0, 2.0, 1.0, 1.0, 1.0, 0.5, 2)\n"
        "hs = potentials.rigid_sphere()\n"
        "reveal_type(nodes.series(hs, hs, hs, 1.0, 1.0, 1.0)['d0'])\n"
        "fluxmere.ipow('two', 3)\n")
    out = _run("mypy", "--python-version", "3.8", "--follow-imports=silent", "--no-error-summary",
               "--cache-dir", str(tmp_path / "cache"), str(code), cwd=tmp_path)
    lines = out.stdout.splitlines()
    revealed = [line.split("Revealed type is ")[1].strip('"') for line in lines if "Revealed type" in line]
    assert len(revealed) == 5, out.stdout + out.stderr
    assert revealed[0] == "builtins.list[builtins.list[builtins.float]]"
    assert revealed[1].startswith("numpy.ndarray[") and "float" in revealed[1]
    assert revealed[2] == "builtins.list[builtins.list[builtins.str]]"
    assert revealed[3] == revealed[4] == "builtins.list[builtins.str]"
    # the misuse is found: the stubs are what the checker reads, not a missing-stubs note
    assert any('Argument 1 to "ipow" has incompatible type "str"' in line for line in lines), out.stdout
    assert not any("missing library stubs" in line or "import-untyped" in line for line in lines), out.stdout
