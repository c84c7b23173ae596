#include "module/pybind.hpp"

#include "model/interrupt.hpp"

namespace {

// Runs the Python signal handlers that are due (Ctrl-C's raises KeyboardInterrupt).
// When one raises, its exception unwinds through the model and reaches the caller.
void raise_pending_signals()
{
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

}  // namespace

void install_interrupt_hook() { interrupt_hook = &raise_pending_signals; }
