"""The compiled modules the engines call, loaded on first use with the package's
import errors."""

from __future__ import annotations

from .. import _extensions


def import_fluxmere():
    return _extensions.load("fluxmere")


def import_core():
    return _extensions.load("fluxmere_transport._core")


def import_exact():
    return import_core().rigid_sphere
