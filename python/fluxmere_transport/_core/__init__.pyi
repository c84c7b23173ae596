# Types of the compiled module fluxmere_transport._core (module/core/): every engine of
# the package, by domain.
from . import potentials as potentials
from . import refine as refine
from . import rigid_sphere as rigid_sphere


# A leading block of an expansion matrix is not positive definite at the precision the
# message names (every engine that factorises one).
class NotPositiveDefinite(ArithmeticError): ...
