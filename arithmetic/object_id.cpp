/*
 * Hands out serial numbers from one shared counter; the wrap is explicit because signed overflow
 * is undefined.
 */
#include "object_id.hpp"

#include <limits>

std::int32_t next_object_id = 0;

std::int32_t draw_object_id()
{
    const std::int32_t id = next_object_id;
    next_object_id = id == std::numeric_limits<std::int32_t>::max()
                         ? std::numeric_limits<std::int32_t>::min()
                         : id + 1;
    return id;
}
