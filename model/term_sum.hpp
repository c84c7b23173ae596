#pragma once

#include "../arithmetic/frac_lockstep.hpp"

// S = S + term over the terms of one coefficient, in the order they are built,
// starting from S = 0.0. The terms are built into a small group of Frac records and
// evaluated together (eval_in_lockstep) whenever the group is full; their values
// are then added one after another, so S is formed exactly as if each term had been
// evaluated and added the moment it was built.
class TermSum {
public:
    // An empty record for the next term; add() counts it in once it is built.
    Frac& next()
    {
        Frac& term = terms_[count_];
        term.numerator.clear();
        term.denominator.clear();
        return term;
    }

    void add()
    {
        if (++count_ == lockstep_width) flush();
    }

    double total()
    {
        flush();
        return S_;
    }

private:
    // term + S with the term as the first operand, as the sums have always added it
    // (the operand order decides which of two NaNs the sum returns).
    static double plus(double term, double S)
    {
#if defined(__SSE2__) && defined(__GNUC__)
        __asm__("addsd %1, %0" : "+x"(term) : "x"(S));
        return term;
#else
        return term + S;
#endif
    }

    void flush()
    {
        if (count_ == 0) return;
        double values[lockstep_width];
        eval_in_lockstep(terms_, count_, values);
        for (int b = 0; b < count_; ++b) S_ = plus(values[b], S_);
        count_ = 0;
    }

    Frac terms_[lockstep_width];
    int count_ = 0;
    double S_ = 0.0;
};
