#include "refine/refined_solve.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "refine/exact_residual.hpp"

namespace refine {

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();

bool all_finite(const std::vector<double>& v)
{
    for (const double a : v)
        if (!std::isfinite(a)) return false;
    return true;
}

// The largest |v_k|, the first one kept among equals and NaNs never chosen over it (a
// later entry replaces the kept one only when it is greater).
double largest_magnitude(const std::vector<double>& v)
{
    double m = std::fabs(v[0]);
    for (std::size_t k = 1; k < v.size(); ++k)
        if (std::fabs(v[k]) > m) m = std::fabs(v[k]);
    return m;
}

// The refinement of one right-hand side, A already as integers over one exponent.
Refined refined_with(const ScaledVector& A_scaled, const double* L, const double* b, std::size_t n,
                     int max_steps)
{
    const ScaledVector b_scaled = scaled(b, n);
    std::vector<double> x = cholesky_solve(L, n, std::vector<double>(b, b + n));
    std::vector<double> dx = x;
    for (int step = 0; step < max_steps; ++step) {
        const std::optional<std::vector<double>> r = exact_residual(A_scaled, b_scaled, x);
        if (!r) return {Outcome::out_of_range, x};
        bool any = false;
        for (const double ri : *r) any = any || ri != 0.0;
        if (!any) return {Outcome::converged, x};
        dx = cholesky_solve(L, n, *r);
        std::vector<double> x_new(n);
        for (std::size_t k = 0; k < n; ++k) x_new[k] = x[k] + dx[k];
        if (!all_finite(x_new)) break;
        // The residual is not zero, so b is not, and x = 0 solves nothing: a correction
        // that vanishes there (a factor too large to resolve the residual) is no convergence.
        bool converged = largest_magnitude(x_new) > 0.0;
        for (std::size_t k = 0; k < n; ++k)
            converged = converged && std::fabs(dx[k]) <= 2.0 * eps * std::fabs(x_new[k]);
        x = x_new;
        if (converged) return {Outcome::converged, x};
    }
    // Components that are zero in exact arithmetic can wobble at a few ulp of the
    // largest one and never meet the componentwise test: accept those normwise.
    const bool b_zero = largest_magnitude(std::vector<double>(b, b + n)) == 0.0;
    if (all_finite(x) && (largest_magnitude(x) > 0.0 || b_zero) &&
        largest_magnitude(dx) <= 4.0 * eps * largest_magnitude(x))
        return {Outcome::converged, x};
    return {Outcome::not_converged, x};
}

}  // namespace

std::vector<double> cholesky_solve(const double* L, std::size_t n, const std::vector<double>& b)
{
    std::vector<double> y(n), x(n);
    for (std::size_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (std::size_t j = 0; j < i; ++j) s = s + L[i * n + j] * y[j];
        y[i] = (b[i] - s) / L[i * n + i];
    }
    for (std::size_t i = n; i-- > 0;) {
        double s = 0.0;
        for (std::size_t k = i + 1; k < n; ++k) s = s + L[k * n + i] * x[k];
        x[i] = (y[i] - s) / L[i * n + i];
    }
    return x;
}

Refined refined_solve(const double* A, const double* L, const double* b, std::size_t n,
                      int max_steps)
{
    return refined_with(scaled(A, n * n), L, b, n, max_steps);
}

std::vector<Refined> refined_solves(const double* A, const double* L, const double* B,
                                    std::size_t k, std::size_t n, int max_steps)
{
    const ScaledVector A_scaled = scaled(A, n * n);
    std::vector<Refined> out;
    out.reserve(k);
    for (std::size_t i = 0; i < k; ++i) out.push_back(refined_with(A_scaled, L, B + i * n, n, max_steps));
    return out;
}

}  // namespace refine
