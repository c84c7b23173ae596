// The binomial transform by skewed passes of R against its closed form.

#include <gtest/gtest.h>

#include <vector>

#include "numeric/binomial_transform.hpp"

namespace {

// Z_t = sum_{k=0}^{t} C(t, k) h^(t-k) y_k, term by term
mpz_class closed_form(const std::vector<mpz_class>& y, const mpz_class& h, int t)
{
    mpz_class Z, binomial, power;
    for (int k = 0; k <= t; ++k) {
        mpz_bin_uiui(binomial.get_mpz_t(), static_cast<unsigned long>(t), static_cast<unsigned long>(k));
        mpz_pow_ui(power.get_mpz_t(), h.get_mpz_t(), static_cast<unsigned long>(t - k));
        Z += binomial * power * y[k];
    }
    return Z;
}

struct TransformCase {
    int K, levels;
};

class BinomialTransform : public ::testing::TestWithParam<TransformCase> {};

// K below, at and past the number of levels per pass, and passes of one level (plain
// steps of R) and of more levels than there are steps; h of either sign, large or small
TEST_P(BinomialTransform, EveryZEqualsItsClosedFormInOrder)
{
    const auto [K, levels] = GetParam();
    gmp_randclass random(gmp_randinit_default);
    random.seed(static_cast<unsigned long>(1000 * K + levels));
    for (const mpz_class& h : {mpz_class(-7), mpz_class("123456789012345678901234567")}) {
        std::vector<mpz_class> y(static_cast<std::size_t>(K) + 1);
        for (auto& v : y) v = random.get_z_bits(200) - (mpz_class(1) << 199);
        const std::vector<mpz_class> input = y;
        std::vector<int> order;
        mpz_class scratch;
        exact::binomial_transform(
            y, h, scratch,
            [&](int t, const mpz_class& Z_t) {
                order.push_back(t);
                EXPECT_EQ(Z_t, closed_form(input, h, t)) << "K = " << K << ", levels = " << levels << ", t = " << t;
            },
            [] {}, levels);
        ASSERT_EQ(order.size(), input.size());
        for (int t = 0; t <= K; ++t) EXPECT_EQ(order[t], t);
    }
}

INSTANTIATE_TEST_SUITE_P(Passes, BinomialTransform,
                         ::testing::Values(TransformCase{0, 16}, TransformCase{1, 16}, TransformCase{15, 16},
                                           TransformCase{16, 16}, TransformCase{17, 16}, TransformCase{40, 16},
                                           TransformCase{40, 1}, TransformCase{40, 7}, TransformCase{12, 100}));

}  // namespace
