/*
 * Makes the double-valued Fluxmere model available in Python as cpp_Fluxmere. The constructor
 * takes three lists of floats, the second one nested, and an integer. The two read-only properties
 * and the six methods are all bound through with_self_reference, the wrapper bind_arithmetic uses
 * for eval.
 */
#include "module/pybind.hpp"

#include "model/fluxmere.hpp"

void bind_model(py::module_& m)
{
    py::class_<Fluxmere>(m, "cpp_Fluxmere")
        .def(py::init<const std::vector<double>&, const std::vector<std::vector<double>>&,
                      const std::vector<double>&, std::int32_t>())
        .def_property_readonly("A_matrix", with_self_reference(&Fluxmere::get_A_matrix))
        .def_property_readonly("delta_vector", with_self_reference(&Fluxmere::get_delta_vector))
        .def("A", with_self_reference(&Fluxmere::A))
        .def("A_prime", with_self_reference(&Fluxmere::A_prime))
        .def("A_trippleprime", with_self_reference(&Fluxmere::A_trippleprime))
        .def("H_ij", with_self_reference(&Fluxmere::H_ij))
        .def("H_i", with_self_reference(&Fluxmere::H_i))
        .def("H_simple", with_self_reference(&Fluxmere::H_simple));
}
