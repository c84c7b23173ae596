/*
 * Evaluates pair potentials, their first two derivatives and the difference of U between two close
 * inverse radii. The base class supplies finite differences; the power laws replace them with
 * closed forms, the table with a piecewise cubic between power-law ends, and the user function
 * with wider stencils when its values are coarsely rounded. Much of the code exists to form U_step
 * without subtracting two nearly equal values. Constructors validate their input and fix the
 * constants, exponents, slopes or steps that the const methods then only read.
 */
#include "potentials/potential.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace collision {

// Magnitudes are summed so that terms of opposite sign cannot hide each other: for Mie 12-6 at r =
// 1, U is 0 but the bound is 4 + 4 = 8.
double PowerTail::bound(double r) const
{
    double sum = 0;
    for (const Term& t : terms) sum += std::fabs(t.a) * std::pow(r, -t.n);
    return sum;
}

double Potential::dU(double r) const
{
    // The step scales with r, so r - h stays positive. At 1e-5 the truncation, about (h/r)^2 =
    // 1e-10, and the rounding, about 1e-16 r/h = 1e-11, are both small.
    const double h = 1e-5 * r;
    return (U(r + h) - U(r - h)) / (2 * h);
}

double Potential::d2U(double r) const
{
    // A second difference divides rounding by (h/r)^2, so the step is wider than in dU: at 1e-4
    // truncation and rounding both come to about 1e-8.
    const double h = 1e-4 * r;
    return (U(r + h) - 2 * U(r) + U(r - h)) / (h * h);
}

namespace {

// y^n - (y - delta)^n = z^n expm1(n log1p(delta / z)), z = y - delta
double power_step(double y, double delta, double n)
{
    const double z = y - delta;
    if (!(delta < 0.5 * y)) return std::pow(y, n) - (z > 0 ? std::pow(z, n) : 0.0);  // no cancellation
    // For y = 1, delta = 1e-10, n = 6 this gives 6e-10 to nearly full precision, where subtracting
    // the two powers would keep only about six digits.
    return std::pow(z, n) * std::expm1(n * std::log1p(delta / z));
}

// x^k, k >= 0, by squaring
double integer_power(double x, int k)
{
    double result = 1;
    // Each set bit of k multiplies in the current square: k = 6 (binary 110) skips x, then takes
    // x^2 and x^4.
    for (; k > 0; k >>= 1, x *= x) {
        if (k & 1) result *= x;
    }
    return result;
}

// y^k - z^k = (y - z) sum_{i<k} y^i z^(k-1-i) for 0 <= z = y - delta <= y: positive
// terms, no cancellation, by Horner in y
double integer_power_step(double y, double delta, int k)
{
    const double z = y - delta;
    double sum = 0, z_power = 1;
    // For k = 3 the sum runs 1, y + z, y^2 + yz + z^2. With y = 1, delta = 0.1, k = 2 the result
    // is 0.1 * 1.9 = 0.19 = 1 - 0.81.
    for (int i = 0; i < k; ++i, z_power *= z) sum = sum * y + z_power;
    return delta * sum;
}

// k when x is a whole number up to 64, else 0
int whole(double x) { return x == std::floor(x) && x <= 64 ? static_cast<int>(x) : 0; }

}  // namespace

InversePower::InversePower(double n) : n_(n)
{
    // The negated comparison also rejects NaN, for which n > 2 is false.
    if (!(n > 2) || !std::isfinite(n)) throw std::invalid_argument("n must be a finite number > 2");
}
double InversePower::U(double r) const { return std::pow(r, -n_); }
double InversePower::dU(double r) const { return -n_ * std::pow(r, -n_ - 1); }
double InversePower::d2U(double r) const { return n_ * (n_ + 1) * std::pow(r, -n_ - 2); }
double InversePower::U_step(double y, double delta) const { return power_step(y, delta, n_); }

Mie::Mie(double n, double m) : n_(n), m_(m), C_(0), lj_(n == 12 && m == 6), n_whole_(whole(n)), m_whole_(whole(m))
{
    if (!(m > 0) || !(n > m) || !std::isfinite(n)) throw std::invalid_argument("Mie needs finite n > m > 0");
    if (!(m > 2)) {
        throw std::invalid_argument("Mie needs m > 2: an attraction falling off as r^-2 or slower is not "
                                    "supported");
    }
    // Computed only after the checks, since n = m would divide by zero. For 12-6 it is 2 * 2 = 4,
    // the literal factor in the lj_ branches.
    C_ = n / (n - m) * std::pow(n / m, m / (n - m));
}

double Mie::U(double r) const
{
    // At the minimum r^6 = 2, so s6 = 0.5 and U = 4 * 0.5 * (-0.5) = -1, the unit depth.
    if (lj_) {
        const double s2 = 1 / (r * r), s6 = s2 * s2 * s2;
        return 4 * s6 * (s6 - 1);
    }
    if (n_whole_ && m_whole_) return C_ * (integer_power(1 / r, n_whole_) - integer_power(1 / r, m_whole_));
    return C_ * (std::pow(r, -n_) - std::pow(r, -m_));
}

double Mie::dU(double r) const
{
    if (lj_) {
        const double s2 = 1 / (r * r), s6 = s2 * s2 * s2;
        return 4 * s6 * (6 - 12 * s6) / r;
    }
    // Both exponents must be whole to take this path; one fractional exponent sends both terms to
    // pow.
    if (n_whole_ && m_whole_) {
        const double y = 1 / r;
        return C_ * (m_ * integer_power(y, m_whole_ + 1) - n_ * integer_power(y, n_whole_ + 1));
    }
    return C_ * (m_ * std::pow(r, -m_ - 1) - n_ * std::pow(r, -n_ - 1));
}

double Mie::d2U(double r) const
{
    if (lj_) {
        const double s2 = 1 / (r * r), s6 = s2 * s2 * s2;
        // 156 = 12 * 13 and 42 = 6 * 7 are the factors left by differentiating the two powers
        // twice.
        return 4 * s6 * s2 * (156 * s6 - 42);
    }
    if (n_whole_ && m_whole_) {
        const double y = 1 / r;
        return C_ * (n_ * (n_ + 1) * integer_power(y, n_whole_ + 2) - m_ * (m_ + 1) * integer_power(y, m_whole_ + 2));
    }
    return C_ * (n_ * (n_ + 1) * std::pow(r, -n_ - 2) - m_ * (m_ + 1) * std::pow(r, -m_ - 2));
}

double Mie::U_step(double y, double delta) const
{
    if (lj_) {
        // y^6 - z^6 = delta sum_k y^k z^(5-k), y^12 - z^12 = (y^6 - z^6)(y^6 + z^6)
        const double z = y - delta, y2 = y * y, z2 = z * z;
        const double d6 = delta * (y2 * y2 * y + y2 * y2 * z + y2 * y * z2 + y2 * z2 * z + y * z2 * z2 + z2 * z2 * z);
        // With d6 = y^6 - z^6 this is 4 ((y^12 - z^12) - d6). Near y = 1 a small delta gives d6 =
        // 6 delta and a result of 24 delta, matching dU(1) = -24.
        return 4 * (d6 * (y2 * y2 * y2 + z2 * z2 * z2) - d6);
    }
    if (n_whole_ && m_whole_) return C_ * (integer_power_step(y, delta, n_whole_) - integer_power_step(y, delta, m_whole_));
    return C_ * (power_step(y, delta, n_) - power_step(y, delta, m_));
}

Callable::Callable(std::function<double(double)> U, double rounding)
    : U_(std::move(U)), coarse_(rounding > double_rounding), rounding_(rounding), step1_(0), step2_(0)
{
    if (!(rounding >= double_rounding && rounding < 1)) {
        throw std::invalid_argument("rounding must be between 2^-53 and 1");
    }
    // five-point differences: error (h/r)^4 times U's own scale, rounding r/h or (r/h)^2
    // (a quarter of the balance: steep cores vary on r/n)
    step1_ = 0.25 * std::pow(rounding, 0.2);
    // For rounding = 2^-24 the steps are about 0.009 r for dU and 2^-4 / 4 = 1/64 r for d2U. Both
    // stay below r/4, so the outer points r - 2h remain positive.
    step2_ = 0.25 * std::pow(rounding, 1.0 / 6.0);
}

double Callable::dU(double r) const
{
    if (!coarse_) return Potential::dU(r);
    const double h = step1_ * r;
    return (8 * (U(r + h) - U(r - h)) - (U(r + 2 * h) - U(r - 2 * h))) / (12 * h);
}

double Callable::d2U(double r) const
{
    if (!coarse_) return Potential::d2U(r);
    const double h = step2_ * r;
    // The weights 32 - 2 - 30 sum to 0, so a constant offset in U drops out.
    return (16 * (U(r + h) + U(r - h)) - (U(r + 2 * h) + U(r - 2 * h)) - 30 * U(r)) / (12 * h * h);
}

double Callable::U_step(double y, double delta) const
{
    const double a = 1 / y, z = y - delta;
    // With z = 0 the outer radius is infinite and has no midpoint, so the plain difference is
    // used, as it is for double-precision functions.
    if (!coarse_ || !(z > 0)) return Potential::U_step(y, delta);
    const double b = 1 / z, d = delta / (y * z);  // b - a
    if (!(d < step1_ * a)) return U(a) - U(b);
    // For y = 1, delta = 0.001 and rounding = 2^-24, d is about 0.001, below the 0.009 step, so
    // the slope at about r = 1.0005 is used.
    return -dU(0.5 * (a + b)) * d;
}

// A rounding of 2^-24 gives 2^-16, about 1.5e-5.
double Callable::integration_tolerance() const { return coarse_ ? std::pow(rounding_, 2.0 / 3.0) : 0.0; }

Tabulated::Tabulated(std::vector<double> r, std::vector<double> U)
    : r_(std::move(r)), U_(std::move(U)), slope_(), k_core_(0), k_tail_(0)
{
    const std::size_t n = r_.size();
    if (n < 3 || U_.size() != n) throw std::invalid_argument("r and U need the same length, at least 3");
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(r_[i]) || !std::isfinite(U_[i]) || !(r_[i] > 0)) {
            throw std::invalid_argument("r and U must be finite and r > 0; entry " + std::to_string(i) + " is not");
        }
        if (i > 0 && !(r_[i] > r_[i - 1])) {
            throw std::invalid_argument("r must be strictly increasing; entry " + std::to_string(i) + " is not");
        }
    }
    if (!(U_[0] > 0 && U_[1] < U_[0])) {
        throw std::invalid_argument("U has no repulsive core: it must be positive and falling at the first points");
    }
    // U falling from 64 to 1 while r doubles gives ln 64 / ln 2 = 6. If U_1 <= 0 the logarithm is
    // not finite, so the replacement below must come before the max, which would let a NaN
    // through.
    k_core_ = std::log(U_[0] / U_[1]) / std::log(r_[1] / r_[0]);
    if (U_[1] <= 0) k_core_ = 12;  // the first segment already crosses zero: continue steeply
    // A nearly flat start (U_1 a rounding below U_0) would continue as a core so soft
    // that fast pairs find no turning point within the doubles: at least r^-1.
    k_core_ = std::max(k_core_, min_core_exponent);
    const double a = U_[n - 2], b = U_[n - 1];
    // A last value of 0 skips both branches and leaves k_tail_ = 0, which the other methods read
    // as U = 0 beyond the table.
    if (a * b > 0 && std::fabs(b) < std::fabs(a)) {
        k_tail_ = std::log(a / b) / std::log(r_[n - 1] / r_[n - 2]);
        if (!(k_tail_ > 2)) throw std::invalid_argument("the table's tail must fall faster than r^-2");
    } else if (b != 0) {
        throw std::invalid_argument("the table must end at U = 0 or on a tail falling faster than r^-2");
    }
    // Slopes: the three-point derivative, limited as Hyman does where the data are
    // monotone (no overshoot there) and kept next to an extremum (third order at the well)
    std::vector<double> d(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) d[i] = (U_[i + 1] - U_[i]) / (r_[i + 1] - r_[i]);
    slope_.assign(n, 0.0);
    // The end slopes start as those of the outer power laws, so that dU is continuous there unless
    // the limiting below changes them.
    slope_[0] = -k_core_ * U_[0] / r_[0];
    slope_[n - 1] = k_tail_ > 0 ? -k_tail_ * b / r_[n - 1] : 0.0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double h0 = r_[i] - r_[i - 1], h1 = r_[i + 1] - r_[i];
        // The slope of the parabola through three points; the shorter interval weighs more. For h0
        // = 1, h1 = 3 and secants -4 and -2 it is (-12 - 2) / 4 = -3.5, within the limit 3 * 2 =
        // 6.
        double m = (h1 * d[i - 1] + h0 * d[i]) / (h0 + h1);
        // monotone over the wider stencil d[i-2..i+1] (next to an extremum, no limit)
        const bool monotone = d[i - 1] * d[i] > 0 && (i < 2 || d[i - 2] * d[i - 1] > 0) &&
                              (i + 2 >= n || d[i] * d[i + 1] > 0);
        if (monotone) {
            const double limit = 3 * std::min(std::fabs(d[i - 1]), std::fabs(d[i]));
            m = m * d[i] <= 0 ? 0.0 : std::copysign(std::min(std::fabs(m), limit), d[i]);
        } else if (d[i - 1] == 0 || d[i] == 0) {
            // Zero slopes at both ends keep a segment of equal values exactly flat.
            m = 0;
        }
        slope_[i] = m;
    }
    // the end slopes must keep the end segments monotone
    for (std::size_t i : {std::size_t{0}, n - 1}) {
        const double di = d[i == 0 ? 0 : n - 2];
        if (slope_[i] * di < 0) slope_[i] = 0;
        // For U = 64, 1 at r = 1, 2 the core slope is -384 and the secant -63, so the slope is cut
        // to -189. U stays continuous at the table's end, but dU then jumps.
        if (std::fabs(slope_[i]) > 3 * std::fabs(di)) slope_[i] = 3 * di;
    }
}

PowerTail Tabulated::power_tail() const
{
    const double r_last = r_.back();
    // The coefficient U_last r_last^k makes a r^-k equal to the continuation used by U: -0.001 at
    // r = 4 with k = 6 gives -4.096.
    if (k_tail_ > 0) return {true, r_last, {{U_.back() * std::pow(r_last, k_tail_), k_tail_}}};
    return {true, r_last, {}};
}

std::size_t Tabulated::segment(double r) const
{
    const auto it = std::upper_bound(r_.begin(), r_.end(), r);
    const auto i = static_cast<std::size_t>(it - r_.begin());
    // The clamp keeps the index between 0 and n - 2. For knots 1, 2, 4, r = 2 starts segment 1,
    // and r = 4 stays in it with t = 1 instead of running past the end.
    return std::min(std::max(i, std::size_t{1}), r_.size() - 1) - 1;
}

double Tabulated::U(double r) const
{
    const std::size_t n = r_.size();
    if (r < r_[0]) return U_[0] * std::pow(r_[0] / r, k_core_);
    if (r > r_[n - 1]) return k_tail_ > 0 ? U_[n - 1] * std::pow(r_[n - 1] / r, k_tail_) : 0.0;
    const std::size_t i = segment(r);
    const double h = r_[i + 1] - r_[i], t = (r - r_[i]) / h;
    const double h00 = (1 + 2 * t) * (1 - t) * (1 - t), h10 = t * (1 - t) * (1 - t);
    const double h01 = t * t * (3 - 2 * t), h11 = t * t * (t - 1);
    // The basis is in t, so the slopes, which are per unit r, are multiplied by h.
    return h00 * U_[i] + h10 * h * slope_[i] + h01 * U_[i + 1] + h11 * h * slope_[i + 1];
}

double Tabulated::dU(double r) const
{
    const std::size_t n = r_.size();
    if (r < r_[0]) return -k_core_ * U(r) / r;
    if (r > r_[n - 1]) return k_tail_ > 0 ? -k_tail_ * U(r) / r : 0.0;
    const std::size_t i = segment(r);
    const double h = r_[i + 1] - r_[i], t = (r - r_[i]) / h;
    const double d00 = 6 * t * (t - 1), d10 = (1 - t) * (1 - 3 * t), d01 = -d00, d11 = t * (3 * t - 2);
    return (d00 * U_[i] + d01 * U_[i + 1]) / h + d10 * slope_[i] + d11 * slope_[i + 1];
}

// a and b must lie in one piece, knots included; U_step splits at the knots to ensure this.
double Tabulated::piece_difference(double a, double b, double d) const
{
    const std::size_t n = r_.size();
    if (b <= r_[0] || a >= r_[n - 1]) {
        // power law: U(a) - U(b) = U(b) expm1(k log1p(d / a))
        const double k = b <= r_[0] ? k_core_ : k_tail_;
        if (k == 0) return 0.0;
        return U(b) * std::expm1(k * std::log1p(d / a));
    }
    // The midpoint picks the segment because a or b may sit on a knot, where segment(b) would
    // return the next one.
    const std::size_t i = segment(0.5 * (a + b));
    const double h = r_[i + 1] - r_[i];
    // Coefficients of the cubic in powers of t; the constant U_i is left out since it cancels in
    // the difference.
    const double c1 = h * slope_[i];
    const double c2 = -3 * U_[i] - 2 * h * slope_[i] + 3 * U_[i + 1] - h * slope_[i + 1];
    const double c3 = 2 * U_[i] + h * slope_[i] - 2 * U_[i + 1] + h * slope_[i + 1];
    const double ta = (a - r_[i]) / h, tb = (b - r_[i]) / h;
    // p(ta) - p(tb) = -(tb - ta) (c1 + c2 (ta + tb) + c3 (ta^2 + ta tb + tb^2))
    return -(d / h) * (c1 + c2 * (ta + tb) + c3 * (ta * ta + ta * tb + tb * tb));
}

double Tabulated::U_step(double y, double delta) const
{
    const double a = 1 / y, z = y - delta;
    // The outer radius is infinite here, where U is 0.
    if (!(z > 0)) return U(a);
    const double b = 1 / z, d = delta / (y * z);  // b - a
    if (d > 1e-3 * a) return U(a) - U(b);
    // split at the knots between a and b (the table's ends included)
    double total = 0, from = a;
    // The search is strictly above a, so a start on a knot creates no empty piece.
    const auto knot = std::upper_bound(r_.begin(), r_.end(), a);
    for (auto it = knot; it != r_.end() && *it < b; ++it) {
        total += piece_difference(from, *it, *it - from);
        from = *it;
    }
    // While no knot has been crossed, d from delta is used: at y = 1, delta = 1e-12 it has nearly
    // full precision, whereas b - a keeps only about four digits.
    return total + piece_difference(from, b, from == a ? d : b - from);
}

double Tabulated::d2U(double r) const
{
    const std::size_t n = r_.size();
    if (r < r_[0]) return k_core_ * (k_core_ + 1) * U(r) / (r * r);
    if (r > r_[n - 1]) return k_tail_ > 0 ? k_tail_ * (k_tail_ + 1) * U(r) / (r * r) : 0.0;
    const std::size_t i = segment(r);
    const double h = r_[i + 1] - r_[i], t = (r - r_[i]) / h;
    const double e00 = 12 * t - 6, e10 = 6 * t - 4, e01 = -e00, e11 = 6 * t - 2;
    // Linear in t within a segment, so d2U may jump at the knots; at an inner knot the segment to
    // its right is used.
    return (e00 * U_[i] + e01 * U_[i + 1]) / (h * h) + (e10 * slope_[i] + e11 * slope_[i + 1]) / h;
}

}  // namespace collision
