/*
 * Pins down how Product, Fac and Frac store their factors and what they evaluate to, along with
 * object ids, list capacity, the min/max helpers and the rounding of the compiled code. Values are
 * compared exactly, without a tolerance, because the order of the factors decides how a product
 * rounds. The larger tests loop over a table of named cases and check both the factor lists and
 * the value. Frac::eval rewrites the integer lists of the fraction it is called on, so it matters
 * which object was evaluated before its lists are read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "arithmetic/frac.hpp"
#include "arithmetic/min_max.hpp"
#include "arithmetic/object_id.hpp"
#include "arithmetic/product.hpp"
#include "arithmetic/product_operators.hpp"
#include "tests/cpp/support/factor_lists.hpp"

using Ints = std::vector<std::int32_t>;
using Doubles = std::vector<double>;

namespace {

// An expression with the integer and floating-point lists it must hold, in order, and its value;
// the name labels a failure.
struct ListsCase {
    const char* name;
    Product product;
    Ints ints;
    Doubles doubles;
    double value;
};

}  // namespace

TEST(Product, ConstructorsAndOperatorsPlaceFactorsInOrder)
{
    // An int argument goes to the integer list, a double to the floating-point list.
    Product p2(2), q35(3.5), p57 = product_of({5, 7});
    Product p23h = product_of({2, 3}, {0.5});
    Product self = p23h;
    // Source and destination are one object here, so the append must stop after the original
    // factors and not follow the growing list.
    self *= self;
    Product p = Product(2);
    p *= product_of({3}, {1.5});
    // A factorial's list starts at 2, so 0!, 1! and negative arguments leave it empty and evaluate
    // to 1. A zero exponent stores an explicit 1, while a negative one stores the finished power
    // as a single double: 2^-2 becomes 0.25.
    const ListsCase cases[] = {
        {"Fac(0)", Product(Fac(0)), {}, {}, 1.0},
        {"Fac(1)", Product(Fac(1)), {}, {}, 1.0},
        {"Fac(5)", Product(Fac(5)), {2, 3, 4, 5}, {}, 120.0},
        {"Fac(-3)", Product(Fac(-3)), {}, {}, 1.0},
        {"ipow(2,3)", ipow(2, 3), {2, 2, 2}, {}, 8.0},
        {"ipow(5,0)", ipow(5, 0), {1}, {}, 1.0},
        {"ipow(0,0)", ipow(0, 0), {1}, {}, 1.0},
        {"ipow(-1,4)", ipow(-1, 4), {1}, {}, 1.0},
        {"ipow(-1,3)", ipow(-1, 3), {-1}, {}, -1.0},
        {"ipow(2,-2)", ipow(2, -2), {}, {0.25}, 0.25},
        {"ipow(-1,-3)", ipow(-1, -3), {}, {-1.0}, -1.0},
        {"ipow(1,5)", ipow(1, 5), {1, 1, 1, 1, 1}, {}, 1.0},
        {"Product(2.5)", Product(2.5), {}, {2.5}, 2.5},
        {"Product(0)", Product(0), {0}, {}, 0.0},
        {"p*q", p2 * q35, {2}, {3.5}, 7.0},
        {"p*=q", p, {2, 3}, {1.5}, 9.0},
        {"p*=p", self, {2, 3, 2, 3}, {0.5, 0.5}, 9.0},
        {"2*p", 2 * p57, {5, 7, 2}, {}, 70.0},
        {"0.5*p", 0.5 * p57, {5, 7}, {0.5}, 17.5},
        {"Fac(0)*Fac(3)", Fac(0) * Fac(3), {2, 3}, {}, 6.0},
        {"Fac(3)*Fac(1)", Fac(3) * Fac(1), {2, 3}, {}, 6.0},
        {"Fac(4)*Fac(2)", Fac(4) * Fac(2), {2, 3, 4, 2}, {}, 48.0},
        {"Fac(1)*Fac(-2)", Fac(1) * Fac(-2), {}, {}, 1.0},
        {"Fac(3)*0.5", Fac(3) * 0.5, {2, 3}, {0.5}, 3.0},
        {"0.5*Fac(3)", 0.5 * Fac(3), {2, 3}, {0.5}, 3.0},
    };
    for (const ListsCase& c : cases) {
        EXPECT_EQ(ints_of(c.product), c.ints) << c.name;
        EXPECT_EQ(doubles_of(c.product), c.doubles) << c.name;
        EXPECT_EQ(c.product.eval(), c.value) << c.name;
    }
    // The operators that built the table must have left their operands alone.
    EXPECT_EQ(ints_of(p2), Ints{2});
    EXPECT_EQ(doubles_of(q35), Doubles{3.5});
    EXPECT_EQ(ints_of(p57), (Ints{5, 7}));
}

TEST(Product, FacTimesFacHoldsBothRuns)
{
    const Product p = Fac(500) * Fac(30);
    // 500! gives 499 factors at indices 0 to 498, and 30! another 29 at 499 to 527. A wrong count
    // ends the test here, before the fixed indices below are used.
    ASSERT_EQ(p.int_count, 528);
    EXPECT_EQ(p.int_factors[0], 2);
    EXPECT_EQ(p.int_factors[498], 500);
    EXPECT_EQ(p.int_factors[499], 2);
    EXPECT_EQ(p.int_factors[527], 30);
}

TEST(Product, InPlaceOperatorReturnsAnIndependentCopy)
{
    Product p(2);
    Product copy = (p *= 4);
    EXPECT_EQ(ints_of(p), (Ints{2, 4}));
    EXPECT_EQ(ints_of(copy), (Ints{2, 4}));
    // This factor must reach copy alone; if the two shared their lists, p would show the 9 as
    // well.
    copy *= 9;
    EXPECT_EQ(ints_of(p), (Ints{2, 4}));
}

TEST(Product, EvaluatesIntegersFirstInListOrder)
{
    EXPECT_EQ(product_of({2, 3}, {3.5}).eval(), ((1.0 * 2) * 3) * 3.5);
    // 1e308 * 10 overflows before the 0.1 could bring it back.
    EXPECT_EQ(product_of({10}, {1e308, 0.1}).eval(), std::numeric_limits<double>::infinity());
    // A zero does not cut the product short: 0 times infinity is NaN.
    EXPECT_TRUE(std::isnan(product_of({0}, {std::numeric_limits<double>::infinity()}).eval()));
}

TEST(Product, CopyDrawsAFreshIdAndAssignmentCopiesIt)
{
    const std::int32_t before = next_object_id;
    const Product a(7);
    EXPECT_EQ(a.id, before);
    EXPECT_EQ(next_object_id, before + 1);
    const Product b(a);
    EXPECT_EQ(b.id, before + 1);
    EXPECT_EQ(ints_of(b), ints_of(a));
    EXPECT_EQ(next_object_id, before + 2);
    // This constructor draws the third id, which the assignment then overwrites with that of a.
    // Assignment draws none itself, hence before + 3 below.
    Product c(1.0);
    c = a;
    EXPECT_EQ(c.id, a.id);
    EXPECT_EQ(next_object_id, before + 3);
}

TEST(ObjectId, WrapsInsteadOfOverflowing)
{
    // The counter is global, so its value is put back at the end for whatever draws from it next.
    const std::int32_t saved = next_object_id;
    next_object_id = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(draw_object_id(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(draw_object_id(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(next_object_id, std::numeric_limits<std::int32_t>::min() + 1);
    next_object_id = saved;
}

TEST(Fac, EvaluatesExactlyUpTo20AndRefusesBeyond)
{
    EXPECT_EQ(Fac(0).eval(), 1);
    EXPECT_EQ(Fac(1).eval(), 1);
    EXPECT_EQ(Fac(-3).eval(), 1);
    EXPECT_EQ(Fac(5).eval(), 120);
    EXPECT_EQ(Fac(20).eval(), 2432902008176640000);
    // 21! is about 5.1e19, past the signed 64-bit maximum of about 9.2e18.
    EXPECT_THROW(Fac(21).eval(), std::overflow_error);
    EXPECT_THROW(Fac(std::numeric_limits<std::int32_t>::max()).eval(), std::overflow_error);
}

TEST(Capacity, RefusesBeforeWritingPastTheLists)
{
    // A list holds 1000 factors. The factor 1 is not stored, so 1001! fills it exactly and 1002!
    // is one too many.
    EXPECT_EQ(Product(Fac(1001)).int_count, 1000);
    EXPECT_EQ(ipow(2, 1000).int_count, 1000);
    EXPECT_THROW(Product(Fac(1002)), std::overflow_error);
    EXPECT_THROW(ipow(2, 1001), std::overflow_error);
    EXPECT_THROW(ipow(3, std::numeric_limits<std::int32_t>::max()), std::overflow_error);
    EXPECT_THROW(Fac(600) * Fac(600), std::overflow_error);

    Product full = ipow(2, 1000);
    EXPECT_THROW(full *= 3, std::overflow_error);
    EXPECT_THROW(full *= full, std::overflow_error);
    // Both refusals left the list as it was, with no part of the new factors appended.
    EXPECT_EQ(full.int_count, 1000);
    Product doubles;
    for (int k = 0; k < factor_capacity; ++k) doubles.append_double(1.0);
    EXPECT_THROW(doubles *= 2.0, std::overflow_error);
    EXPECT_EQ(doubles.double_count, 1000);

    // Dividing by g would add 7, 7 to the numerator, which has room, and 5 to the denominator,
    // which is full. The room in both must be known before either changes, or the numerator would
    // be left as {2, 7, 7}.
    Frac f(product_of({2}), ipow(3, 1000));
    const Frac g(product_of({5}), product_of({7, 7}));
    EXPECT_THROW(f /= g, std::overflow_error);
    EXPECT_EQ(ints_of(f.numerator), Ints{2});
    EXPECT_EQ(f.denominator.int_count, 1000);
}

TEST(MinMax, FollowTheirComparisons)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(int_min(3, -2), -2);
    EXPECT_EQ(int_max(3, -2), 3);
    EXPECT_EQ(int_equal(4, 4), 1);
    EXPECT_EQ(int_equal(4, 5), 0);
    EXPECT_EQ(double_min(1.0, 2.0), 1.0);
    EXPECT_EQ(double_max(1.0, 2.0), 2.0);
    // Comparisons with NaN are false, and the second argument is then the result: 2.0 here, NaN on
    // the next line.
    EXPECT_EQ(double_min(nan, 2.0), 2.0);
    EXPECT_TRUE(std::isnan(double_max(2.0, nan)));
}

namespace {

// A fraction, its value, and its integer lists as eval leaves them, each struck pair replaced by
// 1s.
struct CancellationCase {
    const char* name;
    Frac frac;
    double value;
    Ints numerator_after;
    Ints denominator_after;
};

// Both ends are included; the list is empty when to is below from.
Ints range(std::int32_t from, std::int32_t to)
{
    Ints r;
    for (std::int32_t k = from; k <= to; ++k) r.push_back(k);
    return r;
}

Ints ones(int n) { return Ints(static_cast<std::size_t>(n), 1); }

Ints concat(Ints a, const Ints& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(Frac, CancelsEqualFactorsAtMatchingPositionsOnly)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Equal factors are struck only where their positions meet. In 4!/2^3 the lists {2, 3, 4} and
    // {2, 2, 2} meet in the first place alone, leaving 12/4 = 3. In [2,3,5]/[3] the 3 is compared
    // with 2 and then with 5, since one numerator position is passed over after each run through
    // the denominator, so the equal 3 survives and 30/3 is divided out.
    const CancellationCase cases[] = {
        {"500!/499!", Product(Fac(500)) / Product(Fac(499)), 500.0, concat(ones(498), {500}), ones(498)},
        {"4!/2^3", Product(Fac(4)) / ipow(2, 3), 3.0, {1, 3, 4}, {1, 2, 2}},
        {"10^100/10^98", ipow(10, 100) / ipow(10, 98), 100.0, concat(ones(98), {10, 10}), ones(98)},
        {"500!30!/(499!28!)", (Fac(500) * Fac(30)) / (Fac(499) * Fac(28)), 434999.99999999994,
         concat(concat(ones(498), {500}), range(2, 30)), concat(ones(498), range(2, 28))},
        {"[2,3,5]/[3]", product_of({2, 3, 5}) / product_of({3}), 10.0, {2, 3, 5}, {3}},
        {"[3,1]/[1,5]", Frac(Product(3)) * Frac(Product(1), Product(5)), 0.6, {3, 1}, {1, 5}},
        {"0.5/0.5", product_of({}, {0.5}) / product_of({}, {0.5}), 1.0, {}, {}},
        {"2/0.5", Product(2) / Product(0.5), 4.0, {2}, {}},
        {"Frac(6)", Frac(Product(6)), 6.0, {6}, {1}},
        {"1/0", product_of({1}) / product_of({0}), inf, {1}, {0}},
        {"-1/0", product_of({-1}) / product_of({0}), -inf, {-1}, {0}},
    };
    for (const CancellationCase& c : cases) {
        // The table is const and eval changes the lists, so each case is evaluated on a copy.
        Frac f = c.frac;
        EXPECT_EQ(f.eval(), c.value) << c.name;
        EXPECT_EQ(ints_of(f.numerator), c.numerator_after) << c.name;
        EXPECT_EQ(ints_of(f.denominator), c.denominator_after) << c.name;
        // The lists now hold 1s for the struck pairs, and going through them again must not change
        // the value.
        EXPECT_EQ(f.eval(), c.value) << c.name << " (second evaluation)";
    }
}

TEST(Frac, ZeroAboveAndBelowStaysNaN)
{
    Frac f = product_of({0}) / product_of({0});
    EXPECT_TRUE(std::isnan(f.eval()));
    EXPECT_EQ(ints_of(f.numerator), Ints{0});
    // The 2s are struck but the zeros stay: turning 0/0 into 1/1 would give 1 instead of NaN.
    Frac g = product_of({2, 0}) / product_of({2, 0});
    EXPECT_TRUE(std::isnan(g.eval()));
    EXPECT_EQ(ints_of(g.numerator), (Ints{1, 0}));
}

TEST(Frac, EvaluationOrderDecidesTheLastBit)
{
    // The exact quotient is 500 * 30 * 29 = 435000. The products run past 2^53 and are rounded on
    // the way, so the result misses it slightly.
    Frac f = (Fac(500) * Fac(30)) / (Fac(499) * Fac(28));
    EXPECT_EQ(f.eval(), 434999.99999999994);
    // The same surviving factors multiplied in reverse order land elsewhere.
    auto reversed = [](const Product& p) {
        double v = 1.0;
        for (int k = p.double_count - 1; k >= 0; --k) v *= p.double_factors[k];
        for (int k = p.int_count - 1; k >= 0; --k) v *= p.int_factors[k];
        return v;
    };
    // This relies on the lists as eval left them: with the 498 common factors still in place, both
    // products would overflow to infinity.
    EXPECT_EQ(reversed(f.numerator) / reversed(f.denominator), 435000.0000000002);
}

TEST(Frac, OperatorsJoinListsInOrder)
{
    const Frac f = product_of({2}) / product_of({3});
    const Frac g = product_of({5}) / product_of({7});
    const Frac fg = f * g;
    EXPECT_EQ(ints_of(fg.numerator), (Ints{2, 5}));
    EXPECT_EQ(ints_of(fg.denominator), (Ints{3, 7}));

    Frac h = f;
    // Division crosses the lists over: the 7 below in g joins the numerator, the 5 above joins the
    // denominator.
    const Frac returned = (h /= g);
    EXPECT_EQ(ints_of(h.numerator), (Ints{2, 7}));
    EXPECT_EQ(ints_of(h.denominator), (Ints{3, 5}));
    EXPECT_EQ(ints_of(returned.numerator), (Ints{2, 7}));

    Frac k = f;
    k /= product_of({4}, {0.5});
    EXPECT_EQ(ints_of(k.denominator), (Ints{3, 4}));
    EXPECT_EQ(doubles_of(k.denominator), Doubles{0.5});

    const Frac fp = f * product_of({11}, {1.5});
    // The fraction's own factors come first even with the product on the left, so both forms round
    // alike.
    const Frac pf = product_of({11}, {1.5}) * f;
    EXPECT_EQ(ints_of(fp.numerator), (Ints{2, 11}));
    EXPECT_EQ(ints_of(pf.numerator), (Ints{2, 11}));
    EXPECT_EQ(doubles_of(pf.numerator), Doubles{1.5});

    EXPECT_EQ(ints_of((f * 9).numerator), (Ints{2, 9}));
    EXPECT_EQ(doubles_of((f * 2.5).numerator), Doubles{2.5});
    EXPECT_EQ(ints_of((2.25 / Product(2)).denominator), Ints{2});
    EXPECT_EQ(doubles_of((2.25 / Product(2)).numerator), Doubles{2.25});
    EXPECT_EQ(doubles_of((Product(2) / 4.0).denominator), Doubles{4.0});
}

TEST(Frac, SumsEvaluateInPlaceOrOnACopy)
{
    Frac f = Product(Fac(4)) / ipow(2, 3);
    // Both operands are one object, so whichever is evaluated second may find its lists already
    // struck and must still give 3.
    EXPECT_EQ(f + f, 6.0);

    Frac built = Product(Fac(4)) / ipow(2, 3);
    double x = 4.0;
    // The sum must leave the lists of built untouched; evaluated directly, they would start with 1
    // instead of 2.
    EXPECT_EQ(x += built, 7.0);
    EXPECT_EQ(x, 7.0);
    EXPECT_EQ(ints_of(built.numerator), (Ints{2, 3, 4}));
    EXPECT_EQ(ints_of(built.denominator), (Ints{2, 2, 2}));
}

TEST(FloatingPoint, MultiplyAndAddRoundSeparately)
{
    // (1 + 2^-30)(1 - 2^-30) = 1 - 2^-60 rounds to 1, so a*b - 1 is 0 when the
    // product is rounded first and -2^-60 when fused into a multiply-add.
    volatile double a = 1.0 + std::ldexp(1.0, -30);
    volatile double b = 1.0 - std::ldexp(1.0, -30);
    volatile double c = -1.0;
    // The volatile reads keep the compiler from working out the result in advance, so the test
    // sees the instructions it really generates for x * y + z.
    const double x = a, y = b, z = c;
    EXPECT_EQ(x * y + z, 0.0);
}
