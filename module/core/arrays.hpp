#pragma once

// Matrices and vectors of floats for Python: numpy float64 arrays (C order).

#include "module/core/core.hpp"

#include <pybind11/numpy.h>

#include <cstddef>
#include <vector>

// The rows x columns array of element(i, j).
template <typename Element>
py::array_t<double> float_matrix(std::size_t rows, std::size_t columns, Element element)
{
    py::array_t<double> out({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(columns)});
    auto view = out.mutable_unchecked<2>();
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < columns; ++j)
            view(static_cast<py::ssize_t>(i), static_cast<py::ssize_t>(j)) = element(i, j);
    }
    return out;
}

inline py::array_t<double> float_vector(const std::vector<double>& v)
{
    return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data());
}
