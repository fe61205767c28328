#pragma once

#include <Python.h>

#include <utility>

namespace brelk {

// Owns one strong reference. Ownership passes to CPython only through
// release(), so no error path can leak or double-free an object.
class PyRef {
public:
    // Takes over a reference the caller owns (a "new reference" result).
    static PyRef steal(PyObject* object) noexcept { return PyRef(object); }

    // Adds a reference of its own to a borrowed object.
    static PyRef borrow(PyObject* object) noexcept {
        Py_XINCREF(object);
        return PyRef(object);
    }

    // Holds nothing.
    PyRef() noexcept = default;

    PyRef(PyRef&& other) noexcept : object_(other.release()) {}
    PyRef& operator=(PyRef&& other) noexcept {
        // The old object goes only once the new one is stored: freeing it may
        // run code that looks at this handle.
        PyRef old(std::exchange(object_, other.release()));
        return *this;
    }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    ~PyRef() { Py_XDECREF(object_); }

    PyObject* get() const noexcept { return object_; }

    // Hands the reference to the caller, typically to return it to CPython or
    // to a call that steals it.
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }

private:
    explicit PyRef(PyObject* object) noexcept : object_(object) {}

    PyObject* object_ = nullptr;
};

// An object handed to a call that takes a reference of its own (a dict item,
// a tuple being packed): borrowed where a table of the module keeps it, else
// owned here. Borrowing spares taking a reference and dropping it, each a
// function call under the stable ABI.
class Lent {
public:
    static Lent borrowed(PyObject* object) noexcept { return Lent(object, PyRef()); }
    Lent(PyRef owned) noexcept : object_(owned.get()), owned_(std::move(owned)) {}

    PyObject* get() const noexcept { return object_; }

private:
    Lent(PyObject* object, PyRef owned) noexcept : object_(object), owned_(std::move(owned)) {}

    PyObject* object_;
    PyRef owned_;
};

} // namespace brelk
