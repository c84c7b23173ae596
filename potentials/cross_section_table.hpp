#pragma once

#include <memory>
#include <vector>

#include "potentials/cross_section.hpp"
#include "potentials/potential.hpp"

namespace collision {

// Q^(l)*(g), l = 1..l_max, for every reduced speed g > 0, with an estimate of its
// absolute error.
class CrossSectionSource {
public:
    virtual ~CrossSectionSource() = default;
    virtual int l_max() const = 0;
    virtual double Q(int l, double g) const = 0;
    // out[l-1] = Q(l, g) for l = 1..l_max (l_max at most this source's)
    virtual void Q_all(double g, int l_max, double* out) const
    {
        for (int l = 1; l <= l_max; ++l) out[l - 1] = Q(l, g);
    }
    virtual double Q_error(int l, double g) const = 0;
    // Q_error(l, g) / Q(l, g)
    virtual double Q_relative_error(int l, double g) const { return Q_error(l, g) / Q(l, g); }
    // sqrt of the critical orbiting energy (where Q is not smooth in g), 0 if none.
    virtual double g_crit() const { return 0.0; }
    // The g where Q is pieced together (its derivatives jump there), ascending; none
    // when Q is smooth apart from g_crit.
    virtual std::vector<double> g_breaks() const { return {}; }
};

// Rigid spheres: Q^(l)* = 1.
class RigidSphereCrossSections : public CrossSectionSource {
public:
    explicit RigidSphereCrossSections(int l_max) : l_max_(l_max) {}
    int l_max() const override { return l_max_; }
    double Q(int, double) const override { return 1.0; }
    double Q_error(int, double) const override { return 0.0; }

private:
    int l_max_;
};

// An inverse power U = r^-n: by the scaling r -> r g^(-2/n), Q^(l)*(g) = A_l g^(-4/n)
// exactly, with A_l = Q^(l)*(1) computed once (with the b quadrature's error estimate).
class PowerLawCrossSections : public CrossSectionSource {
public:
    PowerLawCrossSections(const Potential& U, int l_max, const exact::Control& control = {});
    int l_max() const override { return static_cast<int>(A_.Q.size()); }
    double Q(int l, double g) const override;
    double Q_error(int l, double g) const override;

private:
    double n_;
    CrossSections A_;
};

// Any potential: ln Q on panels in ln g from g_lo = 2e-2 to g_hi = 1e3 (Q is close
// to a power of g away from g_crit), a Chebyshev-Lobatto interpolant of degree 16
// per panel; towards g_crit, where Q is not smooth, the panels shrink geometrically
// (the narrowest with degree 8; just above g_crit the four wider levels in two
// panels each, and half-width panels for one unit of ln g beyond them). Outside, the power law of the two outermost nodes
// continues. The error estimate of a panel is the distance between the interpolant
// and a direct computation at one point between the nodes, plus the largest error
// estimate of the b quadrature (from three resolutions) at its two ends and every
// eighth node.
class TabulatedCrossSections : public CrossSectionSource {
public:
    TabulatedCrossSections(const Potential& U, int l_max, const exact::Control& control = {});
    int l_max() const override { return l_max_; }
    double Q(int l, double g) const override;
    void Q_all(double g, int l_max, double* out) const override;
    double Q_error(int l, double g) const override;
    double Q_relative_error(int l, double g) const override;
    double g_crit() const override { return g_crit_; }
    std::vector<double> g_breaks() const override;

private:
    struct Panel {
        double lo, hi;  // in ln g
        int degree;  // of the interpolant
        std::vector<std::vector<double>> Q;  // ln Q, [l-1][node j], node j at t = cos(pi j / degree)
        std::vector<double> error;           // [l-1], relative
        double ln_g(int j) const;
        double interpolate(int l, double ln_g) const;
        // every l <= l_max at once (the barycentric weights shared)
        void interpolate_all(int l_max, double ln_g, double* out) const;
    };
    const Panel& panel_of(double ln_g) const;

    int l_max_;
    double g_crit_;
    std::vector<Panel> panels_;
};

// The cross-sections of a potential (nullptr: rigid spheres) for l = 1..l_max.
std::shared_ptr<const CrossSectionSource> make_cross_sections(const Potential* U, int l_max,
                                                              const exact::Control& control = {});

}  // namespace collision
