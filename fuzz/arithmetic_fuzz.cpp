// Coverage-guided fuzz target of the factor-list arithmetic (libFuzzer).
//
// Each input is read as a sequence of operations on three Products and two Fracs:
// every constructor, every operator of product_operators.hpp and frac.hpp, ipow and
// every evaluation. Beside each record the target keeps a plain model of its two
// lists (std::vector), updated by a direct statement of what the operation appends.
// After every operation each record must hold exactly its model's lists; every
// evaluation must equal, bit for bit, the model's lists multiplied out in the same
// order; and the cancellation walk must strike exactly the pairs that the direct
// statement below names. An operation whose result would not fit must throw
// std::overflow_error and leave every record as it was. Any mismatch aborts.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "arithmetic/fac.hpp"
#include "arithmetic/frac.hpp"
#include "arithmetic/product.hpp"
#include "arithmetic/product_operators.hpp"

namespace {

[[noreturn]] void fail(const char* what, int line)
{
    std::fprintf(stderr, "arithmetic_fuzz: check failed at line %d: %s\n", line, what);
    std::abort();
}

#define CHECK(condition)                                 \
    do {                                                 \
        if (!(condition)) fail(#condition, __LINE__);    \
    } while (false)

using i32 = std::int32_t;
using i64 = std::int64_t;

// The plain model of one Product: its two lists, in order.
struct Lists {
    std::vector<i32> ints;
    std::vector<double> doubles;
};

struct FracLists {
    Lists num;
    Lists den;
};

// NaN-aware and sign-of-zero-aware equality: the same bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_lists(const Product& p, const Lists& model)
{
    CHECK(p.int_count == static_cast<i64>(model.ints.size()));
    CHECK(p.double_count == static_cast<i64>(model.doubles.size()));
    for (std::size_t k = 0; k < model.ints.size(); ++k) CHECK(p.int_factors[k] == model.ints[k]);
    for (std::size_t k = 0; k < model.doubles.size(); ++k) CHECK(same_bits(p.double_factors[k], model.doubles[k]));
}

void expect_lists(const Frac& f, const FracLists& model)
{
    expect_lists(f.numerator, model.num);
    expect_lists(f.denominator, model.den);
}

bool fits(i64 ints, i64 doubles) { return ints <= factor_capacity && doubles <= factor_capacity; }
bool fits(const Lists& l) { return fits(static_cast<i64>(l.ints.size()), static_cast<i64>(l.doubles.size())); }

Lists joined(const Lists& a, const Lists& b)
{
    Lists r = a;
    r.ints.insert(r.ints.end(), b.ints.begin(), b.ints.end());
    r.doubles.insert(r.doubles.end(), b.doubles.begin(), b.doubles.end());
    return r;
}

Lists with_int(Lists l, i32 i)
{
    l.ints.push_back(i);
    return l;
}

Lists with_double(Lists l, double d)
{
    l.doubles.push_back(d);
    return l;
}

// Entries of n!: 2, 3, ..., n.
i64 factorial_length(i64 n) { return n >= 2 ? n - 1 : 0; }

Lists factorial_lists(i64 n)
{
    Lists l;
    for (i64 k = 2; k <= n; ++k) l.ints.push_back(static_cast<i32>(k));
    return l;
}

// ipow's rules, in their order: power 0, negative power, base -1, otherwise.
i64 power_int_length(i32 base, i32 power)
{
    if (power == 0) return 1;
    if (power < 0) return 0;
    if (base == -1) return 1;
    return power;
}

Lists power_lists(i32 base, i32 power)
{
    Lists l;
    if (power == 0) {
        l.ints.push_back(1);
    } else if (power < 0) {
        l.doubles.push_back(std::pow(static_cast<double>(base), static_cast<double>(power)));
    } else if (base == -1) {
        l.ints.push_back(power % 2 == 0 ? 1 : -1);
    } else {
        l.ints.assign(static_cast<std::size_t>(power), base);
    }
    return l;
}

// 1.0 times each integer factor, then each floating factor, in list order.
double multiplied_out(const Lists& l)
{
    double v = 1.0;
    for (const i32 i : l.ints) v *= static_cast<double>(i);
    for (const double d : l.doubles) v *= d;
    return v;
}

// Which positions the cancellation compares, stated directly: with m denominator
// integers, numerator position k lies in block k / (m + 1) at offset k % (m + 1);
// offset m is the position passed over after a block, every other offset is
// compared with denominator position offset. Positions are taken in ascending
// order, so a denominator factor struck in one block reads 1 in the next. Only
// equal non-zero pairs are struck; floating factors are never compared.
void cancel_model(FracLists& f)
{
    const std::size_t n = f.num.ints.size();
    const std::size_t m = f.den.ints.size();
    if (n == 0 || m == 0) return;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t offset = k % (m + 1);
        if (offset == m) continue;
        i32& a = f.num.ints[k];
        i32& b = f.den.ints[offset];
        if (a == b && a != 0) a = b = 1;
    }
}

double eval_model(FracLists& f)
{
    cancel_model(f);
    return multiplied_out(f.num) / multiplied_out(f.den);
}

template <typename Operation>
void expect_refusal(Operation operation)
{
    try {
        operation();
    } catch (const std::overflow_error&) {
        return;
    }
    fail("an operation beyond the list capacity was not refused", __LINE__);
}

// Values that reach the interesting cases often: small numbers (equal factors,
// cancellations), the edges of the types, and anything at all.
i32 any_factor(FuzzedDataProvider& in)
{
    static constexpr i32 edges[] = {0, 1, -1, 2, std::numeric_limits<i32>::min(), std::numeric_limits<i32>::max(),
                                    std::numeric_limits<i32>::min() + 1};
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: return in.ConsumeIntegralInRange<i32>(-3, 12);
    case 1: return in.PickValueInArray(edges);
    default: return in.ConsumeIntegral<i32>();
    }
}

double any_double(FuzzedDataProvider& in)
{
    static constexpr double edges[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 3.5,
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN(),
                                       -std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::min(),
                                       std::numeric_limits<double>::denorm_min(),
                                       std::numeric_limits<double>::max(),
                                       -std::numeric_limits<double>::max()};
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: return static_cast<double>(in.ConsumeIntegralInRange(-8, 8)) * 0.5;
    case 1: return in.PickValueInArray(edges);
    default: {
        const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    }
}

// A factorial argument or a power: small, around the list capacity, or anything.
i32 any_count(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeIntegralInRange<i32>(-3, 40);
    case 1: return in.ConsumeIntegralInRange<i32>(factor_capacity - 10, factor_capacity + 10);
    case 2: return in.ConsumeIntegralInRange<i32>(0, 5);
    default: return in.ConsumeIntegral<i32>();
    }
}

constexpr int product_slots = 3;
constexpr int frac_slots = 2;

// The records under test and their models. Held once for the process (a Frac is
// two 12 kB Products) and emptied at the start of every input.
struct State {
    Product p[product_slots];
    Lists p_model[product_slots];
    Frac f[frac_slots];
    FracLists f_model[frac_slots];

    void reset()
    {
        for (int k = 0; k < product_slots; ++k) {
            p[k].clear();
            p_model[k] = Lists{};
        }
        for (int k = 0; k < frac_slots; ++k) {
            f[k].numerator.clear();
            f[k].denominator.clear();
            f_model[k] = FracLists{};
        }
    }

    void expect_all() const
    {
        for (int k = 0; k < product_slots; ++k) expect_lists(p[k], p_model[k]);
        for (int k = 0; k < frac_slots; ++k) expect_lists(f[k], f_model[k]);
    }
};

// Stores a new Product into slot a, or expects the refusal of building it.
template <typename Build>
void product_into(State& s, int a, const Lists& expected, Build build)
{
    if (fits(expected)) {
        const Product result = build();
        expect_lists(result, expected);
        s.p[a] = result;
        s.p_model[a] = expected;
    } else {
        expect_refusal([&] { s.p[a] = build(); });
    }
}

template <typename Build>
void frac_into(State& s, int a, const FracLists& expected, Build build)
{
    if (fits(expected.num) && fits(expected.den)) {
        const Frac result = build();
        expect_lists(result, expected);
        s.f[a] = result;
        s.f_model[a] = expected;
    } else {
        expect_refusal([&] { s.f[a] = build(); });
    }
}

// An in-place operator returns a copy of its left operand: equal to it, and
// independent of it (changing the copy leaves the operand alone).
void expect_returned_copy(Product returned, const Product& operand, const Lists& model)
{
    expect_lists(returned, model);
    if (returned.int_count < factor_capacity) {
        returned.append_int(7);
        expect_lists(operand, model);
    }
}

enum class Op : int {
    product_from_int,
    product_from_double,
    product_from_fac,
    product_empty,
    product_copy,
    ipow_power,
    times_assign_int,
    times_assign_double,
    times_assign_product,
    product_times_product,
    int_times_product,
    double_times_product,
    fac_times_fac,
    fac_times_double,
    double_times_fac,
    product_eval,
    fac_eval,
    frac_from_two,
    frac_from_one,
    frac_empty,
    frac_copy,
    product_over_product,
    double_over_product,
    product_over_double,
    frac_times_frac,
    frac_times_product,
    product_times_frac,
    frac_times_int,
    frac_times_double,
    divide_assign_frac,
    divide_assign_product,
    frac_eval,
    frac_plus_frac,
    add_assign_frac,
    count
};

void run_one(State& s, FuzzedDataProvider& in)
{
    const auto op = static_cast<Op>(in.ConsumeIntegralInRange(0, static_cast<int>(Op::count) - 1));
    const int a = in.ConsumeIntegralInRange(0, product_slots - 1);
    const int b = in.ConsumeIntegralInRange(0, product_slots - 1);
    const int c = in.ConsumeIntegralInRange(0, product_slots - 1);
    const int fa = in.ConsumeIntegralInRange(0, frac_slots - 1);
    const int fb = in.ConsumeIntegralInRange(0, frac_slots - 1);
    Product* const p = s.p;
    Lists* const pm = s.p_model;
    Frac* const f = s.f;
    FracLists* const fm = s.f_model;

    switch (op) {
    case Op::product_from_int: {
        const i32 i = any_factor(in);
        product_into(s, a, with_int({}, i), [&] { return Product(i); });
        break;
    }
    case Op::product_from_double: {
        const double d = any_double(in);
        product_into(s, a, with_double({}, d), [&] { return Product(d); });
        break;
    }
    case Op::product_from_fac: {
        const i32 n = any_count(in);
        if (factorial_length(n) <= factor_capacity) {
            product_into(s, a, factorial_lists(n), [&] { return Product(Fac(n)); });
        } else {
            expect_refusal([&] { p[a] = Product(Fac(n)); });
        }
        break;
    }
    case Op::product_empty:
        product_into(s, a, Lists{}, [] { return Product(); });
        break;
    case Op::product_copy:
        product_into(s, a, pm[b], [&] { return Product(p[b]); });
        break;
    case Op::ipow_power: {
        const i32 base = any_factor(in);
        const i32 count = any_count(in);
        const bool negative = in.ConsumeBool() && count != std::numeric_limits<i32>::min();
        const i32 power = negative ? -count : count;
        if (power_int_length(base, power) <= factor_capacity) {
            product_into(s, a, power_lists(base, power), [&] { return ipow(base, power); });
        } else {
            expect_refusal([&] { p[a] = ipow(base, power); });
        }
        break;
    }
    case Op::times_assign_int: {
        const i32 i = any_factor(in);
        const Lists expected = with_int(pm[a], i);
        if (fits(expected)) {
            const Product returned = (p[a] *= i);
            pm[a] = expected;
            expect_returned_copy(returned, p[a], pm[a]);
        } else {
            expect_refusal([&] { p[a] *= i; });
        }
        break;
    }
    case Op::times_assign_double: {
        const double d = any_double(in);
        const Lists expected = with_double(pm[a], d);
        if (fits(expected)) {
            const Product returned = (p[a] *= d);
            pm[a] = expected;
            expect_returned_copy(returned, p[a], pm[a]);
        } else {
            expect_refusal([&] { p[a] *= d; });
        }
        break;
    }
    case Op::times_assign_product: {  // b may be a: p *= p doubles both lists
        const Lists expected = joined(pm[a], pm[b]);
        if (fits(expected)) {
            const Product returned = (p[a] *= p[b]);
            pm[a] = expected;
            expect_returned_copy(returned, p[a], pm[a]);
        } else {
            expect_refusal([&] { p[a] *= p[b]; });
        }
        break;
    }
    case Op::product_times_product:
        product_into(s, a, joined(pm[b], pm[c]), [&] { return p[b] * p[c]; });
        break;
    case Op::int_times_product: {  // the scalar goes to the end of its list
        const i32 i = any_factor(in);
        product_into(s, a, with_int(pm[b], i), [&] { return i * p[b]; });
        break;
    }
    case Op::double_times_product: {
        const double d = any_double(in);
        product_into(s, a, with_double(pm[b], d), [&] { return d * p[b]; });
        break;
    }
    case Op::fac_times_fac: {
        const i32 n1 = any_count(in);
        const i32 n2 = any_count(in);
        if (factorial_length(n1) + factorial_length(n2) <= factor_capacity) {
            product_into(s, a, joined(factorial_lists(n1), factorial_lists(n2)), [&] { return Fac(n1) * Fac(n2); });
        } else {
            expect_refusal([&] { p[a] = Fac(n1) * Fac(n2); });
        }
        break;
    }
    case Op::fac_times_double:
    case Op::double_times_fac: {
        const i32 n = any_count(in);
        const double d = any_double(in);
        const bool fac_first = op == Op::fac_times_double;
        if (factorial_length(n) <= factor_capacity) {
            product_into(s, a, with_double(factorial_lists(n), d),
                         [&] { return fac_first ? Fac(n) * d : d * Fac(n); });
        } else {
            expect_refusal([&] { p[a] = fac_first ? Fac(n) * d : d * Fac(n); });
        }
        break;
    }
    case Op::product_eval:
        CHECK(same_bits(p[a].eval(), multiplied_out(pm[a])));
        break;
    case Op::fac_eval: {
        const i32 n = any_count(in);
        if (n > 20) {
            expect_refusal([&] { static_cast<void>(Fac(n).eval()); });
        } else {
            i64 expected = 1;
            for (i32 k = 2; k <= n; ++k) expected *= k;
            CHECK(Fac(n).eval() == expected);
        }
        break;
    }
    case Op::frac_from_two:
        frac_into(s, fa, FracLists{pm[b], pm[c]}, [&] { return Frac(p[b], p[c]); });
        break;
    case Op::frac_from_one:
        frac_into(s, fa, FracLists{pm[b], with_int({}, 1)}, [&] { return Frac(p[b]); });
        break;
    case Op::frac_empty:
        frac_into(s, fa, FracLists{}, [] { return Frac(); });
        break;
    case Op::frac_copy:
        frac_into(s, fa, fm[fb], [&] { return Frac(f[fb]); });
        break;
    case Op::product_over_product:
        frac_into(s, fa, FracLists{pm[b], pm[c]}, [&] { return p[b] / p[c]; });
        break;
    case Op::double_over_product: {
        const double d = any_double(in);
        frac_into(s, fa, FracLists{with_double({}, d), pm[b]}, [&] { return d / p[b]; });
        break;
    }
    case Op::product_over_double: {
        const double d = any_double(in);
        frac_into(s, fa, FracLists{pm[b], with_double({}, d)}, [&] { return p[b] / d; });
        break;
    }
    case Op::frac_times_frac:  // fb may be fa
        frac_into(s, fa, FracLists{joined(fm[fa].num, fm[fb].num), joined(fm[fa].den, fm[fb].den)},
                  [&] { return f[fa] * f[fb]; });
        break;
    case Op::frac_times_product:
        frac_into(s, fa, FracLists{joined(fm[fb].num, pm[b]), fm[fb].den}, [&] { return f[fb] * p[b]; });
        break;
    case Op::product_times_frac:  // p joins the numerator after f's factors
        frac_into(s, fa, FracLists{joined(fm[fb].num, pm[b]), fm[fb].den}, [&] { return p[b] * f[fb]; });
        break;
    case Op::frac_times_int: {
        const i32 i = any_factor(in);
        frac_into(s, fa, FracLists{with_int(fm[fb].num, i), fm[fb].den}, [&] { return f[fb] * i; });
        break;
    }
    case Op::frac_times_double: {
        const double d = any_double(in);
        frac_into(s, fa, FracLists{with_double(fm[fb].num, d), fm[fb].den}, [&] { return f[fb] * d; });
        break;
    }
    case Op::divide_assign_frac: {  // fb may be fa: both sides read before either changes
        const FracLists expected{joined(fm[fa].num, fm[fb].den), joined(fm[fa].den, fm[fb].num)};
        if (fits(expected.num) && fits(expected.den)) {
            const Frac returned = (f[fa] /= f[fb]);
            fm[fa] = expected;
            expect_lists(returned, fm[fa]);
        } else {
            expect_refusal([&] { f[fa] /= f[fb]; });
        }
        break;
    }
    case Op::divide_assign_product: {
        const FracLists expected{fm[fa].num, joined(fm[fa].den, pm[b])};
        if (fits(expected.den)) {
            const Frac returned = (f[fa] /= p[b]);
            fm[fa] = expected;
            expect_lists(returned, fm[fa]);
        } else {
            expect_refusal([&] { f[fa] /= p[b]; });
        }
        break;
    }
    case Op::frac_eval: {
        const double value = f[fa].eval();
        CHECK(same_bits(value, eval_model(fm[fa])));
        break;
    }
    case Op::frac_plus_frac: {  // fb may be fa: evaluated twice, f first
        const double value = f[fa] + f[fb];
        const double first = eval_model(fm[fa]);
        const double second = eval_model(fm[fb]);
        CHECK(same_bits(value, first + second));
        break;
    }
    case Op::add_assign_frac: {  // a copy is evaluated: the Frac keeps its built state
        const double x0 = any_double(in);
        double x = x0;
        const double returned = (x += f[fa]);
        FracLists copy = fm[fa];
        const double expected = x0 + eval_model(copy);
        CHECK(same_bits(x, expected));
        CHECK(same_bits(returned, expected));
        break;
    }
    case Op::count:
        break;
    }
    s.expect_all();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static State* const state = new State;
    state->reset();
    FuzzedDataProvider in(data, size);
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) run_one(*state, in);
    return 0;
}
