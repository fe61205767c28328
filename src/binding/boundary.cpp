#include "binding/boundary.hpp"

#include "binding/process_state.hpp"

#include <cstdio>

namespace brelk {
namespace {

// Derived from BaseException so that a plain `except Exception` does not
// swallow a fault of the module along with ordinary errors.
PyObject* internal_failure_type() noexcept {
    ProcessState& state = process_state();
    if (state.internal_failure_type == nullptr) {
        state.internal_failure_type =
            PyErr_NewExceptionWithDoc("brelk.InternalFailure",
                                      "Raised when brelk fails inside itself instead of returning a result.",
                                      PyExc_BaseException, nullptr);
    }
    return state.internal_failure_type;
}

} // namespace

void throw_pending_error() {
    if (PyErr_Occurred() == nullptr) {
        PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
    throw PythonErrorSet();
}

void raise_error(PyObject* type, const char* message) {
    PyErr_SetString(type, message);
    throw PythonErrorSet();
}

PyObject* check_new(PyObject* made, std::source_location where) {
    if (made == nullptr) {
        PyErr_Print();
        throw InternalFailure("Python API call failed", where);
    }
    return made;
}

void raise_internal_failure(const char* message, const std::source_location& where) noexcept {
    std::fprintf(stderr, "brelk: internal failure: %s [at %s:%lu in %s]\n", message, where.file_name(),
                 static_cast<unsigned long>(where.line()), where.function_name());
    // If even the exception type cannot be made, its creation error stands.
    if (PyObject* type = internal_failure_type()) PyErr_SetString(type, message);
}

} // namespace brelk
