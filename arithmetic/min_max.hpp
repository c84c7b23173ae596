#pragma once

// Two-argument minimum, maximum and equality, with the NaN behaviour spelled out:
// the double versions return b whenever the comparison involving a fails.

inline int int_min(int a, int b) { return a <= b ? a : b; }
inline int int_max(int a, int b) { return a < b ? b : a; }
inline double double_min(double a, double b) { return a <= b ? a : b; }
inline double double_max(double a, double b) { return b <= a ? a : b; }
inline int int_equal(int a, int b) { return a == b ? 1 : 0; }
