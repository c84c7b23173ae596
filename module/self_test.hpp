#pragma once

#include <cstdint>

// The built-in self-test: numbered checks of the factor arithmetic (codes 1 to 12
// and 16 to 26) and of one fixed model (27 to 30). Each returns 0 when every check
// passes, else the code of the first check that failed.
std::int32_t arithmetic_self_test();
std::int32_t model_self_test();
std::int32_t cpp_tests();
