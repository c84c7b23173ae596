"""The engines, one job per module:

- :mod:`.registry`: the engines by name (:data:`~.registry.ENGINES`), the checks of a
  request against them, and :func:`~.registry.build_system`;
- :mod:`.caps`: their bounds on order, precision and threads (no numpy: the command
  line's ``--help`` states them);
- :mod:`.rigid_sphere`: the exact engine's rigid-sphere model and the memo of its series;
- :mod:`.potential`: the energy-node model of pair potentials and its estimated digits;
- :mod:`.exact`: the exact engine's solve (either model, checked at a higher precision);
- :mod:`.double`: the double engine (the ``fluxmere`` extension's model, certified
  against the exact one);
- :mod:`.viscosity`: the shear viscosity of both families, joined to an engine's solve;
- :mod:`.admission`: requests refused before any work;
- :mod:`.si_scaling`: the rescaling to the requested temperature and the SI constants;
- :mod:`.digits`: the digits of a precision and of the agreement of two values;
- :mod:`.failures`: the extensions' NotPositiveDefinite as a SolveError;
- :mod:`.memo`: the package's one cache class;
- :mod:`.extensions`, :mod:`.system`: the compiled modules they call, the shapes they
  return.

Two engines:

- ``"exact"`` (the default): the package's own extension ``fluxmere_transport._core.rigid_sphere``.
  The bracket sums are exact rationals (GMP), the matrix elements and the solves are in
  MPFR at ``precision`` bits (default 256), and every order is solved a second time at
  twice that precision to certify its digits. Orders up to
  :data:`~.caps.MAX_EXACT_ORDER`.
- ``"double"``: the ``fluxmere`` extension's double-precision model, with a refined
  float solve of each order; its digits are certified against the exact engine at the
  same order. Those exact series (and the viscosity's) depend on the mixture, the
  order and the precision only: the last few are kept (:class:`~.memo.Memo`) and found
  again across temperatures, pressures and repeated calls. Its sums lose digits beyond
  N ~ 8 (see ``Engine.breakdown``); from N = 24 they overflow, and such orders are
  refused before anything runs.

A mixture given as pair potentials (``Mixture.potentials``) is the exact engine's
alone: its matrix comes from the energy-node form of :mod:`.potential`, built at every
temperature (through T* = kT/eps of each pair, with the same reference constants), and
its digits are estimates (see there). The double engine is the rigid-sphere model only.

Both also give the shear viscosity eta (:mod:`.viscosity`), since the viscosity problem
has no double-precision model; the double engine rounds its values to floats and
certifies them against the check precision.

Both build the rigid-sphere matrices once at the extension's reference temperature and
constants (:data:`~fluxmere_transport.constants.MODEL_T`, ``MODEL_KB``, ``MODEL_PI_KB``);
:mod:`.si_scaling` rescales their solutions to the requested temperature and to the SI
constants, by exact ratios in the engine's arithmetic.

Nothing is imported here, so that importing :mod:`.caps` costs no numpy.
"""
