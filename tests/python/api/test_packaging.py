"""How the package presents itself when installed: its version, and the errors when
a compiled extension or a library it links is missing (at build and at run time)."""

import importlib.metadata
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import fluxmere_transport
from fluxmere_transport import _extensions

ROOT = Path(__file__).resolve().parents[3]
LIBDIR = Path("/usr/lib/x86_64-linux-gnu")


def test_version_is_the_installed_distributions():
    assert fluxmere_transport.__version__ == importlib.metadata.version("fluxmere")


@pytest.mark.parametrize("loader_message, library, provider", [
    ("libgmp.so.10: cannot open shared object file: No such file or directory",
     "libgmp.so.10", "libgmp10"),
    ("/lib/x86_64-linux-gnu/libmpfr.so.6: file too short", "libmpfr.so.6", "libmpfr6"),
    ("libstdc++.so.6: version `GLIBCXX_3.4.32' not found (required by /x/_core.so)",
     "libstdc++.so.6", "libstdc++6"),
    ("libquadmath.so.0: cannot open shared object file", "libquadmath.so.0",
     "a library it was built against"),
])
def test_loader_failure_names_the_library(loader_message, library, provider):
    err = _extensions._library_error("fluxmere_transport._core", ImportError(loader_message))
    text = str(err)
    assert f"shared library {library} (" in text and provider in text
    assert loader_message in text  # the loader's own words stay visible
    assert "not built" not in text


def test_undefined_symbol_keeps_the_reason_and_blames_no_library():
    message = ("/site-packages/fluxmere_transport/_core.cpython-38-x86_64-linux-gnu.so: "
               "undefined symbol: __gmpz_init")
    text = str(_extensions._library_error("fluxmere_transport._core", ImportError(message)))
    assert message in text and "shared library" not in text


def _python(code, *, wrap=()):
    return subprocess.run([*wrap, sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=120, cwd=os.path.dirname(ROOT))


def test_module_not_installed_says_build_it_first():
    # A None entry in sys.modules makes the import fail as for a missing module.
    out = _python("import sys; sys.modules['fluxmere_transport._core'] = None\n"
                  "from fluxmere_transport import DEFAULT_MIXTURE, transport\n"
                  "transport(DEFAULT_MIXTURE, 1, 300.0, 1e5)")
    assert out.returncode == 1
    last = out.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: the extension module fluxmere_transport._core is "
                           "not built or not installed: build it first")


def _can_mask():
    if os.geteuid() != 0 or shutil.which("unshare") is None or not LIBDIR.is_dir():
        return False
    probe = subprocess.run(["unshare", "--mount", "true"], capture_output=True)
    return probe.returncode == 0


@pytest.mark.skipif(not _can_mask(), reason="needs root and unshare to mask libraries")
def test_masked_system_libraries_give_an_import_error_naming_one():
    # The installed package links the system's GMP and MPFR (a wheel repaired by
    # scripts/wheel.sh would not); /dev/null bound over them makes them unloadable.
    mask = ("set -e; for f in {0}/libgmp*.so* {0}/libmpfr*.so*; do "
            "mount --bind /dev/null $f; done; exec \"$@\"").format(LIBDIR)
    out = _python("from fluxmere_transport import DEFAULT_MIXTURE, transport\n"
                  "transport(DEFAULT_MIXTURE, 1, 300.0, 1e5)",
                  wrap=("unshare", "--mount", "--propagation", "private", "sh", "-c", mask,
                        "mask"))
    assert out.returncode == 1
    last = out.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: the extension module fluxmere_transport._core is "
                           "installed, but the shared library lib")
    assert ("libmpfr.so.6 (MPFR, Debian package libmpfr6)" in last
            or "libgmp.so.10 (GMP, Debian package libgmp10)" in last)
    assert "file too short" in last
    # The double engine does not link them.
    out = _python("import fluxmere; print(fluxmere.cpp_tests())",
                  wrap=("unshare", "--mount", "--propagation", "private", "sh", "-c", mask,
                        "mask"))
    assert (out.returncode, out.stdout.strip()) == (0, "0")


@pytest.mark.skipif(shutil.which("cmake") is None, reason="needs cmake")
@pytest.mark.parametrize("ignored, missing", [
    # Without the headers, or without the libraries (Debian's multiarch directory,
    # also reached through /lib).
    ("/usr/include", "GMP_INCLUDE_DIR, MPFR_INCLUDE_DIR"),
    (f"{LIBDIR};/lib/x86_64-linux-gnu", "GMPXX_LIBRARY, GMP_LIBRARY, MPFR_LIBRARY"),
])
def test_cmake_names_the_debian_packages_when_gmp_or_mpfr_is_missing(tmp_path, ignored,
                                                                       missing):
    # Without the sanitizer runtimes a sanitizer run preloads: the compiler checks would
    # fail under them.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    out = subprocess.run(["cmake", "-S", str(ROOT), "-B", str(tmp_path),
                          f"-DCMAKE_IGNORE_PATH={ignored}"],
                         capture_output=True, text=True, timeout=120, env=env)
    assert out.returncode != 0
    message = " ".join(out.stderr.split())
    assert f"could not find {missing}." in message
    assert "apt-get install libgmp-dev libmpfr-dev" in message


def _imported_top_level_modules(source):
    import ast
    names = set()
    for node in ast.walk(ast.parse(source)):
        if isinstance(node, ast.Import):
            names.update(alias.name.split(".")[0] for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            names.add(node.module.split(".")[0])
    return names


def _is_standard_library(name):
    import importlib.util
    import sysconfig
    if name in sys.builtin_module_names:
        return True
    found = importlib.util.find_spec(name)
    origin = (found.origin or "") if found else ""
    stdlib = os.path.realpath(sysconfig.get_paths()["stdlib"])
    return origin == "frozen" or (os.path.realpath(origin).startswith(stdlib + os.sep)
                                  and "site-packages" not in origin)


def test_the_test_extra_lists_everything_the_tests_and_docs_import():
    import doctest
    sources = [p.read_text() for p in (ROOT / "tests" / "python").rglob("*.py")]
    sources += [p.read_text() for p in (ROOT / "examples").glob("*.py")]
    parser = doctest.DocTestParser()
    for text_file in [ROOT / "README.md", *(ROOT / "docs").glob("*.rst")]:
        sources.append("\n".join(e.source for e in parser.get_examples(text_file.read_text())))
    imported = set().union(*map(_imported_top_level_modules, sources))
    own = {"fluxmere", "fluxmere_transport"}
    local = {p.stem for p in (ROOT / "tests" / "python").rglob("*.py")}
    local |= {p.parent.name for p in (ROOT / "tests" / "python").rglob("*/__init__.py")}
    local |= {p.stem for p in (ROOT / "bench").glob("*.py")}
    third_party = {m for m in imported - own - local if not _is_standard_library(m)}

    pyproject = (ROOT / "pyproject.toml").read_text()

    def names(key):  # the distributions of one list in pyproject.toml
        items = re.search(rf"^{key} = \[(.*?)\]", pyproject, re.S | re.M).group(1)
        return {re.match(r"[A-Za-z0-9_.-]+", r.strip().strip('"')).group(0).lower()
                for r in items.split(",") if r.strip()}

    # The test extra, and the package's own dependencies that come with it.
    listed = names("test") | names("dependencies")
    assert third_party, "no third-party import found: the scan is broken"
    assert third_party - listed == set()


def test_star_import_gives_the_users_api_and_the_plumbing_still_imports():
    names: dict = {}
    exec("from fluxmere_transport import *", names)  # noqa: S102
    exported = set(names) - {"__builtins__"}
    assert exported == set(fluxmere_transport.__all__)
    assert {"Mixture", "series", "LennardJones", "SolveError", "plot_temperature_sweep"} <= exported
    from fluxmere_transport import formulas, interface, solve
    from fluxmere_transport.engines import registry
    homes = {"Request": interface, "EngineRun": interface, "OrderSolution": interface,
             "ENGINES": registry, "build_system": registry, "solve_spd": solve,
             "form_coefficients": formulas}
    for name, module in homes.items():
        assert name not in exported, name
        assert getattr(fluxmere_transport, name) is getattr(module, name), name


def test_the_readme_layout_names_every_folder_of_the_project():
    # A folder added or renamed without its line in the Layout section leaves a reader
    # of the README with a map that omits part of the house.
    readme = (ROOT / "README.md").read_text()
    layout = readme[readme.index("## Layout"):readme.index("\n## ", readme.index("## Layout") + 1)]
    tracked = subprocess.run(["git", "ls-files"], cwd=ROOT, capture_output=True, text=True)
    if tracked.returncode != 0:
        pytest.skip("not a git checkout")
    folders = {line.split("/")[0] for line in tracked.stdout.splitlines() if "/" in line}
    folders |= {"/".join(line.split("/")[:2]) for line in tracked.stdout.splitlines()
                if line.startswith(("python/", "tests/")) and line.count("/") >= 2}
    missing = sorted(f for f in folders if not f.startswith(".") and f"`{f}/" not in layout)
    assert not missing, f"README's Layout section does not name {missing}"
