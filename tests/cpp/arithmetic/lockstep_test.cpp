#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "arithmetic/frac.hpp"
#include "arithmetic/frac_lockstep.hpp"
#include "tests/cpp/support/factor_lists.hpp"

namespace {

using Ints = std::vector<std::int32_t>;
using Doubles = std::vector<double>;

struct Lists {
    Ints num_ints, den_ints;
    Doubles num_doubles, den_doubles;
};

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The value as the arithmetic defines it, written out plainly: numerator blocks as
// long as the denominator, block by block, equal non-zero pairs set to 1, one
// numerator position passed over after each block; then 1.0 times every factor in
// list order, integers first, and the quotient.
double defined_value(Lists f)
{
    const auto n = static_cast<std::int32_t>(f.num_ints.size());
    const auto m = static_cast<std::int32_t>(f.den_ints.size());
    if (n > 0 && m > 0) {
        for (std::int32_t i = 0; i < n;) {
            std::int32_t j = 0;
            while (true) {
                std::int32_t& x = f.num_ints[i + j];
                std::int32_t& y = f.den_ints[j];
                if (x == y && x != 0) x = y = 1;
                if (i + j + 1 == n || j + 1 == m) break;
                ++j;
            }
            i = i + j + 2;
        }
    }
    double u = 1.0, v = 1.0;
    for (const std::int32_t x : f.num_ints) u *= static_cast<double>(x);
    for (const double x : f.num_doubles) u *= x;
    for (const std::int32_t y : f.den_ints) v *= static_cast<double>(y);
    for (const double y : f.den_doubles) v *= y;
    return u / v;
}

Frac frac_of(const Lists& f)
{
    Frac g;
    g.numerator = product_of(f.num_ints, f.num_doubles);
    g.denominator = product_of(f.den_ints, f.den_doubles);
    return g;
}

// Evaluates groups of the given fractions side by side, every group size from 1 to
// the lockstep width and every offset, against the defined value and Frac::eval.
void expect_defined_bits(const std::vector<Lists>& cases, const std::string& what)
{
    for (int width = 1; width <= lockstep_width; ++width) {
        for (std::size_t first = 0; first < cases.size(); ++first) {
            std::vector<Frac> group;
            for (int b = 0; b < width; ++b) group.push_back(frac_of(cases[(first + b) % cases.size()]));
            double values[lockstep_width];
            eval_in_lockstep(group.data(), width, values);
            for (int b = 0; b < width; ++b) {
                const Lists& f = cases[(first + b) % cases.size()];
                const double expected = defined_value(f);
                Frac single = frac_of(f);
                ASSERT_TRUE(same_bits(values[b], expected))
                    << what << ": case " << (first + b) % cases.size() << " in a group of " << width << ": "
                    << values[b] << " vs " << expected;
                ASSERT_TRUE(same_bits(single.eval(), expected)) << what << ": Frac::eval, case " << first + b;
            }
        }
    }
}

Ints run(std::int32_t from, std::int32_t to)
{
    Ints v;
    for (std::int32_t k = from; k <= to; ++k) v.push_back(k);
    return v;
}

Ints join(std::initializer_list<Ints> parts)
{
    Ints v;
    for (const Ints& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

}  // namespace

TEST(Lockstep, HandPickedCancellationsAndSpecialValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Lists> cases = {
        {run(2, 500), run(2, 499), {}, {}},                      // one long common run
        {join({run(2, 500), run(2, 30)}), join({run(2, 499), run(2, 28)}), {}, {}},
        {Ints(100, 10), Ints(98, 10), {}, {}},                   // two blocks, the second against 1s
        {run(2, 60), {2}, {}, {}},                               // denominator of one: 30 blocks
        {join({run(2, 40), Ints(9, 3), run(2, 9)}), {2, 3, 2, 3}, {0.5}, {}},  // many short blocks
        {{2, 3, 5}, {3}, {}, {}},                                // the skipped position
        {{3, 1}, {1, 5}, {}, {}},
        {{0, 4}, {0, 4}, {}, {}},                                // 0/0 stays NaN
        {{7, 0}, {7, 2}, {}, {}},                                // zero above
        {{7, 2}, {7, 0}, {}, {}},                                // zero below: infinity
        {{-1, 2, -3}, {-1, 2, 3}, {-0.0}, {}},                   // signs, negative zero
        {{}, {5, 6}, {2.5}, {}},                                 // empty numerator list
        {{5, 6}, {}, {}, {0.25}},                                // empty denominator list
        {run(2, 170), run(3, 100), {}, {}},                      // overflow to infinity above
        {run(3, 100), run(2, 170), {}, {}},                      // and below: 0
        {join({run(2, 180), {0}}), {2}, {}, {}},                 // infinity times 0
        {{2}, {3}, {inf}, {}},
        {{2}, {3}, {nan}, {1.0}},
        {{2}, {3}, {1e-300, 1e-300}, {}},                        // underflow in the doubles
        {{2}, {3}, {4.9e-324}, {2.0}},                           // a subnormal factor
        {Ints(999, 2), Ints(1000, 2), {}, {}},                   // full lists
        {Ints(1000, 3), {3, 3}, {}, {}},
        {Ints(997, 3), {3, 3}, {}, {}},                          // longest list whose later blocks go four at a time
        {{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()},
         {std::numeric_limits<std::int32_t>::min()}, {}, {}},
    };
    expect_defined_bits(cases, "hand-picked");
}

// Lists drawn from a few values, so that equal pairs are common at matching and at
// shifted positions, of lengths from 0 to beyond the other list's (many blocks),
// with floating factors that include the special values. The large odd factors make
// every product inexact after a few of them, so that striking a pair or not shows
// in the rounded value.
TEST(Lockstep, RandomListsFromAFewValues)
{
    std::mt19937 rng(20261221);
    const std::int32_t values[] = {-1, 0, 1, 2, 3, 97, 65537, 999983, 1000003, 1000003, 999983, 65537};
    const double floats[] = {0.5, 3.0, -1.25, 1e-200, 1e200, 0.0, std::numeric_limits<double>::infinity()};
    const auto pick = [&](std::int32_t bound) { return static_cast<std::int32_t>(rng() % bound); };
    const auto list = [&](std::int32_t length) {
        Ints v;
        for (std::int32_t k = 0; k < length; ++k) v.push_back(values[pick(12)]);
        return v;
    };
    const auto doubles = [&] {
        Doubles v;
        for (std::int32_t k = pick(4); k > 0; --k) v.push_back(floats[pick(7)]);
        return v;
    };
    const std::int32_t lengths[] = {0, 1, 2, 3, 5, 8, 13, 40, 90, 200};
    std::vector<Lists> cases;
    for (int c = 0; c < 400; ++c) {
        cases.push_back({list(lengths[pick(10)]), list(lengths[pick(10)]), doubles(), doubles()});
    }
    expect_defined_bits(cases, "random");
}

// Denominators much shorter than their numerators, so that the cancellation runs
// through many blocks, of three large odd factors: every product rounds, so which
// numerator position a denominator factor strikes shows in the value.
TEST(Lockstep, ManyBlocksOfLargeOddFactors)
{
    std::mt19937 rng(5);
    const std::int32_t values[] = {65537, 999983, 1000003};
    const auto pick = [&](std::int32_t bound) { return static_cast<std::int32_t>(rng() % bound); };
    const auto list = [&](std::int32_t length) {
        Ints v;
        for (std::int32_t k = 0; k < length; ++k) v.push_back(values[pick(3)]);
        return v;
    };
    std::vector<Lists> cases;
    for (int c = 0; c < 300; ++c) cases.push_back({list(10 + pick(60)), list(1 + pick(6)), {}, {}});
    expect_defined_bits(cases, "many blocks");
}
