#pragma once

// A hook the model calls between the terms of a bracket sum and between the
// elements of the matrix, so that a computation that would run for minutes can be
// stopped from outside. The hook may throw: the model unwinds cleanly (the exchange
// of mass fractions is undone by its scope guard, a half-built model is discarded).
// The Python binding installs one that turns a pending Ctrl-C into an exception;
// without a hook (nullptr, the C++ default) nothing is called.
using interrupt_check = void (*)();

inline interrupt_check interrupt_hook = nullptr;

inline void check_interrupt()
{
    if (interrupt_hook != nullptr) interrupt_hook();
}
