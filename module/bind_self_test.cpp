/*
 * Registers the self-test function with the Python module as cpp_tests.
 */
#include "pybind.hpp"
#include "self_test.hpp"

void bind_self_test(py::module_& m) { m.def("cpp_tests", &cpp_tests); }
