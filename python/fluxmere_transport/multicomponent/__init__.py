"""Mixtures of K >= 2 species at any Sonine order: the systems of K(N+1) unknowns
assembled from the brackets of each pair that the binary engines form, solved at
high precision (see :mod:`.results` for the coefficients and their conventions)."""

from .api import MAX_UNKNOWNS, series, sweep, temperature_sweep, transport
from .results import SpeciesSeries, SpeciesTransport
from .mixture import MAX_SPECIES, SpeciesMixture

__all__ = ["SpeciesMixture", "SpeciesSeries", "SpeciesTransport", "series", "transport",
           "temperature_sweep", "sweep", "MAX_SPECIES", "MAX_UNKNOWNS"]
