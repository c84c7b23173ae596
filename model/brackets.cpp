// Bracket integrals: double sums over the collision orders (l, r) of a
// coefficient times a collision integral.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "bracket_sum.hpp"
#include "fluxmere.hpp"
#include "interrupt.hpp"
#include "mass_fraction_powers.hpp"

namespace {

using i64 = std::int64_t;

// Exchanges the model's mass fractions for the lifetime of the guard (pair
// selector 21: species 2 in the role of species 1). Exchanging twice restores
// them bit for bit, on every path out, exceptions included.
class MassFractionExchange {
public:
    MassFractionExchange(Fluxmere& model, bool active) : model_(model), active_(active)
    {
        if (active_) std::swap(model_.M1, model_.M2);
    }
    ~MassFractionExchange()
    {
        if (active_) std::swap(model_.M1, model_.M2);
    }
    MassFractionExchange(const MassFractionExchange&) = delete;
    MassFractionExchange& operator=(const MassFractionExchange&) = delete;

private:
    Fluxmere& model_;
    const bool active_;
};

constexpr std::int32_t exchanged_view = 21;
constexpr std::int32_t unlike_pair = 12;

// Opens the coefficient of each (l, r) of the full index set F(p, q) (step 1 in l)
// or the even set E(p, q) (even l only), l from first_l to min(p, q) + 1 and r from
// l to p+q+2-l, weighted by W(l, r) = omega(l, r), and has terms(l, r) append its
// terms and close it; S = S + W C in that order.
template <typename Omega, typename Terms>
double sum_over_collision_orders(i64 p, i64 q, i64 first_l, i64 step, Omega omega, Terms terms)
{
    const i64 m = std::min(p, q);
    const i64 L = p + q;
    BracketSum S;
    for (i64 l = first_l; l <= m + 1; l += step) {
        for (i64 r = l; r <= L + 2 - l; ++r) {
            check_interrupt();
            const auto l32 = static_cast<std::int32_t>(l);
            const auto r32 = static_cast<std::int32_t>(r);
            S.open(omega(l32, r32));
            terms(l32, r32, S);
        }
    }
    return S.total();
}

}  // namespace

// 8 M2^(p+1/2) M1^(q+1/2) sum_F W12(l, r) A(p, q, r, l)
double Fluxmere::H_ij(std::int32_t p, std::int32_t q, std::int32_t ij)
{
    const MassFractionExchange exchange(*this, ij == exchanged_view);
    const double S = sum_over_collision_orders(
        p, q, 1, 1, [&](std::int32_t l, std::int32_t r) { return omega_pair(unlike_pair, l, r); },
        [&](std::int32_t l, std::int32_t r, BracketSum& sum) { A_terms(p, q, r, l, sum); });
    return ((std::pow(M2, static_cast<double>(p) + 0.5) * 8) * std::pow(M1, static_cast<double>(q) + 0.5)) * S;
}

// 8 sum_F W12(l, r) A_prime(p, q, r, l)
double Fluxmere::H_i(std::int32_t p, std::int32_t q, std::int32_t ij)
{
    const MassFractionExchange exchange(*this, ij == exchanged_view);
    MassFractionPowers powers(M1, M2);
    const double S = sum_over_collision_orders(
        p, q, 1, 1, [&](std::int32_t l, std::int32_t r) { return omega_pair(unlike_pair, l, r); },
        [&](std::int32_t l, std::int32_t r, BracketSum& sum) { A_prime_terms(p, q, r, l, powers, sum); });
    return S * 8;
}

// 8 sum_E W_ij(l, r) A_trippleprime(p, q, r, l)
double Fluxmere::H_simple(std::int32_t p, std::int32_t q, std::int32_t ij) const
{
    const double S = sum_over_collision_orders(
        p, q, 2, 2, [&](std::int32_t l, std::int32_t r) { return omega_pair(ij, l, r); },
        [&](std::int32_t l, std::int32_t r, BracketSum& sum) { A_trippleprime_terms(p, q, r, l, sum); });
    return S * 8;
}
