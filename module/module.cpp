/*
 * Defines the Python module fluxmere: three binders fill it, then the interrupt hook is installed.
 */
#include "module/pybind.hpp"

PYBIND11_MODULE(fluxmere, m)
{
    m.doc() = "This is documentation";
    bind_self_test(m);
    bind_arithmetic(m);
    bind_model(m);
    install_interrupt_hook();
}
