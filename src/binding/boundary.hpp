#pragma once

#include "binding/py_ref.hpp"
#include "core/internal_failure.hpp"

#include <Python.h>

#include <concepts>
#include <exception>
#include <source_location>

namespace brelk {

// Thrown once a Python error is set: the boundary passes that error on.
class PythonErrorSet : public std::exception {
public:
    const char* what() const noexcept override { return "a Python error is set"; }
};

// Throws PythonErrorSet, first setting SystemError if no error is set (a
// call that reported failure without saying why).
[[noreturn]] void throw_pending_error();

// Sets `type` with `message` and throws PythonErrorSet.
[[noreturn]] void raise_error(PyObject* type, const char* message);

// Prints the pending error and throws InternalFailure: what check_new does
// with a NULL.
[[noreturn]] void fail_new(const std::source_location& where);

// For Python object constructors (PyList_New, PyUnicode_FromStringAndSize...):
// NULL means the runtime could not make a plain object, which is an internal
// failure rather than a Python error the caller could act on. Inline, since
// every value made passes here.
inline PyObject* check_new(PyObject* made, std::source_location where = std::source_location::current()) {
    if (made == nullptr) [[unlikely]]
        fail_new(where);
    return made;
}

// For other calls that report failure with NULL or -1.
template <class T>
T* check(T* result) {
    if (result == nullptr) throw_pending_error();
    return result;
}
template <std::signed_integral Status>
Status check(Status status) {
    if (status == -1) throw_pending_error();
    return status;
}

// Writes the diagnostic line and sets the internal-failure exception.
void raise_internal_failure(const char* message, const std::source_location& where) noexcept;

// Runs the body of a function that CPython calls. The body returns a new
// reference; a C++ exception must never unwind into CPython, so each one
// becomes a Python error here and the function returns NULL.
template <class Body>
PyObject* python_entry(Body&& body, std::source_location where = std::source_location::current()) noexcept {
    try {
        return body().release();
    } catch (const PythonErrorSet&) {
    } catch (const InternalFailure& failure) {
        raise_internal_failure(failure.what(), failure.where());
    } catch (const std::exception& error) {
        raise_internal_failure(error.what(), where);
    }
    return nullptr;
}

// The same for deallocation, which cannot raise: a failure is reported as
// unraisable instead.
template <class Body>
void python_dealloc_entry(PyObject* self, Body&& body,
                          std::source_location where = std::source_location::current()) noexcept {
    try {
        body();
        return;
    } catch (const PythonErrorSet&) {
    } catch (const InternalFailure& failure) {
        raise_internal_failure(failure.what(), failure.where());
    } catch (const std::exception& error) {
        raise_internal_failure(error.what(), where);
    }
    PyErr_WriteUnraisable(self);
}

} // namespace brelk
