/*
 * Estimates the time and memory of a request from closed formulas and refuses it with an exception
 * when a limit is passed. The matrix and factorisation estimates build on the time and size of a
 * single number; the resulting Cost goes to refuse_beyond_bounds, whose message quotes the
 * estimate and the limit.
 */
#include "runtime/request_bounds.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace exact {

namespace {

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

double multiply_add_seconds(mpfr_prec_t precision)
{
    return 0.25e-6 + 16.6e-6 * std::pow(static_cast<double>(precision) / 8192.0, 1.5);
}

// The digits fill whole 64-bit words: 256 bits take 48 + 32 = 80 bytes, 257 bits take 88.
double number_bytes(mpfr_prec_t precision) { return 48 + 8 * std::ceil(static_cast<double>(precision) / 64); }

Cost symmetric_matrix_cost(double n, double sum_bits, mpfr_prec_t precision)
{
    // One triangle with its diagonal is enough: order 5 needs 15 entries, not 25.
    const double entries = n * (n + 1) / 2;
    return {entries * (3 * multiply_add_seconds(precision) + 3e-11 * sum_bits), entries * number_bytes(precision)};
}

Cost factorisation_cost(double n, mpfr_prec_t precision)
{
    return {(n * n * n / 6 + n * n) * multiply_add_seconds(precision), 0};
}

mpfr_prec_t checked_precision(long long precision, long long most)
{
    // Tested as a long long, before the cast to a type that may be narrower.
    if (precision < 53 || precision > most) {
        throw std::invalid_argument("precision must be between 53 and " + std::to_string(most) + " bits; got " +
                                    std::to_string(precision));
    }
    return static_cast<mpfr_prec_t>(precision);
}

Cost solve_cost(int N, mpfr_prec_t precision) { return factorisation_cost(2.0 * N + 1, precision); }

double max_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell, and then the 8 GiB cap stands alone. A machine
    // with 8 GiB gets 6 GiB.
    const double machine = pages > 0 && page > 0 ? 0.75 * static_cast<double>(pages) * static_cast<double>(page) : 0;
    const double cap = 8.0 * (1ull << 30);
    return machine > 0 ? std::min(cap, machine) : cap;
}

void refuse_beyond_bounds(const std::string& what, const Cost& cost)
{
    // Time is tested first, so a request beyond both limits reports only its time.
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
