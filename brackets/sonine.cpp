#include "brackets/sonine.hpp"

#include <stdexcept>

namespace brackets {

std::vector<mpq_class> sonine_coefficients(const mpq_class& m, int n)
{
    if (n < 0) throw std::invalid_argument("Sonine order must be >= 0");
    std::vector<mpq_class> s(static_cast<std::size_t>(n) + 1);
    // from the top: s_n = (-1)^n / n!, s_{k-1} = -s_k k (m+k) / (n-k+1)
    mpq_class top = 1;
    for (int i = 2; i <= n; ++i) top /= i;
    s[static_cast<std::size_t>(n)] = n % 2 == 0 ? top : mpq_class(-top);
    for (int k = n; k >= 1; --k) {
        s[static_cast<std::size_t>(k - 1)] = -s[static_cast<std::size_t>(k)] * k * (m + k) / (n - k + 1);
    }
    return s;
}

}  // namespace brackets
