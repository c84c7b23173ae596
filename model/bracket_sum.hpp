#pragma once

#include "../arithmetic/frac_lockstep.hpp"

// S = S + W(l, r) * C(l, r) over the collision orders of a bracket integral, where
// each coefficient C is a sum of terms formed as C = term + C from 0.0 in the order
// the terms are built (times a final factor for A_trippleprime). The terms of
// consecutive coefficients are built into one group of Frac records and evaluated
// together (eval_in_lockstep) whenever the group is full, so the groups stay full
// even where a coefficient has only a term or two. Values come out of a group in
// the order their terms went in; each coefficient is finished, and folded into S,
// as soon as its last term has a value, so every coefficient and S are formed
// exactly as if each term had been evaluated and added the moment it was built.
//
// The operand order of each multiplication and addition is fixed (it decides which
// of two NaNs comes out): term + C, C * W and W * C-term + S as (W C) + S with the
// product first.
class BracketSum {
public:
    // Opens the coefficient of the next collision order, weighted by omega.
    void open(double omega)
    {
        if (size_ == capacity) evaluate();
        Coefficient& c = queue_[(first_ + size_++) % capacity];
        c = Coefficient{omega, 0.0, 1.0, 0, 0, State::open};
    }

    // An empty record for the next term of the open coefficient; add() counts it
    // in once it is built.
    Frac& next()
    {
        Frac& term = terms_[count_];
        term.numerator.clear();
        term.denominator.clear();
        return term;
    }

    void add()
    {
        ++last().terms;
        if (++count_ == lockstep_width) evaluate();
    }

    // Closes the open coefficient: C itself, or factor * C.
    void close() { settle(State::plain, 1.0); }
    void close(double factor) { settle(State::scaled, factor); }

    // S after every coefficient has been folded in.
    double total()
    {
        evaluate();
        return S_;
    }

    // The value of the coefficient folded in last (a single coefficient's value).
    double last_coefficient() const { return last_coefficient_; }

private:
    enum class State { open, plain, scaled };

    struct Coefficient {
        double omega;
        double C;       // term + C over the terms that have their values
        double factor;  // applied to C when the coefficient is scaled
        int terms;      // terms built
        int valued;     // terms whose values are in C
        State state;
    };

    static constexpr int capacity = 2 * lockstep_width;

    Coefficient& last() { return queue_[(first_ + size_ - 1) % capacity]; }

    void settle(State state, double factor)
    {
        Coefficient& c = last();
        c.state = state;
        c.factor = factor;
        finish_ready();
    }

    // Evaluates the group built so far and hands its values to their coefficients.
    void evaluate()
    {
        if (count_ > 0) {
            double values[lockstep_width];
            eval_in_lockstep(terms_, count_, values);
            int b = 0;
            for (int e = 0; e < size_ && b < count_; ++e) {
                Coefficient& c = queue_[(first_ + e) % capacity];
                for (; c.valued < c.terms && b < count_; ++c.valued) c.C = plus(values[b++], c.C);
            }
            count_ = 0;
        }
        finish_ready();
    }

    // Folds the closed coefficients at the front whose terms all have values.
    void finish_ready()
    {
        while (size_ > 0) {
            const Coefficient& c = queue_[first_];
            if (c.state == State::open || c.valued < c.terms) return;
            const double C = c.state == State::scaled ? c.factor * c.C : c.C;
            last_coefficient_ = C;
            S_ = plus(times(C, c.omega), S_);
            first_ = (first_ + 1) % capacity;
            --size_;
        }
    }

    // a + b and a * b with a as the first operand.
    static double plus(double a, double b)
    {
#if defined(__SSE2__) && defined(__GNUC__)
        __asm__("addsd %1, %0" : "+x"(a) : "x"(b));
        return a;
#else
        return a + b;
#endif
    }

    static double times(double a, double b)
    {
#if defined(__SSE2__) && defined(__GNUC__)
        __asm__("mulsd %1, %0" : "+x"(a) : "x"(b));
        return a;
#else
        return a * b;
#endif
    }

    Frac terms_[lockstep_width];
    int count_ = 0;
    Coefficient queue_[capacity];
    int first_ = 0;
    int size_ = 0;
    double S_ = 0.0;
    double last_coefficient_ = 0.0;
};
