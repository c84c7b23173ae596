"""The engines' names and bounds, in a module without numpy: the command line's
``--help`` states them before any engine is loaded (the engines use the same)."""

#: The engine used unless the caller names another.
DEFAULT_ENGINE = "exact"
#: Working precision of the exact engine [bits] unless the caller asks for another.
DEFAULT_PRECISION = 256
#: Accepted working precisions [bits]; the check runs at twice the working one, and the
#: engine takes at most 2**20 bits.
MIN_PRECISION, MAX_PRECISION = 53, 2 ** 19
#: Highest order of the exact engine: order 200 costs about 20 s on one core (the matrix
#: grows as N^3 big-number operations on numbers of ~N^2 bits).
MAX_EXACT_ORDER = 200
#: Highest order of the viscosity engine (its own bound: order 150 costs about 40 s on
#: one core, growing as N^3); the orders of a series beyond it have no eta.
MAX_VISCOSITY_ORDER = 150
#: Threads of the exact engine: the engine's own bounds.
MAX_THREADS = 1024
#: Highest order the ``fluxmere`` model (``cpp_Fluxmere``) accepts: it raises
#: OverflowError above it.
MAX_DOUBLE_MODEL_ORDER = 82
#: From this order the double model's sums overflow: every element beyond is NaN.
DOUBLE_OVERFLOW_ORDER = 24
#: Highest order of each engine that can succeed.
MAX_ORDER = {"exact": MAX_EXACT_ORDER, "double": DOUBLE_OVERFLOW_ORDER - 1}
