"""Imports of the compiled extensions (``fluxmere``, ``fluxmere_transport._core``), with an ImportError that says what went
wrong: a module that was never built or installed, or a shared library (GMP, MPFR, the
C++ runtime) that the dynamic loader could not load, named in the message."""

from __future__ import annotations

import importlib
import re
import sys
from types import ModuleType

#: How every message of an extension that cannot be imported begins.
EXTENSION_ERROR_START = "the extension module "

_BUILD_HINT = ("build it first (see README: bash scripts/main.sh, or pip install . from a "
               "checkout)")

# A shared object named in the loader's message, e.g. "libgmp.so.10: cannot open shared
# object file" or "/usr/lib/x86_64-linux-gnu/libmpfr.so.6: file too short".
_SHARED_OBJECT = re.compile(r"(?<![\w.+-])(lib[\w+-]*?)\.so(?:\.\d+)*")

# What a user installs for a library the extensions link (Debian package names).
_PROVIDERS = {
    "libgmp": "GMP, Debian package libgmp10",
    "libgmpxx": "GMP's C++ interface, Debian package libgmpxx4ldbl",
    "libmpfr": "MPFR, Debian package libmpfr6",
    "libstdc++": "the C++ runtime, Debian package libstdc++6",
}


def _library_error(module: str, error: ImportError) -> ImportError:
    """The error for ``module`` failing to import with ``error``: the shared library
    named, when the loader named one; the build hint for a module that is not there;
    the original reason otherwise (e.g. a build for another interpreter)."""
    text = str(error)
    if isinstance(error, ModuleNotFoundError):
        return ImportError(f"{EXTENSION_ERROR_START}{module} is not built or not installed: "
                           f"{_BUILD_HINT}")
    found = _SHARED_OBJECT.search(text)
    if found is None:
        return ImportError(f"{EXTENSION_ERROR_START}{module} could not be imported ({text}): "
                           f"rebuild it for this interpreter, or {_BUILD_HINT}")
    name, stem = found.group(0), found.group(1)
    what = _PROVIDERS.get(stem, "a library it was built against")
    return ImportError(
        f"{EXTENSION_ERROR_START}{module} is installed, but the shared library {name} "
        f"({what}) could not be loaded ({text}): install that library, or install the "
        "self-contained wheel that bundles it (bash scripts/wheel.sh)")


def load(module: str) -> ModuleType:
    """``importlib.import_module(module)``, with the errors described above."""
    loaded = sys.modules.get(module)
    if loaded is not None:  # imported before: no import machinery per call
        return loaded
    try:
        return importlib.import_module(module)
    except ImportError as e:
        raise _library_error(module, e) from e
