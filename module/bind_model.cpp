#include "pybind.hpp"

#include "../model/fluxmere.hpp"

void bind_model(py::module_& m)
{
    py::class_<Fluxmere>(m, "cpp_Fluxmere")
        .def(py::init<const std::vector<double>&, const std::vector<std::vector<double>>&,
                      const std::vector<double>&, std::int32_t>())
        .def_property_readonly("A_matrix", &Fluxmere::get_A_matrix)
        .def_property_readonly("delta_vector", &Fluxmere::get_delta_vector)
        .def("A", &Fluxmere::A)
        .def("A_prime", &Fluxmere::A_prime)
        .def("A_trippleprime", &Fluxmere::A_trippleprime)
        .def("H_ij", &Fluxmere::H_ij)
        .def("H_i", &Fluxmere::H_i)
        .def("H_simple", &Fluxmere::H_simple);
}
