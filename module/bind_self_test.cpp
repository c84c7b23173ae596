/*
 * Adds one function, cpp_tests, to the Python module passed in.
 */
#include "module/pybind.hpp"
#include "module/self_test.hpp"

void bind_self_test(py::module_& m) { m.def("cpp_tests", &cpp_tests); }
