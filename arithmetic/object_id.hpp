#pragma once

#include <cstdint>

// Process-wide serial number of Products. Every Product construction stores the
// current value and advances it; nothing reads the numbers back. The module runs
// on one thread (the interpreter lock serialises all calls), so it is a plain int.
extern std::int32_t next_object_id;

// Returns the current serial number and advances the counter, wrapping from
// INT32_MAX to INT32_MIN instead of overflowing.
std::int32_t draw_object_id();
