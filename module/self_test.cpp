/*
 * Checks the factorial and power arithmetic against values worked out by hand, then a small model
 * for its parameters and the size of a few coefficients. Each check has its own return code and
 * the first failure ends the run, so 0 means that all passed. cpp_tests runs the arithmetic first,
 * and the model is tried only if that succeeds.
 */
#include "module/self_test.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "arithmetic/frac.hpp"
#include "arithmetic/min_max.hpp"
#include "arithmetic/product.hpp"
#include "arithmetic/product_operators.hpp"
#include "model/fluxmere.hpp"

namespace {

// An absolute bound, whatever the size of the value. Near 435000 neighbouring doubles lie about
// 5.8e-11 apart, so check 17 tolerates an error of one step but not of two.
constexpr double tolerance = 1e-10;

// A NaN difference is not greater than the tolerance, so it does not fail.
bool differs(double computed, double expected) { return std::fabs(computed - expected) > tolerance; }

// Expects a magnitude: callers pass fabs, since a negative value would fall below the lower bound.
// Zero is out of bounds as well.
bool out_of_bounds(double a) { return a < 1e-10 || a > 1e12; }

}  // namespace

std::int32_t arithmetic_self_test()
{
    const Product p1(2);
    const Product p2(3.5);

    Product p3 = Product(Fac(3));
    if (differs(p3.eval(), 6)) return 1;

    // int_max(0, 1) is 1, so this is 1! * 2 = 2.
    p3 = Fac(int_max(0, 1)) * 2.0;
    if (differs(p3.eval(), 2)) return 2;

    p3 = Fac(3) * 3.0;
    if (differs(p3.eval(), 18)) return 3;

    p3 = p1 * p2;
    if (differs(p3.eval(), 7)) return 4;

    double v = p3.eval();
    p3 *= 2;
    if (differs(p3.eval(), 2 * v)) return 5;

    p3 = 2 * p1;
    if (differs(p3.eval(), 4)) return 6;

    p3 = 3 * p2;
    if (differs(p3.eval(), 10.5)) return 7;

    v = p3.eval();
    p3 *= 4;
    if (differs(p3.eval(), 4 * v)) return 8;

    p3 = 1.5 * p1;
    if (differs(p3.eval(), 3)) return 9;

    p3 = Product(1.5 * p1);
    if (differs(p3.eval(), 3)) return 10;

    v = p3.eval();
    p3 *= 4.1;
    if (differs(p3.eval(), 4.1 * v)) return 11;

    p3 = ipow(2, 3);
    if (differs(p3.eval(), 8)) return 12;

    Frac f1 = p1 / p2;
    if (differs(f1.eval(), p1.eval() / p2.eval())) return 16;

    // 500!/499! = 500 and 30!/28! = 30 * 29 = 870, which gives 435000. 500! alone is far beyond
    // the range of a double, so numerator and denominator cannot be evaluated separately.
    Frac f2 = (Fac(500) * Fac(30)) / (Fac(499) * Fac(28));
    const double value17 = f2.eval();
    if (differs(value17, 435000)) {
        std::printf("Frac : %E\n", std::fabs(value17 - 435000));
        return 17;
    }

    Frac f3 = 2.25 / p1;
    if (differs(f3.eval(), 2.25 / p1.eval())) return 18;

    Frac f4 = p2 / 4.1;
    if (differs(f4.eval(), p2.eval() / 4.1)) return 19;

    Frac f5 = ipow(10, 100) / ipow(10, 98);
    if (differs(f5.eval(), 100)) return 20;

    Frac f7 = p1 / 3.0;
    if (differs(f7.eval(), p1.eval() / 3)) return 21;

    Frac f8 = 4.0 / p1;
    if (differs(f8.eval(), 4 / p1.eval())) return 22;

    // The 3! cancels and leaves 5/3.5, so multiplying by 3.5 gives 5 and by 7 gives 10.
    const Frac f6 = (Fac(3) * 5.0) / (Fac(3) * 3.5);
    Frac f6_times_3_5 = f6 * 3.5;
    if (differs(f6_times_3_5.eval(), 5)) return 23;

    Frac f6_times_7 = f6 * 7;
    if (differs(f6_times_7.eval(), 10)) return 24;

    double x = 4.0;
    // 4!/2^3 = 24/8 = 3, added to 4 through the fraction's use as a double.
    x += Product(Fac(4)) / ipow(2, 3);
    if (differs(x, 7)) return 25;

    Frac f9 = Frac(Product(3)) * Frac(Product(1), Product(5));
    if (differs(f9.eval(), 0.6)) return 26;

    return 0;
}

std::int32_t model_self_test()
{
    Fluxmere model({5.5, 10.1}, {{1.5, 2.0}, {2.0, 2.5}}, {0.3, 0.7}, 5);

    if (differs(model.x1, 0.3) || differs(model.x2, 0.7) || differs(model.m0, 15.6) ||
        differs(model.sigma1, 1.5) || differs(model.sigma2, 2.5) || differs(model.sigma12, 2)) {
        return 27;
    }
    // No reference values are compared here; the three coefficients only have to be neither
    // vanishing nor huge.
    if (out_of_bounds(std::fabs(model.A(1, 1, 1, 1)))) return 28;
    if (out_of_bounds(std::fabs(model.A_prime(1, 1, 1, 1)))) return 29;
    if (out_of_bounds(std::fabs(model.A_trippleprime(2, 3, 2, 2)))) return 30;
    return 0;
}

std::int32_t cpp_tests()
{
    const std::int32_t arithmetic = arithmetic_self_test();
    if (arithmetic != 0) return arithmetic;
    return model_self_test();
}
