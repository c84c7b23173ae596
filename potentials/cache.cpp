/*
 * Looks up a shared cross-section source by its rounded-up l_max and, on a miss, builds it between
 * two separate holds of the mutex.
 */
#include "potentials/cache.hpp"

namespace collision {

int CrossSectionCache::table_bound(int l_max)
{
    for (const int bound : {12, 24, 48, 96, 202}) {
        if (l_max <= bound) return bound;
    }
    // Above 202 each l_max is its own key: 203 and 204 get separate tables.
    return l_max;
}

std::shared_ptr<const CrossSectionSource> CrossSectionCache::kept() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // The map is ordered by bound, so its last entry has the largest.
    return tables_.empty() ? nullptr : tables_.rbegin()->second;
}

std::shared_ptr<const CrossSectionSource> CrossSectionCache::get(int l_max, const exact::Control& control) const
{
    const int bound = table_bound(l_max);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto it = tables_.find(bound);
        if (it != tables_.end()) return it->second;
    }
    // If this throws, nothing has been inserted and a later call builds afresh.
    auto built = make_cross_sections(U_.get(), bound, control);
    const std::lock_guard<std::mutex> lock(mutex_);
    // two threads may build the same table: the first one kept serves both
    return tables_.emplace(bound, std::move(built)).first->second;
}

}  // namespace collision
