#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "potentials/cross_section_table.hpp"
#include "potentials/potential.hpp"

namespace collision {

// A potential with its cross-sections, built on first use and kept. A table's values
// depend on the l_max it is built for (its b quadrature resolves cos^l chi for every
// l up to l_max), so that they never depend on what was asked before, a request for
// l_max is always served by the table of its class: l_max rounded up to 12, 24, 48,
// 96 or 202, built once for exactly that bound (outside the lock, so a slow or
// interrupted build blocks nobody) and kept.
class CrossSectionCache {
public:
    // U == nullptr: rigid spheres.
    explicit CrossSectionCache(std::shared_ptr<const Potential> U) : U_(std::move(U)) {}

    // The l_max a table serving l_max is built for.
    static int table_bound(int l_max);

    const Potential* potential() const { return U_.get(); }
    std::shared_ptr<const CrossSectionSource> get(int l_max, const exact::Control& control = {}) const;
    // The kept table of the largest bound, or nullptr.
    std::shared_ptr<const CrossSectionSource> kept() const;

private:
    std::shared_ptr<const Potential> U_;
    mutable std::mutex mutex_;
    mutable std::map<int, std::shared_ptr<const CrossSectionSource>> tables_;  // by bound
};

}  // namespace collision
