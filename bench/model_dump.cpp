// Prints the bits of the double model's results, one value per line (or the refusal):
// the three coefficients over a grid of arguments for several mass ratios (NaN,
// infinite and zero masses among them), and whole matrices at N = 10, 20 and 24 (from
// 24 on some elements are NaN). Two builds whose dumps are equal give the same bits.
//   model_dump > values.txt

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "model/fluxmere.hpp"

namespace {

void put(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::printf("%016llx\n", static_cast<unsigned long long>(bits));
}

template <typename F>
void put_outcome(F f)
{
    try {
        put(f());
    } catch (const std::exception& e) {
        std::printf("refused: %s\n", e.what());
    }
}

}  // namespace

int main()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> masses = {{5.5, 10.1}, {1, 1},   {1e-300, 1}, {0, 2},  {2, 0},
                                                     {nan, 2},    {inf, 2}, {-nan, 3},   {3.3, 47}};
    for (const auto& m : masses) {
        const Fluxmere model(m, {{1.1, 1.7}, {1.7, 2.9}}, {0.25, 0.75}, 0);
        for (int p = -1; p <= 14; ++p) {
            for (int q = -1; q <= 14; ++q) {
                for (int l = -2; l <= std::min(p, q) + 2; ++l) {
                    for (int r = -1; r <= p + q + 3; ++r) {
                        put_outcome([&] { return model.A(p, q, r, l); });
                        put_outcome([&] { return model.A_prime(p, q, r, l); });
                        put_outcome([&] { return model.A_trippleprime(p, q, r, l); });
                    }
                }
            }
        }
    }
    const std::vector<std::vector<double>> mixtures = {{5.5, 10.1}, {6.64e-27, 6.63e-25}, {nan, 2}};
    for (const int N : {10, 20, 24}) {
        for (const auto& m : mixtures) {
            const Fluxmere model(m, {{1.5, 2.0}, {2.0, 2.5}}, {0.3, 0.7}, N);
            for (const auto& row : model.A_matrix) {
                for (const double a : row) put(a);
            }
        }
    }
    return 0;
}
