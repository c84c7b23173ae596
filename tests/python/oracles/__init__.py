"""Independent oracles of the tests, in plain Python: the double model step by step
(python_reference, bit for bit), the same as chains of Product operations
(python_operator_model), and the bracket sums as exact rationals (exact_sums). The
benchmarks in bench/ time the extensions against them."""
