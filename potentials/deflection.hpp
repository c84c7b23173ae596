#pragma once

#include "potentials/potential.hpp"

namespace collision {

// Where orbiting is possible: h(r) = U(r) + r U'(r)/2 is the effective potential at
// its stationary points; its largest value h_max is the critical reduced energy
// g_crit^2 below which a trajectory can orbit (0.8 for Lennard-Jones, at r = 5^(1/6)).
struct OrbitingRange {
    double g2_crit = 0;  // 0 when the potential has no attractive part that allows orbiting
    double r_crit = 0;
};
OrbitingRange orbiting_range(const Potential& U);

// The orbiting trajectory at reduced energy g^2 < g2_crit: the outer stationary
// point r0 of the effective potential U + g^2 b0^2 / r^2 that sits at the level g^2.
// Also, a little above the critical energy (g^2 < 10 g2_crit), r_barrier = r_crit,
// where trajectories that pass inside it nearly stall.
struct Orbit {
    bool exists = false;
    double r0 = 0, b0 = 0;
    double r_barrier = 0;  // r0 when orbiting, r_crit near the critical energy, else 0
};
Orbit orbit(const Potential& U, const OrbitingRange& range, double g2);

// The deflection angle chi(b, g) = pi - 2 b int_{r_c}^inf dr / (r^2 sqrt(F(r))),
// F = 1 - b^2/r^2 - U(r)/g^2, r_c the outermost root of F, in reduced units. With
// y = 1/r = y_c (1 - w^2) the square-root singularity at r_c is taken out:
//   chi = pi - 4 b y_c int_0^1 dw / sqrt(G(w)),  G = (F(y) - F(y_c)) / w^2,
// with F(y) - F(y_c) formed by Potential::U_step. orbit is the one of this energy.
// tolerance is the relative accuracy asked of the w integral.
double deflection_angle(const Potential& U, double b, double g2, const Orbit& orbit, double tolerance = 1e-11);

// chi with the r_c it found. r_c_hint (0: none), the r_c of a nearby trajectory,
// narrows the root's bracket; the result does not depend on it beyond the last bits.
struct Deflection {
    double chi, r_c;
};
Deflection deflection(const Potential& U, double b, double g2, const Orbit& orbit, double tolerance,
                      double r_c_hint);

// The outermost root r_c of F for impact parameter b at reduced energy g^2 (r_c_hint
// as above).
double closest_approach(const Potential& U, double b, double g2, const Orbit& orbit, double r_c_hint = 0.0);

}  // namespace collision
