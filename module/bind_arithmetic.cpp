#include "module/pybind.hpp"

#include "arithmetic/fac.hpp"
#include "arithmetic/product.hpp"

// Registered in this order on purpose: a type that is not yet registered shows
// in a generated signature by its plain name, a registered one module-qualified.
void bind_arithmetic(py::module_& m)
{
    m.def("ipow", &ipow);

    py::class_<Product>(m, "Product")
        .def(py::init<std::int32_t>())
        .def(py::init<double>())
        .def(py::init<Fac>())
        .def("eval", with_self_reference(&Product::eval));

    py::class_<Fac>(m, "Fac")
        .def(py::init<std::int32_t>())
        .def("eval", with_self_reference(&Fac::eval));
}
