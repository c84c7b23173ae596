#pragma once

#include <memory>
#include <mutex>

#include "cross_section_table.hpp"
#include "potential.hpp"

namespace collision {

// A potential with its cross-sections, built once on first use and kept: a request
// for l_max at most the kept one's returns that; a larger one builds a new table
// (outside the lock, so a slow or interrupted build blocks nobody) and keeps it.
class CrossSectionCache {
public:
    // U == nullptr: rigid spheres.
    explicit CrossSectionCache(std::shared_ptr<const Potential> U) : U_(std::move(U)) {}

    const Potential* potential() const { return U_.get(); }
    std::shared_ptr<const CrossSectionSource> get(int l_max, const StopCheck& stop = {}) const;
    // The kept table, or nullptr.
    std::shared_ptr<const CrossSectionSource> kept() const;

private:
    std::shared_ptr<const Potential> U_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const CrossSectionSource> table_;
};

}  // namespace collision
