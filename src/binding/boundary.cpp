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
        state.internal_failure_type = PyErr_NewExceptionWithDoc(
            "brelk.InternalFailure", "Raised when brelk fails inside itself instead of returning a result.",
            PyExc_BaseException, nullptr);
    }
    return state.internal_failure_type;
}

// The build passes the repository's root, so that the diagnostic names a
// source file as it lies in the repository (src/...), not where the build
// machine kept it.
#if !defined(BRELK_SOURCE_ROOT)
#define BRELK_SOURCE_ROOT ""
#endif

bool same_path_character(char a, char b) noexcept {
#if defined(_WIN32)
    // Either separator, and drive letters in either case.
    if ((a == '\\' || a == '/') && (b == '\\' || b == '/')) return true;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
#else
    return a == b;
#endif
}

// `file` without the repository's root, or as it is when it lies elsewhere.
const char* relative_source_path(const char* file) noexcept {
    const char* root = BRELK_SOURCE_ROOT;
    const char* rest = file;
    for (; *root != '\0'; ++root, ++rest) {
        if (*rest == '\0' || !same_path_character(*root, *rest)) return file;
    }
    return rest;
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

void fail_new(const std::source_location& where) {
    PyErr_Print();
    throw InternalFailure("Python API call failed", where);
}

void raise_internal_failure(const char* message, const std::source_location& where) noexcept {
    std::fprintf(stderr, "brelk: internal failure: %s [at %s:%lu in %s]\n", message,
                 relative_source_path(where.file_name()), static_cast<unsigned long>(where.line()),
                 where.function_name());
    // If even the exception type cannot be made, its creation error stands.
    if (PyObject* type = internal_failure_type()) PyErr_SetString(type, message);
}

} // namespace brelk
