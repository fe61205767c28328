#pragma once

#include "binding/boundary.hpp"
#include "binding/py_ref.hpp"

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brelk {

// The int objects of small values, made at their first use and kept from one
// read to the next, as the floats are: exports are full of array indexes and
// small counts above the 256 that CPython keeps, and of small negative
// values (a terrain's bitmap words, -1 above all) below its -5; making and
// freeing an int costs several times a lookup here. Ints are immutable, so
// sharing them shows only to `is`.
class IntObjects {
public:
    // Indexes of the arrays exports write (a terrain's bitmaps run to a few
    // thousand) fit, and as many values below 0; the table holds at most
    // 8192 ints of 32 bytes.
    static constexpr std::int32_t bound = 4096;

    PyRef get(std::int32_t value) {
        if (!held_here(value)) return make(value);
        return PyRef::borrow(held(value));
    }

    // The int lent from the table where it holds one: it is never put out.
    Lent lend(std::int32_t value) {
        if (!held_here(value)) return make(value);
        return Lent::borrowed(held(value));
    }

private:
    // From -bound to bound - 1, in one compare.
    static bool held_here(std::int32_t value) noexcept {
        return static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(bound) <
               2 * static_cast<std::uint32_t>(bound);
    }

    PyObject* held(std::int32_t value) {
        if (!objects_) objects_ = std::make_unique<PyRef[]>(2 * bound);
        PyRef& held = objects_[static_cast<std::size_t>(value + bound)];
        if (held.get() == nullptr) held = make(value);
        return held.get();
    }

    static PyRef make(std::int32_t value) { return PyRef::steal(check_new(PyLong_FromLong(value))); }

    std::unique_ptr<PyRef[]> objects_;
};

} // namespace brelk
