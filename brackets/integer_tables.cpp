/*
 * Builds the tables in plain integers, with the denominators left to the caller, so that no
 * fraction has to be reduced inside the sums.
 */
#include "brackets/integer_tables.hpp"

namespace brackets::tables {

Rows square(int n) { return Rows(static_cast<std::size_t>(n), std::vector<mpz_class>(static_cast<std::size_t>(n))); }

// n and k must not be negative, since the casts would turn them into huge values; k > n gives 0.
mpz_class binomial(int n, int k)
{
    mpz_class b;
    mpz_bin_uiui(b.get_mpz_t(), static_cast<unsigned long>(n), static_cast<unsigned long>(k));
    return b;
}

mpz_class factorial(int n)
{
    mpz_class f;
    mpz_fac_ui(f.get_mpz_t(), static_cast<unsigned long>(n));
    return f;
}

std::vector<mpz_class> powers(const mpz_class& x, int n)
{
    std::vector<mpz_class> y(static_cast<std::size_t>(n) + 1);
    y[0] = 1;
    for (int i = 1; i <= n; ++i) y[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i) - 1] * x;
    return y;
}


Rows sonine_integers(int odd, int N)
{
    Rows s;
    for (int p = 0; p <= N; ++p) {
        std::vector<mpz_class> row(static_cast<std::size_t>(p) + 1);
        mpz_class product = 1;  // prod_{j=i+1}^{p}
        for (int i = p; i >= 0; --i) {
            row[static_cast<std::size_t>(i)] = binomial(p, i) * product;
            row[static_cast<std::size_t>(i)] <<= static_cast<mp_bitcnt_t>(i);
            if (i % 2 != 0) row[static_cast<std::size_t>(i)] = -row[static_cast<std::size_t>(i)];
            // Appends the factor for j = i after row[i] has used the product, so the next lower i
            // sees it. For odd = 5 and p = 1 the row becomes {7, -2}.
            product *= 2 * i + odd;
        }
        s.push_back(row);
    }
    return s;
}

// one item per row p, each writing only its own entries
Rows hankel_form(const Rows& X, const std::vector<mpz_class>& h, int shift, const ForEach& for_each)
{
    // Summing over i first, into half, is what brings the cost down to O(N^3). h must reach index
    // 2(n - 1) + shift.
    const int n = static_cast<int>(X.size());
    Rows half = square(n), B = square(n);
    for_each(static_cast<std::size_t>(n), [&](std::size_t row) {
        const int p = static_cast<int>(row);
        for (int j = 0; j < n; ++j) {
            mpz_class& sum = half[p][j];
            for (int i = 0; i <= p; ++i) mpz_addmul(sum.get_mpz_t(), X[p][i].get_mpz_t(), h[i + j + shift].get_mpz_t());
        }
    });
    // Reads half, so the first for_each must have finished all its rows before it returns. Item p
    // writes row p up to the diagonal and column p above it, so no two items touch the same
    // element.
    for_each(static_cast<std::size_t>(n), [&](std::size_t row) {
        const int p = static_cast<int>(row);
        for (int q = 0; q <= p; ++q) {
            mpz_class sum = 0;
            for (int j = 0; j <= q; ++j) mpz_addmul(sum.get_mpz_t(), X[q][j].get_mpz_t(), half[p][j].get_mpz_t());
            B[p][q] = sum;
            if (q != p) B[q][p] = sum;
        }
    });
    return B;
}

}  // namespace brackets::tables
