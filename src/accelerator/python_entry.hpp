#pragma once

// How the accelerator's functions meet CPython: no C++ exception may unwind
// through it.

#include <Python.h>

#include <exception>
#include <new>

namespace brelk {

// Thrown once a Python error is set, to unwind to the function CPython
// called.
struct PythonErrorSet {};

// Runs the body of a function CPython calls. The body returns a new
// reference.
template <class Body>
PyObject* python_entry(Body&& body) noexcept {
    try {
        return body().release();
    } catch (const PythonErrorSet&) {
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    }
    return nullptr;
}

// A new reference from CPython, or the unwinding when it set an error.
inline PyObject* check(PyObject* result) {
    if (result == nullptr) throw PythonErrorSet();
    return result;
}

} // namespace brelk
