/*
 * Serves shared cross-section tables from one slot, locked briefly to read it and again to replace
 * it.
 */
#include "cache.hpp"

namespace collision {

std::shared_ptr<const CrossSectionSource> CrossSectionCache::kept() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return table_;
}

std::shared_ptr<const CrossSectionSource> CrossSectionCache::get(int l_max, const StopCheck& stop) const
{
    if (auto t = kept(); t && t->l_max() >= l_max) return t;
    auto built = make_cross_sections(U_.get(), l_max, stop);
    const std::lock_guard<std::mutex> lock(mutex_);
    // Another thread may have stored a table during the build: a kept l_max of 8 outlasts a built
    // 5.
    if (!table_ || table_->l_max() < built->l_max()) table_ = built;
    return table_->l_max() >= l_max ? table_ : built;
}

}  // namespace collision
