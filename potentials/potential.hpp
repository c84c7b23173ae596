#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace collision {

// The long-range part of a potential when it is known in closed form: U(r) = sum_k
// a_k r^-n_k exactly for r >= from (no terms: U = 0 there). It fixes the small
// deflections far out, and so the part of the cross-sections beyond any finite b.
struct PowerTail {
    struct Term {
        double a, n;
    };
    bool known = false;
    double from = 0;
    std::vector<Term> terms;
    // sum_k |a_k| r^-n_k, which bounds |U| on [r, inf) for r >= from
    double bound(double r) const;
};

// A spherically symmetric pair potential in reduced units: r in units of the
// potential's length scale sigma, U in units of its energy scale eps. U must rise
// to +infinity as r -> 0 (a repulsive core) and fall to 0 faster than r^-2.
class Potential {
public:
    virtual ~Potential() = default;
    virtual double U(double r) const = 0;
    // dU/dr and d^2U/dr^2; by default central differences of U.
    virtual double dU(double r) const;
    virtual double d2U(double r) const;
    // U(1/y) - U(1/(y - delta)) for 0 <= delta < y: by default the plain difference;
    // power laws override it with a form free of cancellation for small delta.
    virtual double U_step(double y, double delta) const { return U(1 / y) - U(1 / (y - delta)); }
    // The relative accuracy worth asking of integrals over U, and how often an
    // adaptive rule may halve its intervals: a piecewise cubic is only C1, and its
    // kinks would keep the rule refining to no purpose.
    virtual double integration_tolerance() const { return 0.0; }
    virtual unsigned refinement_depth() const { return 8; }
    // The relative error that cross-sections of U cannot beat (0: none beyond the
    // quadrature's): the rounding of U's values, amplified near orbiting.
    virtual double accuracy_floor() const { return 0.0; }
    // True when the deflection's integrands are analytic: U analytic for r > 0 and,
    // at r -> infinity (y = 1/r -> 0), analytic in y (whole powers: a fractional one's
    // y^n is not, and an adaptive rule meets the tolerance that one pass would miss).
    virtual bool analytic() const { return false; }
    // n when U = r^-n exactly (Q^(l)* = A_l g^(-4/n) at every energy), else 0.
    virtual double inverse_power() const { return 0.0; }
    // U beyond some r as a sum of powers; unknown by default.
    virtual PowerTail power_tail() const { return {}; }
};

// U = r^-n, n > 2 (n = 4: Maxwell molecules).
class InversePower : public Potential {
public:
    explicit InversePower(double n);
    double U(double r) const override;
    double dU(double r) const override;
    double d2U(double r) const override;
    double U_step(double y, double delta) const override;
    double inverse_power() const override { return n_; }
    bool analytic() const override { return n_ == std::floor(n_); }
    PowerTail power_tail() const override { return {true, 0.0, {{1.0, n_}}}; }

private:
    double n_;
};

// Mie n-m, U = C (r^-n - r^-m), C = (n/(n-m)) (n/m)^(m/(n-m)), n > m > 2: a well of
// depth 1 at r = (n/m)^(1/(n-m)), zero at r = 1. Lennard-Jones 12-6 is Mie(12, 6).
// (m <= 2 is refused: tails as long as r^-2 are not supported; from r^-1 on the
// deflection falls no faster than 1/b and the transport cross-sections diverge.)
class Mie : public Potential {
public:
    Mie(double n, double m);
    double U(double r) const override;
    double dU(double r) const override;
    double d2U(double r) const override;
    double U_step(double y, double delta) const override;
    bool analytic() const override { return n_ == std::floor(n_) && m_ == std::floor(m_); }
    PowerTail power_tail() const override { return {true, 0.0, {{C_, n_}, {-C_, m_}}}; }

private:
    double n_, m_, C_;
    bool lj_;  // 12-6: integer powers instead of pow
    int n_whole_, m_whole_;  // n, m when whole numbers up to 64 (powers by multiplication), else 0
};

// A table (r_i, U_i), r increasing, interpolated by a piecewise cubic Hermite in
// (r, U) with three-point slopes, limited (Hyman) where the data are monotone so
// that it does not overshoot there. Below r_0 the first segment's power law
// U_0 (r_0/r)^k0 continues (U_0 > 0, k0 from the first two points, at least
// min_core_exponent); beyond
// r_last, U_last (r_last/r)^k with k from the last two points when they have the
// same sign and fall in magnitude (k > 2 required), else the tail is cut to 0 with
// the last cubic segment ending at U_last = 0 required.
class Tabulated : public Potential {
public:
    static constexpr double min_core_exponent = 1.0;
    Tabulated(std::vector<double> r, std::vector<double> U);
    double U(double r) const override;
    double dU(double r) const override;
    double d2U(double r) const override;
    double U_step(double y, double delta) const override;
    double integration_tolerance() const override { return 1e-8; }
    unsigned refinement_depth() const override { return 2; }
    PowerTail power_tail() const override;

private:
    std::size_t segment(double r) const;
    // U(a) - U(b) for a < b in one piece (a segment or an end's power law), formed
    // from b - a without cancellation
    double piece_difference(double a, double b, double b_minus_a) const;
    std::vector<double> r_, U_, slope_;
    double k_core_, k_tail_;
};

// A user function U(r) (reduced units); its exceptions propagate. rounding is the
// relative rounding of its values (double_rounding for doubles, 2^-24 for a function
// of float32 values). Above a double's, dU and d2U are five-point differences with
// steps that grow with its fifth and sixth roots (for doubles, the central ones of
// Potential), and integrals over U are worth resolving to rounding^(2/3) only: its
// noise would keep an adaptive rule refining to no purpose.
class Callable : public Potential {
public:
    static constexpr double double_rounding = 0x1p-53;
    explicit Callable(std::function<double(double)> U, double rounding = double_rounding);
    double U(double r) const override { return U_(r); }
    double dU(double r) const override;
    double d2U(double r) const override;
    // closer than the step of dU, a difference of rounded values is mostly their
    // rounding: there -dU at the midpoint times the distance
    double U_step(double y, double delta) const override;
    double integration_tolerance() const override;
    unsigned refinement_depth() const override { return coarse_ ? 2 : 8; }
    // the tolerance (measured on float32 Lennard-Jones: cross-sections within 5e-6)
    double accuracy_floor() const override { return integration_tolerance(); }

private:
    std::function<double(double)> U_;
    bool coarse_;  // rounding above a double's
    double rounding_, step1_, step2_;  // the relative steps of dU and d2U
};

}  // namespace collision
