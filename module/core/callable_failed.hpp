#pragma once

#include <stdexcept>

// The failure of a user potential U(r) (it raised an Exception, or returned no real
// number), carried out of the collision code as a C++ exception: no Python state is
// touched without the GIL. without_gil turns it into ValueError. KeyboardInterrupt
// and SystemExit are not converted: they leave as themselves (py::error_already_set).
struct CallableFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};
