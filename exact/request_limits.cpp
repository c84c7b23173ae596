/*
 * Estimates what a request will cost from closed formulas, without doing any of its work, and
 * turns an excessive estimate into an exception. The three cost functions each return seconds and
 * bytes for one stage, sharing the helpers for operand growth and multiply-add time. Nothing here
 * adds the stages up: refuse_beyond_limits judges the single Cost it is given.
 */
#include "request_limits.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace exact {

namespace {

// The sign is ignored and zero counts as one bit, so equal masses still give a positive width.
double bits(const mpz_class& x) { return static_cast<double>(mpz_sizeinbase(x.get_mpz_t(), 2)); }

// Bits gained per order by the sums S' (the largest), from the growth of h^t and
// the factorials.
double bits_per_order(const MassFractions& mass) { return bits(mpz_class((mass.A - mass.B) * mass.D)) + 8; }

// Seconds of one MPFR multiply-add at `precision` bits.
double multiply_add_seconds(mpfr_prec_t precision)
{
    return 0.25e-6 + 16.6e-6 * std::pow(static_cast<double>(precision) / 8192.0, 1.5);
}

double matrix_entries(int N)
{
    // Computed in double, so large N cannot overflow int; N = 1 gives n = 3 and 6 entries, one
    // triangle with its diagonal.
    const double n = 2.0 * N + 1;
    return n * (n + 1) / 2;
}

std::string gigabytes(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g GB", bytes / 1e9);
    return text;
}

std::string duration(double seconds)
{
    char text[48];
    if (seconds < 120) std::snprintf(text, sizeof text, "%.3g s", seconds);
    else if (seconds < 7200) std::snprintf(text, sizeof text, "%.3g min", seconds / 60);
    else if (seconds < 2 * 86400) std::snprintf(text, sizeof text, "%.3g h", seconds / 3600);
    else std::snprintf(text, sizeof text, "%.3g days", seconds / 86400);
    return text;
}

}  // namespace

Cost sums_cost(int N, const MassFractions& mass)
{
    const double w = bits_per_order(mass), scale = static_cast<double>(N) / 100.0;
    return {std::pow(scale, 3.7) * (0.17 + 6.4e-4 * std::pow(w, 1.45)), std::pow(scale, 3) * (20 + 0.34 * w) * 1e6};
}

Cost matrix_cost(int N, const MassFractions& mass, mpfr_prec_t precision)
{
    const double entries = matrix_entries(N);
    const double sum_bits = bits_per_order(mass) * N + 64;
    // Whole 64-bit limbs are charged: 256 bits take 80 bytes, 257 take 88.
    const double entry_bytes = 48 + 8 * std::ceil(static_cast<double>(precision) / 64);
    return {entries * (3 * multiply_add_seconds(precision) + 3e-11 * sum_bits), entries * entry_bytes};
}

Cost solve_cost(int N, mpfr_prec_t precision)
{
    const double n = 2.0 * N + 1;
    return {(n * n * n / 6 + n * n) * multiply_add_seconds(precision), 0};
}

double max_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure; the cap alone then applies.
    const double machine = pages > 0 && page > 0 ? 0.75 * static_cast<double>(pages) * static_cast<double>(page) : 0;
    const double cap = 8.0 * (1ull << 30);
    return machine > 0 ? std::min(cap, machine) : cap;
}

void refuse_beyond_limits(const std::string& what, const Cost& cost)
{
    // Time is tested first, so a request beyond both limits reports only time; an estimate equal
    // to a limit passes.
    if (cost.seconds > max_seconds) {
        throw RequestTooLarge(what + " would take about " + duration(cost.seconds) +
                              " on one core, beyond the limit of " + duration(max_seconds) +
                              "; lower N or the precision");
    }
    if (cost.bytes > max_bytes()) {
        throw RequestTooLarge(what + " would need about " + gigabytes(cost.bytes) + " of memory, beyond the limit of " +
                              gigabytes(max_bytes()) + "; lower N or the precision");
    }
}

}  // namespace exact
