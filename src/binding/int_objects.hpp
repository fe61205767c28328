#pragma once

#include "binding/boundary.hpp"
#include "binding/py_ref.hpp"

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brelk {

// The int objects of small non-negative values, made at their first use and
// kept from one read to the next, as the floats are: exports are full of
// array indexes and small counts above the 256 that CPython keeps, and
// making and freeing an int costs several times a lookup here. Ints are
// immutable, so sharing them shows only to `is`.
class IntObjects {
public:
    // Indexes of the arrays exports write (a terrain's bitmaps run to a few
    // thousand) fit; the table holds at most 4096 ints of 32 bytes.
    static constexpr std::int32_t count = 4096;

    PyRef get(std::int32_t value) {
        if (value < 0 || value >= count) return make(value);
        return PyRef::borrow(held(value));
    }

    // The int lent from the table where it holds one: it is never put out.
    Lent lend(std::int32_t value) {
        if (value < 0 || value >= count) return make(value);
        return Lent::borrowed(held(value));
    }

private:
    PyObject* held(std::int32_t value) {
        if (!objects_) objects_ = std::make_unique<PyRef[]>(count);
        PyRef& held = objects_[static_cast<std::size_t>(value)];
        if (held.get() == nullptr) held = make(value);
        return held.get();
    }

    static PyRef make(std::int32_t value) { return PyRef::steal(check_new(PyLong_FromLong(value))); }

    std::unique_ptr<PyRef[]> objects_;
};

} // namespace brelk
