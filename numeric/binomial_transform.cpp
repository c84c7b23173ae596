// The binomial transform by steps of R, several steps per pass over the entries.

#include "numeric/binomial_transform.hpp"

#include <algorithm>
#include <stdexcept>

namespace exact {

void binomial_transform(std::vector<mpz_class>& y, const mpz_class& h, mpz_class& scratch,
                        const std::function<void(int, const mpz_class&)>& emit,
                        const std::function<void()>& keep_going, int levels)
{
    if (levels < 1) throw std::invalid_argument("binomial_transform: levels must be at least 1");
    if (y.empty()) return;
    const int K = static_cast<int>(y.size()) - 1;
    emit(0, y[0]);
    for (int t0 = 1; t0 <= K; t0 += levels) {
        const int t1 = std::min(t0 + levels - 1, K);
        // at position j, step t updates k = j - (t - t0) (k <= K - t holds since j <= K - t0);
        // y_{k+1} was moved to step t-1 just before at this j, y_k at j - 1
        for (int j = 0; j <= K - t0; ++j) {
            keep_going();
            for (int t = t0; t <= t1 && t - t0 <= j; ++t) {
                const int k = j - (t - t0);
                mpz_mul(scratch.get_mpz_t(), y[k].get_mpz_t(), h.get_mpz_t());
                mpz_add(scratch.get_mpz_t(), scratch.get_mpz_t(), y[k + 1].get_mpz_t());
                y[k].swap(scratch);
                if (k == 0) emit(t, y[0]);
            }
        }
    }
}

}  // namespace exact
