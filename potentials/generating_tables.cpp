/*
 * Expands a bracket factor once as a truncated power series and then turns tables of moments into
 * bracket sums with it. The constructor multiplies out R_d E^k/k! A^-(k+7/2+d) over k and d and
 * collects the coefficients in F by powers of x and pi, which needs M1, M2, N and the precision
 * but no moments. The const method sums can therefore be applied to one moment table after
 * another: it weights the moments into W, contracts F with W, and spreads each x^i pi^j over two
 * variables whose powers index the result. The cross kind ends there, while the self kind takes
 * two more passes through sonine_.
 */
#include "potentials/generating_tables.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace viscosity {

namespace {

using exact::Real;
using Table2 = GeneratingTable::Table2;

// c x^i pi^j e^e
struct Term {
    int i, j, e;
    Real c;
};
using Polynomial = std::vector<Term>;

// Merges by the exponent triple, so a product keeps one term per monomial and the constructor's
// innermost loops stay short. The search is linear, which suits the few terms here. A coefficient
// that cancels to zero stays in the list as a term.
void add_term(Polynomial& p, int i, int j, int e, const Real& c)
{
    for (Term& t : p) {
        if (t.i == i && t.j == j && t.e == e) {
            mpfr_add(t.c.get(), t.c.get(), c.get(), MPFR_RNDN);
            return;
        }
    }
    p.push_back({i, j, e, c});
}

Polynomial times(const Polynomial& a, const Polynomial& b, mpfr_prec_t prec)
{
    Polynomial out;
    // One scratch number serves all the products, because add_term either adds it to an existing
    // term or stores a copy.
    Real c(prec);
    for (const Term& x : a) {
        for (const Term& y : b) {
            mpfr_mul(c.get(), x.c.get(), y.c.get(), MPFR_RNDN);
            add_term(out, x.i + y.i, x.j + y.j, x.e + y.e, c);
        }
    }
    return out;
}

// p is taken by value, so the caller's polynomial is unchanged; shape_of relies on this when it
// scales w for R[1] and then squares the unscaled w for R[2].
Polynomial scaled(Polynomial p, const Real& factor)
{
    for (Term& t : p) mpfr_mul(t.c.get(), t.c.get(), factor.get(), MPFR_RNDN);
    return p;
}

Real number(double x, mpfr_prec_t prec) { return exact::real_of(x, prec); }

// The result has the precision of a, so the order of the operands matters when their precisions
// differ.
Real product(const Real& a, const Real& b)
{
    Real c(a.precision());
    mpfr_mul(c.get(), a.get(), b.get(), MPFR_RNDN);
    return c;
}

// b must not be zero. The signs are kept, as in ratio(-10, 3), and the quotient is formed at prec,
// never as a double.
Real ratio(long a, long b, mpfr_prec_t prec)
{
    Real c(prec);
    mpfr_set_si(c.get(), a, MPFR_RNDN);
    mpfr_div_si(c.get(), c.get(), b, MPFR_RNDN);
    return c;
}

// The three parts R_d (d = 0, 1, 2: the power of v outside the exponential) of the
// bracket factor, and lambda, eps1, eps2 of A = 1 + lambda x, E = eps1 x + eps2 pi e.
struct Shape {
    Polynomial R[3];
    Real lambda, eps1, eps2;
};

// Both kinds give the same form, R_2 proportional to w^2 - psi/3 and R_1 to w, so the
// constructor's expansion needs no case for the kind. In every term the power of e is at least
// that of pi and exceeds it by at most 2, and F's three slots depend on that.
Shape shape_of(BracketKind kind, const Real& M1, const Real& M2, mpfr_prec_t prec)
{
    const Real one = number(1, prec), M1M2 = product(M1, M2), M1sq = product(M1, M1);
    Shape s{{}, Real(prec), Real(prec), Real(prec)};
    Polynomial w, psi;
    const auto neg = [](Real x) {
        mpfr_neg(x.get(), x.get(), MPFR_RNDN);
        return x;
    };
    const auto times_int = [](Real x, long k) {
        mpfr_mul_si(x.get(), x.get(), k, MPFR_RNDN);
        return x;
    };
    if (kind == BracketKind::self) {
        // w = 1 - e - M1 e x - 2 M1^2 e pi
        w = {{0, 0, 0, one}, {0, 0, 1, neg(one)}, {1, 0, 1, neg(M1)}, {0, 1, 1, times_int(M1sq, -2)}};
        // psi = 1 + 2 M1 e x + 2 M1^2 e x^2 - 4 M1^2 e pi + 4 M1^2 e^2 pi + 4 M1^3 e^2 pi x + 4 M1^4 e^2 pi^2
        const Real M1cube = product(M1sq, M1), M1four = product(M1sq, M1sq);
        psi = {{0, 0, 0, one},
               {1, 0, 1, times_int(M1, 2)},
               {2, 0, 1, times_int(M1sq, 2)},
               {0, 1, 1, times_int(M1sq, -4)},
               {0, 1, 2, times_int(M1sq, 4)},
               {1, 1, 2, times_int(M1cube, 4)},
               {0, 2, 2, times_int(M1four, 4)}};
        s.R[0] = {{0, 0, 0, product(M1sq, ratio(5, 2, prec))}};
        s.R[1] = scaled(w, product(M1M2, ratio(10, 3, prec)));
        s.R[2] = {};
        mpfr_set(s.lambda.get(), M1.get(), MPFR_RNDN);
        s.eps1 = neg(M2);
        s.eps2 = times_int(M1M2, -2);
        // R_2 is gathered as w^2 - psi/3 before the common factor is applied. Equal monomials
        // merge: the constant 1 of w^2 and the -1/3 from psi become a single 2/3.
        const Polynomial w2 = times(w, w, prec);
        for (const Term& t : w2) add_term(s.R[2], t.i, t.j, t.e, t.c);
        for (const Term& t : psi) add_term(s.R[2], t.i, t.j, t.e, product(t.c, ratio(-1, 3, prec)));
        s.R[2] = scaled(s.R[2], product(M2, M2));
    } else {
        // w = 1 - e + e x - 2 M1 M2 e pi
        w = {{0, 0, 0, one}, {0, 0, 1, neg(one)}, {1, 0, 1, one}, {0, 1, 1, times_int(M1M2, -2)}};
        // psi = 1 - 2 e x + 2 e x^2 - 4 M1 M2 e pi + 4 M1 M2 e^2 pi - 4 M1 M2 e^2 pi x + 4 M1^2 M2^2 e^2 pi^2
        psi = {{0, 0, 0, one},
               {1, 0, 1, number(-2, prec)},
               {2, 0, 1, number(2, prec)},
               {0, 1, 1, times_int(M1M2, -4)},
               {0, 1, 2, times_int(M1M2, 4)},
               {1, 1, 2, times_int(M1M2, -4)},
               {0, 2, 2, times_int(product(M1M2, M1M2), 4)}};
        s.R[0] = {{0, 0, 0, product(M1M2, ratio(5, 2, prec))}};
        s.R[1] = scaled(w, product(M1M2, ratio(-10, 3, prec)));
        const Polynomial w2 = times(w, w, prec);
        for (const Term& t : w2) add_term(s.R[2], t.i, t.j, t.e, t.c);
        for (const Term& t : psi) add_term(s.R[2], t.i, t.j, t.e, product(t.c, ratio(-1, 3, prec)));
        s.R[2] = scaled(s.R[2], M1M2);
        // With lambda = -1 the base is A = 1 - x, so the expansion of A^-s has only positive
        // coefficients, for example 1 + (7/2) x + (63/8) x^2 for s = 7/2.
        s.lambda = number(-1, prec);
        s.eps1 = number(-1, prec);
        s.eps2 = times_int(M1M2, 2);
    }
    return s;
}

constexpr int slots = 3;  // s = 0, 1, 2

}  // namespace

// Counts in double, so a large table gives a large estimate and not an overflowed integer product.
// For N = 1 the rows i = 0, 1, 2 hold 2, 1 and 1 cells, so cells = 4. The row lengths must agree
// with the resize of F_ in the constructor.
double GeneratingTable::numbers(int N)
{
    // F: cells x^i pi^j (i + 2j <= 2N, j <= N) of (2N+3) * 3 numbers; the smaller tables
    double cells = 0;
    for (int i = 0; i <= 2 * N; ++i) cells += std::min((2 * N - i) / 2 + 1, N + 1);
    return cells * (r_max(N) + 1) * slots + 3.0 * (2 * N + 3) * (2 * N + 3);
}

// The tables are built in order of need: binomial_ before spread_, and both the shape and the eps
// powers before F_ is filled. A null memory skips the checks; otherwise the account is consulted
// after each row of F_ and at each k. A negative N throws before any table is sized.
GeneratingTable::GeneratingTable(BracketKind kind, const Real& M1, const Real& M2, int N, mpfr_prec_t prec,
                                 const exact::MemoryAccount* memory)
    : kind_(kind), N_(N), precision_(prec)
{
    const auto check_memory = [memory] {
        if (memory != nullptr) memory->check();
    };
    if (N < 0) throw std::invalid_argument("order N must be >= 0; got " + std::to_string(N));
    const int R = r_max(N), I = 2 * N;
    const auto n_of = [](int k) { return static_cast<std::size_t>(k); };

    // Pascal's triangle up to row 2N+2. The expansion needs rows k <= 2N, and sums reads rows m up
    // to l_max(N); at N = 0 the index j + s already reaches 2, which is why two extra rows are
    // kept.
    binomial_.assign(n_of(I + 3), {});
    for (int n = 0; n <= I + 2; ++n) {
        binomial_[n_of(n)].assign(n_of(n + 1), Real(prec));
        for (int k = 0; k <= n; ++k) {
            Real& b = binomial_[n_of(n)][n_of(k)];
            if (k == 0 || k == n) mpfr_set_ui(b.get(), 1, MPFR_RNDN);
            else mpfr_add(b.get(), binomial_[n_of(n - 1)][n_of(k - 1)].get(), binomial_[n_of(n - 1)][n_of(k)].get(), MPFR_RNDN);
        }
    }
    c_.assign(n_of(l_max(N) + 1), Real(prec));
    // The odd l share 1/2, while an even l gives l/(2(l+1)), for example 1/3 for l = 2 and 2/5 for
    // l = 4.
    for (int l = 1; l <= l_max(N); ++l) c_[n_of(l)] = l % 2 != 0 ? ratio(1, 2, prec) : ratio(l, 2 * (l + 1), prec);

    // x^i -> first^m second^(i-m): C(i, m) (self), C(i, m) M2^m M1^(i-m) (cross)
    spread_.assign(n_of(I + 1), {});
    // This is the binomial expansion of x = first + second (self) or x = M2 first + M1 second
    // (cross), with pi the product of the two variables.
    for (int i = 0; i <= I; ++i) {
        spread_[n_of(i)].assign(n_of(i + 1), Real(prec));
        for (int m = 0; m <= i; ++m) {
            Real& x = spread_[n_of(i)][n_of(m)];
            mpfr_set(x.get(), binomial_[n_of(i)][n_of(m)].get(), MPFR_RNDN);
            if (kind == BracketKind::cross) {
                Real w(prec);
                mpfr_pow_ui(w.get(), M2.get(), static_cast<unsigned long>(m), MPFR_RNDN);
                mpfr_mul(x.get(), x.get(), w.get(), MPFR_RNDN);
                mpfr_pow_ui(w.get(), M1.get(), static_cast<unsigned long>(i - m), MPFR_RNDN);
                mpfr_mul(x.get(), x.get(), w.get(), MPFR_RNDN);
            }
        }
    }
    // C(p + 5/2, p - a) = prod_{t=a+1}^{p} (2t + 5) / (2^(p-a) (p-a)!)
    sonine_.assign(n_of(N + 1), {});
    for (int p = 0; p <= N; ++p) {
        sonine_[n_of(p)].assign(n_of(p + 1), Real(prec));
        for (int a = 0; a <= p; ++a) {
            Real& x = sonine_[n_of(p)][n_of(a)];
            mpfr_set_ui(x.get(), 1, MPFR_RNDN);
            // The product is empty for a = p and leaves 1. For p = 2, a = 0 it is (7/2)(9/4) =
            // 63/8, which is C(9/2, 2).
            for (int t = a + 1; t <= p; ++t) {
                mpfr_mul_ui(x.get(), x.get(), static_cast<unsigned long>(2 * t + 5), MPFR_RNDN);
                mpfr_div_ui(x.get(), x.get(), static_cast<unsigned long>(2 * (t - a)), MPFR_RNDN);
            }
        }
    }

    // Only cells with i + 2j <= 2N are stored, since x^i pi^j spreads onto powers a + b = i + 2j
    // and both a and b stop at N. The fill below adds into these numbers, so it relies on
    // Real(prec) starting at zero.
    F_.assign(n_of(I + 1), {});
    for (int i = 0; i <= I; ++i) {
        F_[n_of(i)].resize(n_of((I - i) / 2 + 1 > N + 1 ? N + 1 : (I - i) / 2 + 1));
        for (auto& cell : F_[n_of(i)]) cell.assign(n_of((R + 1) * slots), Real(prec));
        check_memory();
    }

    const Shape sh = shape_of(kind, M1, M2, prec);
    Real inverse_factorial = number(1, prec), a(prec), coefficient(prec), term(prec);
    std::vector<Real> b(n_of(I + 1), Real(prec));
    std::vector<Real> eps1_power(n_of(I + 1), Real(prec)), eps2_power(n_of(N + 1), Real(prec));
    mpfr_set_ui(eps1_power[0].get(), 1, MPFR_RNDN);
    for (int k = 1; k <= I; ++k) mpfr_mul(eps1_power[n_of(k)].get(), eps1_power[n_of(k - 1)].get(), sh.eps1.get(), MPFR_RNDN);
    mpfr_set_ui(eps2_power[0].get(), 1, MPFR_RNDN);
    for (int j = 1; j <= N; ++j) mpfr_mul(eps2_power[n_of(j)].get(), eps2_power[n_of(j - 1)].get(), sh.eps2.get(), MPFR_RNDN);
    // E^k has degree >= k in the variables, each of which reaches at most N: k <= 2N
    for (int k = 0; k <= I; ++k) {
        check_memory();
        // Keeps 1/k! as a running value, so k must rise by one from 0 and this division must come
        // before the value is used.
        if (k > 0) mpfr_div_ui(inverse_factorial.get(), inverse_factorial.get(), static_cast<unsigned long>(k), MPFR_RNDN);
        for (int d = 0; d <= 2; ++d) {
            // A^-s = sum_n b_n x^n, s = k + 7/2 + d: b_n = b_(n-1) (-(s + n - 1)/n) lambda
            mpfr_set_ui(b[0].get(), 1, MPFR_RNDN);
            // The recurrence is doubled to stay in integers: -(s + n - 1)/n becomes -(2(k + d + n
            // - 1) + 7)/(2n). For k = d = 0 it gives b_1 = -(7/2) lambda and b_2 = (63/8)
            // lambda^2.
            for (int n = 1; n <= I; ++n) {
                mpfr_mul_si(b[n_of(n)].get(), b[n_of(n - 1)].get(), -(2 * (k + d + n - 1) + 7), MPFR_RNDN);
                mpfr_div_ui(b[n_of(n)].get(), b[n_of(n)].get(), static_cast<unsigned long>(2 * n), MPFR_RNDN);
                mpfr_mul(b[n_of(n)].get(), b[n_of(n)].get(), sh.lambda.get(), MPFR_RNDN);
            }
            const int r = k + d;
            for (int jk = 0; jk <= k && jk <= N; ++jk) {
                // C(k, jk) eps1^(k-jk) eps2^jk / k!: x^(k-jk) pi^jk e^jk
                mpfr_mul(a.get(), binomial_[n_of(k)][n_of(jk)].get(), inverse_factorial.get(), MPFR_RNDN);
                mpfr_mul(a.get(), a.get(), eps1_power[n_of(k - jk)].get(), MPFR_RNDN);
                mpfr_mul(a.get(), a.get(), eps2_power[n_of(jk)].get(), MPFR_RNDN);
                for (const Term& t : sh.R[d]) {
                    // E^k brings e and pi to the same power jk, so jk cancels from the excess s of
                    // e over pi and only the term of R_d decides the slot. The full power of e is
                    // j + s, which sums uses to pick the row of W.
                    const int j = jk + t.j, s = t.e - t.j, i0 = k - jk + t.i;
                    // Powers only grow from here, as A^-s adds further x, so a term already
                    // outside the stored cells can be dropped with no effect on those kept. The
                    // same bound keeps n within b.
                    if (j > N || i0 + 2 * j > I) continue;
                    mpfr_mul(coefficient.get(), a.get(), t.c.get(), MPFR_RNDN);
                    for (int n = 0; i0 + n + 2 * j <= I; ++n) {
                        mpfr_mul(term.get(), coefficient.get(), b[n_of(n)].get(), MPFR_RNDN);
                        Real& f = F(i0 + n, j, r, s);
                        mpfr_add(f.get(), f.get(), term.get(), MPFR_RNDN);
                    }
                }
            }
        }
    }
}

// The r and s of a cell lie in one flat array, slots numbers per r. The indices are not checked: i
// + 2j <= 2N, r <= r_max(N) and s in 0..2 are the caller's duty.
const Real& GeneratingTable::F(int i, int j, int r, int s) const
{
    return F_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)][static_cast<std::size_t>(r * slots + s)];
}

Real& GeneratingTable::F(int i, int j, int r, int s)
{
    return F_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)][static_cast<std::size_t>(r * slots + s)];
}

// Returns an (N+1) by (N+1) table. The moments must reach l_max(N) and r_max(N) or
// std::invalid_argument is thrown; with even_only the odd rows are never read and may be empty.
Table2 GeneratingTable::sums(const Table2& M, bool even_only) const
{
    const mpfr_prec_t prec = precision_;
    const int N = N_, R = r_max(N), L = l_max(N), I = 2 * N;
    const auto n_of = [](int k) { return static_cast<std::size_t>(k); };
    Real t(prec);
    // W[m][r] = sum_{l=1}^{m} C(m, l) (-1)^l c_l M_l(r): e^m = (1 - cos chi)^m, l = 0 dropped
    Table2 cM(n_of(L + 1));
    for (int l = 1; l <= L; ++l) {
        if (even_only && l % 2 != 0) continue;
        if (M.size() <= n_of(l) || M[n_of(l)].size() <= n_of(R)) {
            throw std::invalid_argument("moments must hold l = 1.." + std::to_string(L) + ", r = 0.." + std::to_string(R));
        }
        cM[n_of(l)].assign(n_of(R + 1), Real(prec));
        for (int r = 0; r <= R; ++r) mpfr_mul(cM[n_of(l)][n_of(r)].get(), M[n_of(l)][n_of(r)].get(), c_[n_of(l)].get(), MPFR_RNDN);
    }
    // For m = 2 the row is -M_1(r) + M_2(r)/3, or M_2(r)/3 alone with even_only. Row 0 is never
    // added to and stays zero, so the cells of F with j + s = 0 contribute nothing.
    Table2 W(n_of(L + 1), std::vector<Real>(n_of(R + 1), Real(prec)));
    for (int m = 1; m <= L; ++m) {
        // Starts and steps by 2 with even_only because the odd rows of cM were left empty above.
        for (int l = even_only ? 2 : 1; l <= m; l += even_only ? 2 : 1) {
            for (int r = 0; r <= R; ++r) {
                mpfr_mul(t.get(), binomial_[n_of(m)][n_of(l)].get(), cM[n_of(l)][n_of(r)].get(), MPFR_RNDN);
                if (l % 2 != 0) mpfr_neg(t.get(), t.get(), MPFR_RNDN);
                mpfr_add(W[n_of(m)][n_of(r)].get(), W[n_of(m)][n_of(r)].get(), t.get(), MPFR_RNDN);
            }
        }
    }
    // G(i, j) = sum_{r, s} F(i, j, r, s) W(j + s, r), then x^i pi^j into the two variables
    Table2 H(n_of(N + 1), std::vector<Real>(n_of(N + 1), Real(prec)));
    Real G(prec);
    for (int i = 0; i <= I; ++i) {
        // The loop bound is the stored row length, so j + s reaches N + 2 at most, and l_max(N)
        // must be no smaller for W to have that row.
        for (int j = 0; j < static_cast<int>(F_[n_of(i)].size()); ++j) {
            mpfr_set_zero(G.get(), 1);
            // v^k comes with x^(k-j') pi^j', j' <= j: r = k + d <= i + j + 2
            for (int r = 0; r <= std::min(R, i + j + 2); ++r) {
                for (int s = 0; s < slots; ++s) {
                    mpfr_mul(t.get(), F(i, j, r, s).get(), W[n_of(j + s)][n_of(r)].get(), MPFR_RNDN);
                    mpfr_add(G.get(), G.get(), t.get(), MPFR_RNDN);
                }
            }
            for (int m = 0; m <= i; ++m) {
                const int a = j + m, b = j + i - m;
                // A stored cell can still spread beyond the wanted square. For N = 1, x^2 goes to
                // (0,2), (1,1) and (2,0), and only (1,1) is kept, with C(2,1) = 2 in the self
                // case.
                if (a > N || b > N) continue;
                mpfr_mul(t.get(), spread_[n_of(i)][n_of(m)].get(), G.get(), MPFR_RNDN);
                mpfr_add(H[n_of(a)][n_of(b)].get(), H[n_of(a)][n_of(b)].get(), t.get(), MPFR_RNDN);
            }
        }
    }
    if (kind_ == BracketKind::cross) return H;
    // self: S(p, q) = sum_{a <= p, b <= q} C(p+5/2, p-a) C(q+5/2, q-b) H(a, b)
    Table2 U(n_of(N + 1), std::vector<Real>(n_of(N + 1), Real(prec)));
    for (int p = 0; p <= N; ++p) {
        for (int b = 0; b <= N; ++b) {
            for (int a = 0; a <= p; ++a) {
                mpfr_mul(t.get(), sonine_[n_of(p)][n_of(a)].get(), H[n_of(a)][n_of(b)].get(), MPFR_RNDN);
                mpfr_add(U[n_of(p)][n_of(b)].get(), U[n_of(p)][n_of(b)].get(), t.get(), MPFR_RNDN);
            }
        }
    }
    Table2 S(n_of(N + 1), std::vector<Real>(n_of(N + 1), Real(prec)));
    for (int p = 0; p <= N; ++p) {
        for (int q = 0; q <= N; ++q) {
            for (int b = 0; b <= q; ++b) {
                mpfr_mul(t.get(), sonine_[n_of(q)][n_of(b)].get(), U[n_of(p)][n_of(b)].get(), MPFR_RNDN);
                mpfr_add(S[n_of(p)][n_of(q)].get(), S[n_of(p)][n_of(q)].get(), t.get(), MPFR_RNDN);
            }
        }
    }
    return S;
}

}  // namespace viscosity
