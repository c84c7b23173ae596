# Types of fluxmere_transport._core.refine: refined double solves with exactly summed
# residuals. outcome: "converged", "not_converged" or "out_of_range".
import numpy
import numpy.typing


# x: shape (n,)
def refined_spd_solve(A: numpy.typing.ArrayLike, L: numpy.typing.ArrayLike, b: numpy.typing.ArrayLike,
                      max_steps: int) -> tuple[str, numpy.typing.NDArray[numpy.float64]]: ...
def refined_spd_solves(A: numpy.typing.ArrayLike, L: numpy.typing.ArrayLike, B: numpy.typing.ArrayLike,
                       max_steps: int) -> list[tuple[str, numpy.typing.NDArray[numpy.float64]]]: ...
