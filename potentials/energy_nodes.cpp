/*
 * Computes the symmetric matrix of a two-species mixture, with orders from -N to N, in MPFR
 * arithmetic from cross-sections sampled in double precision, and solves for the expansion
 * coefficients. The constructor refuses requests that are out of range or too costly, then builds
 * tables that depend on the order, the masses and the precision but not on temperature. For one
 * temperature, matrix() turns cross-sections into moments, moments into Phi, and Phi into the G
 * and V tables, from which regrouped_sum() and S_prime() form the elements. Sums that cancel run
 * at the wider working precision, and only finished elements are rounded to the requested one.
 * solve_series() then takes such a matrix, so it has to follow matrix().
 */
#include "potentials/energy_nodes.hpp"

#include "numeric/fixed_point_rows.hpp"
#include "potentials/moment_error.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace exact {

namespace {

// c_l of the rigid-sphere collision integrals: 1/2 (odd l), l/(2(l+1)) (even l).
Real c_of(int l, mpfr_prec_t prec)
{
    // For l = 2 this gives 2/6 = 1/3 and for l = 4 it gives 4/10 = 2/5; the odd value 0.5 is exact
    // at any precision, the even ones are rounded to prec.
    Real c(prec);
    if (l % 2 != 0) {
        mpfr_set_d(c.get(), 0.5, MPFR_RNDN);
    } else {
        mpfr_set_ui(c.get(), static_cast<unsigned long>(l), MPFR_RNDN);
        mpfr_div_ui(c.get(), c.get(), static_cast<unsigned long>(2 * (l + 1)), MPFR_RNDN);
    }
    return c;
}

// Phi_l(k, s) without a bounds check. Phi() leaves the slot l = 0, the rows k < l and, for like
// pairs, the odd l empty, so callers must keep their loops off those.
const Real& at(const std::vector<std::vector<std::vector<Real>>>& Phi, int l, int k, int s)
{
    return Phi[static_cast<std::size_t>(l)][static_cast<std::size_t>(k)][static_cast<std::size_t>(s)];
}

// a += b * c
void add_product(Real& a, const Real& b, const Real& c, Real& scratch)
{
    // The product is rounded to scratch's own precision before it is added, so scratch needs the
    // working bits too and must not be the same object as a.
    mpfr_mul(scratch.get(), b.get(), c.get(), MPFR_RNDN);
    mpfr_add(a.get(), a.get(), scratch.get(), MPFR_RNDN);
}

// The cap on N is tested before anything is derived from N, which keeps the factorial arguments
// and table sizes below within a modest range.
constexpr int most_order = 200;
constexpr long long most_bits = 1 << 16;

// Zero asks for the default, 24 nodes above the least number allowed: N = 10 gives 47 nodes and N
// = 40 gives 107.
int node_count(int N, int nodes) { return nodes == 0 ? 2 * N + 3 + 24 : nodes; }

// the regrouped sums cancel by about 3 bits per order
mpfr_prec_t working_bits(mpfr_prec_t precision, int N) { return precision + 64 + 4 * N; }

// Seconds of the Gauss rule of n nodes at `precision` bits: Newton's steps on the
// orthonormal polynomial at h = precision + 4n + 64 bits, about log2(h/53) + 3 of them,
// n of its O(n) recurrences each (measured: 1.5 s for 47 nodes at 16,600 bits, 13.6 s
// at 65,400; 7.8 s for 107 at 16,900).
double gauss_rule_seconds(int n, mpfr_prec_t precision)
{
    // For 47 nodes at 16,600 bits, h = 16,600 + 188 + 64 = 16,852 and log2(h/53) is about 8.3,
    // hence some 11.3 Newton steps.
    const mpfr_prec_t h = precision + 4 * n + 64;
    const double steps = std::log2(static_cast<double>(h) / 53.0) + 3;
    return 1.25 * static_cast<double>(n) * n * multiply_add_seconds(h) * steps;
}

// MPFR numbers a model of order N with n nodes keeps: the node powers, the
// polynomials P and Pi of the brackets, the factorials and coefficients
double kept_numbers(int N, int n)
{
    // For each p there are N-p+1 values of q. Each pair (p, q) keeps p+1 numbers of P and two
    // views of Pi with (p+1)(p+2)/2 numbers each: for p = 1 that is 2 + 2*3 = 8.
    double count = (2.0 * N + 2) * n + 6.0 * (N + 1) * (N + 3);
    for (int p = 0; p <= N; ++p) count += (N - p + 1) * ((p + 1) + (p + 1.0) * (p + 2));
    return count;
}

// What one matrix holds while it is built: the Phi tables of the three pairs (the
// like pairs' even l only) with their G and V tables.
double matrix_numbers(int N) { return 2.0 * (N + 2) * (N + 2) * (2.0 * N + 3) + 3.0 * (2 * N + 1) * (N + 1); }

}  // namespace

// Hands the mixture back unchanged so that the constructor can run these tests inside the
// initializer of mixture_. The mixture's own values are not examined here.
const Mixture& EnergyNodeModel::checked(const Mixture& mixture, int N, mpfr_prec_t precision, int nodes,
                                        const CompositeShape& composite)
{
    if (N < 0 || N > most_order) {
        throw std::invalid_argument("order N must be between 0 and " + std::to_string(most_order) + "; got " +
                                    std::to_string(N));
    }
    checked_precision(precision, most_bits);
    // 2N+3 is the least n for which an n-point Gauss rule, exact to degree 2n-1, covers the
    // highest weight power in the moments, u^(4N+5). For N = 10 that is 23 nodes, exact to degree
    // 45.
    const int n = node_count(N, nodes);
    if (n < 2 * N + 3 || n > 2000) {
        throw std::invalid_argument("nodes must be between 2N+3 = " + std::to_string(2 * N + 3) + " and 2000; got " +
                                    std::to_string(n));
    }
    if (composite.points < 2 || composite.points > 60 || composite.tail < 1 || composite.tail > 200) {
        throw std::invalid_argument("composite rule: points must be between 2 and 60, tail between 1 and 200");
    }
    return mixture;
}

// An estimate only: it allocates no tables and does not validate its arguments. nodes = 0 is
// resolved as in the constructor, so both speak of the same rule.
Cost EnergyNodeModel::construction_cost(int N, mpfr_prec_t precision, int nodes)
{
    const int n = node_count(N, nodes);
    // The rule and the tables are charged at the working bits, not the requested ones: N = 40 at
    // 256 bits works at 256 + 64 + 160 = 480.
    const mpfr_prec_t wp = working_bits(precision, N);
    // the tables of P and Pi: about N^4 products at the working bits (0.44 s at N = 40, 256 bits)
    const double tables = 0.4 * std::pow(N + 1.0, 4) * multiply_add_seconds(wp);
    return {gauss_rule_seconds(n, wp) + tables, kept_numbers(N, n) * number_bytes(wp)};
}

Cost EnergyNodeModel::temperature_cost(int N, mpfr_prec_t precision)
{
    const mpfr_prec_t wp = working_bits(precision, N);
    // the moments, Phi, G, V and the sums of every element, about N^4 products (0.14 s at
    // N = 40, 256 bits; 9.3 s at N = 20, 65,000 bits), and the factorisation
    const double n = 2.0 * N + 1;
    // The tables of one temperature are at the working bits, while the matrix and its
    // factorisation are charged at the requested precision, because matrix() rounds each element
    // to that before storing it.
    const Cost matrix{0.1 * std::pow(N + 2.0, 4) * multiply_add_seconds(wp), matrix_numbers(N) * number_bytes(wp)};
    const Cost factor = factorisation_cost(n, precision);
    // n(n+1) is the entry count of two triangles of order n, matching the matrix and the separate
    // factor that solve_series() makes from it. For N = 40, n = 81 and this is 6642 numbers.
    return {matrix.seconds + factor.seconds, matrix.bytes + n * (n + 1) * number_bytes(precision)};
}

namespace {

// The same wording names the request in a refusal and in the constructor's memory account.
std::string request_name(int N, mpfr_prec_t precision)
{
    return "EnergyNodeModel with N = " + std::to_string(N) + " at " + std::to_string(precision) + " bits";
}

// Refuses a model whose construction and one temperature are estimated beyond the
// limits (a model is built to be used); else the cost of its construction.
Cost admitted_construction(int N, mpfr_prec_t precision, int nodes)
{
    const Cost built = EnergyNodeModel::construction_cost(N, precision, nodes);
    const Cost one = EnergyNodeModel::temperature_cost(N, precision);
    // The two costs are added before the test, so a model whose tables would fit but whose first
    // matrix would not is turned down before any table exists. The caller gets the construction
    // part alone, since that is what the constructor's memory account has to cover.
    refuse_beyond_bounds(request_name(N, precision), {built.seconds + one.seconds, built.bytes + one.bytes});
    return built;
}

}  // namespace

// Puts a request through the same two tests as the constructor without building anything. A
// default Mixture is enough because checked() only passes it through.
void EnergyNodeModel::check_request(int N, mpfr_prec_t precision, int nodes, const CompositeShape& composite)
{
    checked(Mixture{}, N, precision, nodes, composite);
    admitted_construction(N, precision, nodes);
}

// M1_ and M2_ are held at the working bits because they enter the sums that cancel. factors_ needs
// only the requested precision, as it is applied to elements after those sums are done. The bodies
// below fill tables that the const methods then only read, so one model can serve many
// temperatures.
EnergyNodeModel::EnergyNodeModel(const Mixture& mixture, int N, mpfr_prec_t precision, int nodes,
                                 const CompositeShape& composite, const Control& control)
    : mixture_(checked(mixture, N, precision, nodes, composite)),
      N_(N),
      composite_(composite),
      precision_(precision),
      work_precision_(working_bits(precision, N)),
      mass_(mixture.m1, mixture.m2),
      factors_(mixture, mass_, precision),
      M1_(real_of(mass_.M1, work_precision_)),
      M2_(real_of(mass_.M2, work_precision_))
{
    // the tables are built without a Work: the account is checked after each stage
    const MemoryAccount memory(request_name(N, precision).c_str(), admitted_construction(N, precision, nodes).bytes);
    const int n = node_count(N, nodes);
    const mpfr_prec_t wp = work_precision_;
    // Finding the nodes can take many seconds at high precision, so the rule is given a callback
    // through which the memory account and the caller's stop request are looked at while it works.
    const HalfRangeGauss rule(n, wp, [&memory, &control] {
        memory.check();
        stop_if_asked(control);
    });
    Real t(wp), x(wp);

    const int R = 2 * N + 2;  // r = 0..R-1
    u_.resize(static_cast<std::size_t>(n));
    omega_.assign(static_cast<std::size_t>(R), std::vector<Real>(static_cast<std::size_t>(n), Real(wp)));
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        // The rounded node serves as the argument of the cross-section in moments(). The weights
        // below are formed from the unrounded node, so the high powers of u keep the working
        // accuracy.
        u_[i] = rule.u[i].to_double();
        mpfr_sqr(x.get(), rule.u[i].get(), MPFR_RNDN);
        // 2 W_i u_i^3, then times u_i^2 per r
        mpfr_pow_ui(t.get(), rule.u[i].get(), 3, MPFR_RNDN);
        mpfr_mul(t.get(), t.get(), rule.W[i].get(), MPFR_RNDN);
        mpfr_mul_2ui(t.get(), t.get(), 1, MPFR_RNDN);
        for (int r = 0; r < R; ++r) {
            // The value is stored before the multiplication, so row r holds 2 W_i u_i^(2r+3): row
            // 0 has u^3, row 1 has u^5, and the last row, r = 2N+1, has u^(4N+5).
            mpfr_set(omega_[static_cast<std::size_t>(r)][i].get(), t.get(), MPFR_RNDN);
            mpfr_mul(t.get(), t.get(), x.get(), MPFR_RNDN);
        }
    }

    // The largest factorial needed below is (4N+4)!, from 2r+2 at r = 2N+1 and from 2L+4-2k at L =
    // 2N, k = 0. F does no range check, so a new formula with a larger argument needs a larger
    // F_max.
    const int F_max = 4 * N + 8;
    std::vector<Real> fac(static_cast<std::size_t>(F_max) + 1, Real(wp));
    for (int k = 0; k <= F_max; ++k) mpfr_fac_ui(fac[static_cast<std::size_t>(k)].get(), static_cast<unsigned long>(k), MPFR_RNDN);
    const auto F = [&fac](int k) -> const Real& { return fac[static_cast<std::size_t>(k)]; };

    // f(r) = (-1)^r 4^r (r+1)!/(2r+2)!
    std::vector<Real> f(static_cast<std::size_t>(R), Real(wp));
    // The first values are f(0) = 1!/2! = 1/2 and f(1) = -4*2!/4! = -1/3. The power 4^r is applied
    // as a shift of 2r bits, which adds no rounding.
    for (int r = 0; r < R; ++r) {
        Real& fr = f[static_cast<std::size_t>(r)];
        mpfr_div(fr.get(), F(r + 1).get(), F(2 * r + 2).get(), MPFR_RNDN);
        mpfr_mul_2ui(fr.get(), fr.get(), static_cast<unsigned long>(2 * r), MPFR_RNDN);
        if (r % 2 != 0) mpfr_neg(fr.get(), fr.get(), MPFR_RNDN);
    }
    f_ = std::move(f);
    memory.check();
    // d! for d = 0..R-1 (rounded to the working bits once it outgrows them)
    factorial_.assign(static_cast<std::size_t>(R), Real(wp));
    // These outlive the constructor's own factorial table because Phi() divides by d! at every
    // temperature.
    for (int d = 0; d < R; ++d) mpfr_set(factorial_[static_cast<std::size_t>(d)].get(), F(d).get(), MPFR_RNDN);

    // E does not change when M1 and M2 are swapped, so u1_, u0_ and the V tables made from them
    // serve both views of S_prime(). Equal masses give E = 1; M1 = 2/3 and M2 = 1/3 give
    // (5/9)/(4/9) = 5/4.
    const Real E = real_of((mass_.M1 * mass_.M1 + mass_.M2 * mass_.M2) / (2 * mass_.M1 * mass_.M2), wp);
    std::vector<Real> c;
    for (int l = 0; l <= N + 2; ++l) c.push_back(c_of(l, wp));
    // The four tables, indexed [k][l] or [k][w], hold a_kl = (-1)^l c_l / (l! (k-l)!), b_kl =
    // (-1)^l c_l / ((l-1)! (k+1-l)!), u1_kw = E^(k-w) c_w / (w! (k-w)!) and u0_kw = E^(k-w)
    // c_(w+1) / (w! (k-w)!). For instance a_22 = (1/3)/2 = 1/6 and b_01 = -1/2.
    a_.assign(static_cast<std::size_t>(N + 1), {});
    b_ = a_;
    u1_ = a_;
    u0_ = a_;
    for (int k = 0; k <= N; ++k) {
        auto K = static_cast<std::size_t>(k);
        a_[K].assign(static_cast<std::size_t>(k + 2), Real(wp));
        b_[K].assign(static_cast<std::size_t>(k + 2), Real(wp));
        u1_[K].assign(static_cast<std::size_t>(k + 1), Real(wp));
        u0_[K].assign(static_cast<std::size_t>(k + 1), Real(wp));
        for (int l = 1; l <= k + 1; ++l) {
            const Real& cl = c[static_cast<std::size_t>(l)];
            // At l = k+1 the factor (k-l)! would index the factorials at -1. G_table() stops at l
            // = k when it reads a_, so that slot is not used.
            if (l <= k) {
                mpfr_mul(t.get(), F(l).get(), F(k - l).get(), MPFR_RNDN);
                mpfr_div(a_[K][static_cast<std::size_t>(l)].get(), cl.get(), t.get(), MPFR_RNDN);
                if (l % 2 != 0) mpfr_neg(a_[K][static_cast<std::size_t>(l)].get(), a_[K][static_cast<std::size_t>(l)].get(), MPFR_RNDN);
            }
            mpfr_mul(t.get(), F(l - 1).get(), F(k + 1 - l).get(), MPFR_RNDN);
            mpfr_div(b_[K][static_cast<std::size_t>(l)].get(), cl.get(), t.get(), MPFR_RNDN);
            if (l % 2 != 0) mpfr_neg(b_[K][static_cast<std::size_t>(l)].get(), b_[K][static_cast<std::size_t>(l)].get(), MPFR_RNDN);
        }
        for (int w = 0; w <= k; ++w) {
            Real Ew(wp);
            mpfr_pow_ui(Ew.get(), E.get(), static_cast<unsigned long>(k - w), MPFR_RNDN);
            mpfr_mul(t.get(), F(w).get(), F(k - w).get(), MPFR_RNDN);
            mpfr_div(Ew.get(), Ew.get(), t.get(), MPFR_RNDN);
            // V1 sums from w = 1, so u1_[k][0] is not read and stays unset here; u0_ starts at w =
            // 0 because it pairs w with c_(w+1).
            if (w >= 1) mpfr_mul(u1_[K][static_cast<std::size_t>(w)].get(), Ew.get(), c[static_cast<std::size_t>(w)].get(), MPFR_RNDN);
            mpfr_mul(u0_[K][static_cast<std::size_t>(w)].get(), Ew.get(), c[static_cast<std::size_t>(w + 1)].get(), MPFR_RNDN);
        }
    }

    // P_k(p, q) = (-1)^k 8^k (L-2k)! (2L+4-2k)! / ((p-k)! (q-k)! (L+2-k)! 4^(L+1))
    // Pi_kj(p, q) = (-1)^k 8^k (L-2k-j)! (2L+4-2k-2j)! 4^j / ((p-k-j)! (q-k-j)! (L+2-k-j)! 4^(L+1) j!),
    //   times M1^k M2^(L-k-j) F^j of the view (F = (M1 - M2)/M2)
    const Real F_plain = real_of((mass_.M1 - mass_.M2) / mass_.M2, wp);
    // The exchanged view swaps the roles of the masses: M1 = 2/3, M2 = 1/3 gives F = 1 in the
    // plain view and -1/2 in the exchanged one.
    const Real F_exch = real_of((mass_.M2 - mass_.M1) / mass_.M1, wp);
    const auto NN = static_cast<std::size_t>(N + 1);
    P_.assign(NN, Table2(NN));
    Pi_plain_.assign(NN, Table3(NN));
    Pi_exchanged_ = Pi_plain_;
    Real num(wp), den(wp), mp(wp);
    for (int p = 0; p <= N; ++p) {
        memory.check();
        stop_if_asked(control);
        // Only q >= p is filled; the slots with q < p stay empty. regrouped_sum() and S_prime()
        // swap their arguments to p <= q before they index these tables.
        for (int q = p; q <= N; ++q) {
            const int L = p + q;
            auto& Ppq = P_[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)];
            Ppq.assign(static_cast<std::size_t>(p + 1), Real(wp));
            // k <= p <= q keeps every factorial argument non-negative. For p = q = 1 the two terms
            // are 2!*8!/(4!*64) = 52.5 and -8*6!/(3!*64) = -15; this alternation of signs is where
            // the cancellation in the sums comes from.
            for (int k = 0; k <= p; ++k) {
                mpfr_mul(num.get(), F(L - 2 * k).get(), F(2 * L + 4 - 2 * k).get(), MPFR_RNDN);
                // 8^k is a shift of 3k bits and 4^(L+1) one of 2(L+1) bits, so the powers of two
                // cost no accuracy.
                mpfr_mul_2ui(num.get(), num.get(), static_cast<unsigned long>(3 * k), MPFR_RNDN);
                mpfr_mul(den.get(), F(p - k).get(), F(q - k).get(), MPFR_RNDN);
                mpfr_mul(den.get(), den.get(), F(L + 2 - k).get(), MPFR_RNDN);
                mpfr_mul_2ui(den.get(), den.get(), static_cast<unsigned long>(2 * (L + 1)), MPFR_RNDN);
                Real& P = Ppq[static_cast<std::size_t>(k)];
                mpfr_div(P.get(), num.get(), den.get(), MPFR_RNDN);
                if (k % 2 != 0) mpfr_neg(P.get(), P.get(), MPFR_RNDN);
            }
            for (const bool exchanged : {false, true}) {
                auto& Pi = (exchanged ? Pi_exchanged_ : Pi_plain_)[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)];
                const Real& Ma = exchanged ? M2_ : M1_;
                const Real& Mb = exchanged ? M1_ : M2_;
                const Real& Fv = exchanged ? F_exch : F_plain;
                Pi.assign(static_cast<std::size_t>(p + 1), {});
                for (int k = 0; k <= p; ++k) {
                    Pi[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(p - k + 1), Real(wp));
                    // j ends at p-k so that (p-k-j)! exists. Before the mass factors go in, the j
                    // = 0 entry equals P_k(p, q), and 8^k 4^j is again a single shift, of 3k + 2j
                    // bits.
                    for (int j = 0; j <= p - k; ++j) {
                        mpfr_mul(num.get(), F(L - 2 * k - j).get(), F(2 * L + 4 - 2 * k - 2 * j).get(), MPFR_RNDN);
                        mpfr_mul_2ui(num.get(), num.get(), static_cast<unsigned long>(3 * k + 2 * j), MPFR_RNDN);
                        mpfr_mul(den.get(), F(p - k - j).get(), F(q - k - j).get(), MPFR_RNDN);
                        mpfr_mul(den.get(), den.get(), F(L + 2 - k - j).get(), MPFR_RNDN);
                        mpfr_mul(den.get(), den.get(), F(j).get(), MPFR_RNDN);
                        mpfr_mul_2ui(den.get(), den.get(), static_cast<unsigned long>(2 * (L + 1)), MPFR_RNDN);
                        Real& v = Pi[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
                        mpfr_div(v.get(), num.get(), den.get(), MPFR_RNDN);
                        if (k % 2 != 0) mpfr_neg(v.get(), v.get(), MPFR_RNDN);
                        mpfr_pow_ui(mp.get(), Ma.get(), static_cast<unsigned long>(k), MPFR_RNDN);
                        mpfr_mul(v.get(), v.get(), mp.get(), MPFR_RNDN);
                        mpfr_pow_ui(mp.get(), Mb.get(), static_cast<unsigned long>(L - k - j), MPFR_RNDN);
                        mpfr_mul(v.get(), v.get(), mp.get(), MPFR_RNDN);
                        // With equal masses Fv is 0, and since mpfr_pow_ui gives 1 for a zero
                        // exponent, just the j = 0 terms survive.
                        mpfr_pow_ui(mp.get(), Fv.get(), static_cast<unsigned long>(j), MPFR_RNDN);
                        mpfr_mul(v.get(), v.get(), mp.get(), MPFR_RNDN);
                    }
                }
            }
        }
    }
}

// M_l(r) as the sum over nodes of omega_[r][i] Q_l(u_i sqrt(T*)), in a table indexed [l][r] whose
// slot 0 and, with even_only, odd l stay empty. A pair with g_crit > 0 goes to the composite rule
// instead. The fixed Gauss rule forms no error estimate, so the error it reports is NaN.
EnergyNodeModel::Table2 EnergyNodeModel::moments(const PairCrossSections& pair, bool even_only,
                                                double* moment_error) const
{
    if (pair.g_crit > 0) return composite_moments(pair, even_only, false, moment_error);
    if (moment_error != nullptr) *moment_error = std::numeric_limits<double>::quiet_NaN();
    const mpfr_prec_t wp = work_precision_;
    const int R = 2 * N_ + 2, Lmax = N_ + 1;
    const double scale = std::sqrt(pair.T_star);
    Table2 M(static_cast<std::size_t>(Lmax + 1));
    Real t(wp);
    std::vector<double> Q(u_.size());
    for (int l = 1; l <= Lmax; ++l) {
        if (even_only && l % 2 != 0) continue;
        for (std::size_t i = 0; i < u_.size(); ++i) {
            // Each cross-section is evaluated once per l and node and then reused for all 2N+2
            // powers. At T* = 4 the node u = 1.5 is asked for at g = 3.
            Q[i] = pair.Q(l, u_[i] * scale);
            if (!(std::isfinite(Q[i]) && Q[i] > 0)) {
                throw std::domain_error("cross-section Q^(" + std::to_string(l) + ")* is not a positive number at g = " +
                                        std::to_string(u_[i] * scale));
            }
        }
        auto& Ml = M[static_cast<std::size_t>(l)];
        Ml.assign(static_cast<std::size_t>(R), Real(wp));
        for (int r = 0; r < R; ++r) {
            const auto& w = omega_[static_cast<std::size_t>(r)];
            Real& m = Ml[static_cast<std::size_t>(r)];
            for (std::size_t i = 0; i < u_.size(); ++i) {
                // The double Q[i] enters exactly, and since the node weights and the accepted
                // cross-sections are positive, this sum does not cancel.
                mpfr_mul_d(t.get(), w[i].get(), Q[i], MPFR_RNDN);
                mpfr_add(m.get(), m.get(), t.get(), MPFR_RNDN);
            }
        }
    }
    return M;
}

EnergyRule pair_energy_rule(const PairCrossSections& pair, int N, const CompositeShape& shape)
{
    const double scale = std::sqrt(pair.T_star);
    std::vector<double> u_breaks;
    // Breaks are given in g but the rule works in u, so they are divided by sqrt(T*), as is g_crit
    // in the call below; dividing by a positive number keeps their order.
    for (const double g : pair.g_breaks) u_breaks.push_back(g / scale);
    // the highest power of u in the moments: 2u^(2r+3), r = 2N+1
    return composite_energy_rule(pair.g_crit / scale, 4 * N + 5, shape, u_breaks);
}

// The moments matrix() feeds to Phi(). On the composite route the rows r < l are not asked for, so
// a table from here must not be read there; moments() asks for all rows.
EnergyNodeModel::Table2 EnergyNodeModel::bracket_moments(const PairCrossSections& pair, bool even_only,
                                                        double* moment_error) const
{
    // Phi_l(k, s) sums M_l(r) over r >= k >= l only
    if (pair.g_crit > 0) return composite_moments(pair, even_only, true, moment_error);
    return moments(pair, even_only, moment_error);
}

// Moments by a rule split at g_crit and at the pair's breaks, rebuilt for each call because those
// points move in u with temperature. The node powers go into fixed-point rows, the cross-sections
// of all l are collected node by node, and one dot() then forms all the moments. from_l limits
// each l to the rows r >= l.
EnergyNodeModel::Table2 EnergyNodeModel::composite_moments(const PairCrossSections& pair, bool even_only, bool from_l,
                                                          double* moment_error) const
{
    const mpfr_prec_t wp = work_precision_;
    const int R = 2 * N_ + 2, Lmax = N_ + 1;
    const double scale = std::sqrt(pair.T_star);
    if (!(pair.g_crit > 0) || !std::isfinite(pair.g_crit)) throw std::invalid_argument("g_crit must be finite and >= 0");
    const EnergyRule rule = pair_energy_rule(pair, N_, composite_);
    const std::size_t n = rule.u.size();
    // the rows r of 2 W_i u_i^(2r+3), exact in MPFR up to the working bits; the bound
    // of each row's exponents from the doubles' logarithms, two bits over
    std::vector<long> bound(static_cast<std::size_t>(R), std::numeric_limits<long>::min());
    for (std::size_t i = 0; i < n; ++i) {
        // A zero weight has logarithm minus infinity, which cannot be converted to long. Such
        // nodes add nothing and are passed over here and again when the rows are filled.
        if (!(rule.W[i] > 0)) continue;
        const double log2_a = 1 + std::log2(rule.W[i]) + 3 * std::log2(rule.u[i]), log2_x = 2 * std::log2(rule.u[i]);
        for (int r = 0; r < R; ++r) {
            long& b = bound[static_cast<std::size_t>(r)];
            // For W = 1/4 and u = 2, log2_a = 1 - 2 + 3 = 2 and log2_x = 2, so row r = 1 holds 2^4
            // = 16. MPFR's exponent for 16 is 5 and the bound is 4 + 3 = 7, the two spare bits
            // absorbing rounding in the logarithms.
            b = std::max(b, static_cast<long>(std::floor(log2_a + r * log2_x)) + 3);
        }
    }
    FixedPointRows rows(static_cast<std::size_t>(R), n, wp, bound);
    // 2 W u^3 times x = u^2 per row, x exact in 106 bits: each step multiplies by two limbs only
    for (std::size_t i = 0; i < n; ++i) {
        if (rule.W[i] > 0) rows.set_moment_powers(i, rule.u[i], rule.W[i]);
    }
    // every l's cross-sections at the nodes, then all their moments in one pass over the rows
    Table2 M(static_cast<std::size_t>(Lmax + 1));
    std::vector<std::vector<double>> Q;
    std::vector<std::vector<Real>*> out;
    std::vector<std::size_t> first_row;
    std::vector<int> ls;
    for (int l = 1; l <= Lmax; ++l) {
        if (even_only && l % 2 != 0) continue;
        ls.push_back(l);
        Q.emplace_back(n);
        auto& Ml = M[static_cast<std::size_t>(l)];
        Ml.assign(static_cast<std::size_t>(R), Real(wp));
        // out keeps pointers into M, which already has its final size, so they stay valid. ls, Q,
        // out and first_row run in parallel: entry v of each belongs to the same l.
        out.push_back(&Ml);
        first_row.push_back(from_l ? static_cast<std::size_t>(l) : 0);
    }
    // with the error: every l up to max(N+1, 2) kept per node for it (the same numbers)
    const bool with_error = moment_error != nullptr && pair.relative_error;
    // The error estimate reads l = 1 and 2 even at N = 0, where Lmax is only 1, hence the minimum
    // of 2.
    const int l_all = with_error ? std::max(Lmax, 2) : Lmax;
    std::vector<double> Q_nodes(with_error ? n * static_cast<std::size_t>(l_all) : 0);
    std::vector<double> at_g(static_cast<std::size_t>(l_all));
    for (std::size_t i = 0; i < n; ++i) {
        const double g = rule.u[i] * scale;
        pair.all(g, l_all, at_g.data());
        // Node i occupies l_all consecutive values starting at i * l_all, with l at offset l-1.
        if (with_error) std::copy(at_g.begin(), at_g.end(), Q_nodes.begin() + static_cast<long>(i) * l_all);
        for (std::size_t v = 0; v < ls.size(); ++v) {
            const double q = at_g[static_cast<std::size_t>(ls[v] - 1)];
            // Refused here, with the l and g that caused it, because a NaN or infinity would
            // otherwise spread through every moment of this l. Zero is refused as well.
            if (!(std::isfinite(q) && q > 0)) {
                throw std::domain_error("cross-section Q^(" + std::to_string(ls[v]) + ")* is not a positive number at g = " +
                                        std::to_string(g));
            }
            Q[v][i] = q;
        }
    }
    rows.dot(Q, out, first_row);
    if (moment_error != nullptr) {
        *moment_error = std::numeric_limits<double>::quiet_NaN();
        if (with_error) {
            // Up to N = 1 the largest l is already in {1, 2}, so it is not listed twice; N = 10
            // gives {1, 2, 11}.
            const std::vector<int> error_ls = Lmax <= 2 ? std::vector<int>{1, 2} : std::vector<int>{1, 2, Lmax};
            *moment_error = largest_moment_error(rule, pair.T_star, Q_nodes, l_all, pair.relative_error, error_ls, N_);
        }
    }
    return M;
}

// Gives a table indexed [l][k][s], filled for l <= k <= N+1 and s from k+1 to 2N+2. It reads the
// moments only from r = l upwards, which is why bracket_moments() may leave out the lower rows.
EnergyNodeModel::Table3 EnergyNodeModel::Phi(const Table2& M, bool even_only) const
{
    // With d = s-1-k and g(r) = f(r) M_l(r), the sum is a binomial transform:
    //   Phi_l(k, s) = T(k, d) / d!,  T(k, d) = sum_j C(d, j) g(k+j),
    // and T(k, d) = T(k, d-1) + T(k+1, d-1) (Pascal's rule) gives every (k, s) of an l
    // by additions, O(N^2) of them instead of O(N^3) products. Its rounding is bounded as
    // the direct sum's: each level adds at most 2^-wp of sum_j C(d, j) |g(k+j)|.
    const mpfr_prec_t wp = work_precision_;
    const int R = 2 * N_ + 2;
    Table3 Phi(static_cast<std::size_t>(N_ + 2));
    std::vector<Real> T(static_cast<std::size_t>(R), Real(wp));
    for (int l = 1; l <= N_ + 1; ++l) {
        if (even_only && l % 2 != 0) continue;
        const auto& Ml = M[static_cast<std::size_t>(l)];
        auto& Pl = Phi[static_cast<std::size_t>(l)];
        Pl.resize(static_cast<std::size_t>(N_ + 2));
        for (int k = l; k <= N_ + 1; ++k) Pl[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(R + 1), Real(wp));
        // T starts as level d = 0, that is g(r) itself. It must run up to r = 2N+1 although only k
        // <= N+1 is stored, because the higher entries feed the lower ones in later levels.
        for (int r = l; r < R; ++r) {
            const auto i = static_cast<std::size_t>(r);
            mpfr_mul(T[i].get(), f_[i].get(), Ml[i].get(), MPFR_RNDN);
        }
        for (int d = 0; d <= R - 1 - l; ++d) {
            // T[k] holds T(k, d) for l <= k <= R-1-d
            for (int k = l; k <= std::min(N_ + 1, R - 1 - d); ++k) {
                mpfr_div(Pl[static_cast<std::size_t>(k)][static_cast<std::size_t>(k + 1 + d)].get(),
                         T[static_cast<std::size_t>(k)].get(), factorial_[static_cast<std::size_t>(d)].get(), MPFR_RNDN);
            }
            for (int k = l; k + 1 <= R - 1 - d; ++k) {
                // Done in place with k ascending, so T[k+1] still belongs to level d when it is
                // read; descending order would mix levels. For N = 1, l = 1 the first entry goes
                // from g(1) to g(1)+g(2) and then to g(1)+2g(2)+g(3), and each level leaves one
                // valid entry fewer.
                mpfr_add(T[static_cast<std::size_t>(k)].get(), T[static_cast<std::size_t>(k)].get(),
                         T[static_cast<std::size_t>(k + 1)].get(), MPFR_RNDN);
            }
        }
    }
    return Phi;
}

EnergyNodeModel::Table2 EnergyNodeModel::G_table(const Table3& Phi, bool even_only) const
{
    // G[L][k] = sum_l a_kl Phi_l(k, L+1-k) - sum_l b_kl Phi_l(k+1, L+2-k), 0 <= k <= min(L/2, N)
    const mpfr_prec_t wp = work_precision_;
    Table2 G(static_cast<std::size_t>(2 * N_ + 1));
    Real t(wp);
    // Like pairs step over the odd l, whose Phi slots are empty. Their entries at k = 0 are then
    // empty sums, whereas for the unlike pair G[0][0] = -b_01 Phi_1(1, 2) = Phi_1(1, 2)/2.
    const int first = even_only ? 2 : 1, step = even_only ? 2 : 1;
    for (int L = 0; L <= 2 * N_; ++L) {
        const int k_max = std::min(L / 2, N_);
        auto& GL = G[static_cast<std::size_t>(L)];
        GL.assign(static_cast<std::size_t>(k_max + 1), Real(wp));
        for (int k = 0; k <= k_max; ++k) {
            const auto K = static_cast<std::size_t>(k);
            Real& v = GL[K];
            for (int l = first; l <= k; l += step) add_product(v, a_[K][static_cast<std::size_t>(l)], at(Phi, l, k, L + 1 - k), t);
            for (int l = first; l <= k + 1; l += step) {
                mpfr_mul(t.get(), b_[K][static_cast<std::size_t>(l)].get(), at(Phi, l, k + 1, L + 2 - k).get(), MPFR_RNDN);
                mpfr_sub(v.get(), v.get(), t.get(), MPFR_RNDN);
            }
        }
    }
    return G;
}

// The sum over k of P_k(p, q) G[p+q][k], the same for (p, q) and (q, p). Orders are passed as
// absolute values. As 2k <= 2p <= p+q after the swap, k stays inside the row G_table() made.
Real EnergyNodeModel::regrouped_sum(int p, int q, const Table2& G, bool even_only) const
{
    const mpfr_prec_t wp = work_precision_;
    if (p > q) std::swap(p, q);
    const int L = p + q;
    Real sum(wp), t(wp);
    for (int k = 0; k <= p; ++k) {
        const auto K = static_cast<std::size_t>(k);
        add_product(sum, P_[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)][K], G[static_cast<std::size_t>(L)][K], t);
    }
    // For like pairs the factor M2^p M1^|q| that matrix() applies to unlike elements becomes
    // 2^-(p+q) at M1 = M2 = 1/2; it is taken here as an exact shift, a division by 4 for p = q =
    // 1.
    if (even_only) mpfr_div_2ui(sum.get(), sum.get(), static_cast<unsigned long>(L), MPFR_RNDN);
    return sum;
}

// Sums over w once per (k, s), so that S_prime() can reuse the result for every element and both
// views. It needs odd and even l alike, hence a Phi built with even_only false. V1 at k = 0 is an
// empty sum.
EnergyNodeModel::Table2 EnergyNodeModel::V_table(const Table3& Phi, bool one) const
{
    // V1[k][s] = sum_{w=1}^{k} u1_kw Phi_w(k, s), V0[k][s] = sum_{w=0}^{k} u0_kw Phi_(w+1)(k+1, s+1)
    const mpfr_prec_t wp = work_precision_;
    Table2 V(static_cast<std::size_t>(N_ + 1));
    Real t(wp);
    for (int k = 0; k <= N_; ++k) {
        const auto K = static_cast<std::size_t>(k);
        V[K].assign(static_cast<std::size_t>(2 * N_ + 2), Real(wp));
        for (int s = k + 1; s <= 2 * N_ + 1; ++s) {
            Real& v = V[K][static_cast<std::size_t>(s)];
            if (one) {
                for (int w = 1; w <= k; ++w) add_product(v, u1_[K][static_cast<std::size_t>(w)], at(Phi, w, k, s), t);
            } else {
                for (int w = 0; w <= k; ++w) add_product(v, u0_[K][static_cast<std::size_t>(w)], at(Phi, w + 1, k + 1, s + 1), t);
            }
        }
    }
    return V;
}

// The same-sign bracket of the unlike pair, with exchanged swapping the masses and the Pi table
// while V1 and V0 are shared. For p = q = 0 in the plain view, Phi_1(1, 2) = f(1) M_1(1) =
// -M_1(1)/3, V0 = -M_1(1)/6 and Pi = 3, so the result is M2 M_1(1)/2.
Real EnergyNodeModel::S_prime(int p, int q, const Table2& V1, const Table2& V0, bool exchanged) const
{
    const mpfr_prec_t wp = work_precision_;
    if (p > q) std::swap(p, q);
    const int L = p + q;
    const Real& Ma = exchanged ? M2_ : M1_;
    const Real& Mb = exchanged ? M1_ : M2_;
    const auto& Pi = (exchanged ? Pi_exchanged_ : Pi_plain_)[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)];
    Real sum(wp), v(wp), t(wp);
    for (int k = 0; k <= p; ++k) {
        const auto K = static_cast<std::size_t>(k);
        for (int j = 0; j <= p - k; ++j) {
            // With j <= p-k and p <= q, s lies between q+1 and 2N+1, so it stays within the part
            // of the V rows that V_table() fills.
            const auto s = static_cast<std::size_t>(L + 1 - k - j);
            // M1 V1(k, s) - M2 V0(k, s) of the view
            mpfr_mul(v.get(), V1[K][s].get(), Ma.get(), MPFR_RNDN);
            mpfr_mul(t.get(), V0[K][s].get(), Mb.get(), MPFR_RNDN);
            mpfr_sub(v.get(), v.get(), t.get(), MPFR_RNDN);
            add_product(sum, Pi[K][static_cast<std::size_t>(j)], v, t);
        }
    }
    return sum;
}

// The tables come first, then the elements. part selects the unlike pair's contribution, the like
// pairs' or both, the whole being their sum before rounding. moment_errors is ordered 11, 22, 12,
// and the slots of a part that is not built are left as they were.
SymmetricMatrix EnergyNodeModel::matrix(const PairCrossSections& pair11, const PairCrossSections& pair22,
                                        const PairCrossSections& pair12, Work& work,
                                        std::array<double, 3>* moment_errors, MatrixPart part) const
{
    const auto error_of = [moment_errors](std::size_t k) { return moment_errors ? &(*moment_errors)[k] : nullptr; };
    const bool with_unlike = part != MatrixPart::like, with_like = part != MatrixPart::unlike;
    Table2 Gx, V1, V0, G11, G22;
    if (with_unlike) {
        const Table3 Phi12 = Phi(bracket_moments(pair12, false, error_of(2)), false);
        Gx = G_table(Phi12, false);
        V1 = V_table(Phi12, true);
        V0 = V_table(Phi12, false);
        work.checkpoint();
    }
    if (with_like) {
        G11 = G_table(Phi(bracket_moments(pair11, true, error_of(0)), true), true);
        G22 = G_table(Phi(bracket_moments(pair22, true, error_of(1)), true), true);
        work.checkpoint();
    }

    const Prefactors& f = factors_;
    const mpfr_prec_t prec = precision_;
    const PairWeights weights(f);

    const auto n = static_cast<std::size_t>(2 * N_ + 1);
    SymmetricMatrix A(n, prec);
    Real w(prec);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            int p = order_at(i), q = order_at(j);
            // With q <= p the sign patterns reduce to both non-negative, both non-positive, or p >
            // 0 > q, so the last branch of the choice below may rely on p > 0 and q < 0.
            if (q > p) std::swap(p, q);
            // the element (p, q), q <= p, by the signs of p and q as the double model forms it
            // (named, not temporaries: mpfr_set is a macro whose statement expression
            // would outlive a temporary's get())
            Real a(prec);
            // A like-only matrix never assigns the unlike sum, so the element has to start from
            // zero for the later addition, and for the elements of order 0, which have no like
            // part.
            mpfr_set_zero(a.get(), 1);
            if (with_unlike) {
                const Real sum = p >= 0 && q >= 0   ? S_prime(p, q, V1, V0, false)
                                 : p <= 0 && q <= 0 ? S_prime(-p, -q, V1, V0, true)
                                                    : regrouped_sum(p, -q, Gx, false);
                // The sum arrives at the working bits and is rounded to the requested precision
                // here, after its cancellation; the products that follow do not cancel.
                mpfr_set(a.get(), sum.get(), MPFR_RNDN);
                // Elements whose orders are both positive or both negative match no branch: their
                // mass powers are already in Pi. For p = 2, q = -1 the last branch multiplies by
                // M2^2 M1 sqrt(M1 M2).
                if (p == 0 && q == 0) {
                    mpfr_mul(a.get(), a.get(), f.M1.get(), MPFR_RNDN);
                } else if (p > 0 && q == 0) {
                    mpfr_mul(a.get(), a.get(), f.sqrt_M1.get(), MPFR_RNDN);
                } else if (p == 0 && q < 0) {
                    mpfr_mul(a.get(), a.get(), f.sqrt_M2.get(), MPFR_RNDN);
                    mpfr_neg(a.get(), a.get(), MPFR_RNDN);
                } else if (p > 0 && q < 0) {
                    // M2^p M1^-q sqrt(M1 M2)
                    mpfr_pow_ui(w.get(), f.M2.get(), static_cast<unsigned long>(p), MPFR_RNDN);
                    mpfr_mul(a.get(), a.get(), w.get(), MPFR_RNDN);
                    mpfr_pow_ui(w.get(), f.M1.get(), static_cast<unsigned long>(-q), MPFR_RNDN);
                    mpfr_mul(a.get(), a.get(), w.get(), MPFR_RNDN);
                    mpfr_mul(a.get(), a.get(), f.sqrt_M1M2.get(), MPFR_RNDN);
                }
                mpfr_mul(a.get(), a.get(), weights.x12_g12.get(), MPFR_RNDN);
            }
            if (with_like && ((p > 0 && q > 0) || (p < 0 && q < 0))) {
                // the like-pair bracket of the species, from its own cross-sections
                const bool first = p > 0;
                const Real like = regrouped_sum(std::abs(p), std::abs(q), first ? G11 : G22, true);
                mpfr_set(w.get(), like.get(), MPFR_RNDN);
                mpfr_mul(w.get(), w.get(), (first ? weights.x11_g1 : weights.x22_g2).get(), MPFR_RNDN);
                mpfr_add(a.get(), a.get(), w.get(), MPFR_RNDN);
            }
            // Only j <= i is computed and stored, which is enough for a SymmetricMatrix.
            A.at(i, j) = std::move(a);
        }
        work.checkpoint();
    }
    return A;
}

// Expects a matrix from this model with both parts in it: a like-only one has a row of zeros for
// order 0, so it is not positive definite and has no Cholesky factor with positive pivots.
SeriesAtPrecision EnergyNodeModel::solve_series(const SymmetricMatrix& A, Work& work) const
{
    const SymmetricMatrix L = cholesky(A, work);
    return {precision_, factors_.delta0,
            exact::solve_series(L, factors_.delta0, factors_.t_plus1, factors_.t_minus1, work)};
}

}  // namespace exact
