#pragma once

#include <memory>

#include "potentials/cache.hpp"

// A potential as Python holds it: shared with every model that uses it, so its
// cross-section table is built once.
struct PyPotential {
    std::shared_ptr<collision::CrossSectionCache> cache;
};
