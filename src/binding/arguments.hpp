#pragma once

#include <Python.h>

#include <string_view>

namespace brelk {

// Binds the arguments of a fast-call function whose one parameter is required
// and positional-or-keyword, and returns that argument (borrowed from the
// call). Raises the interpreter's usual TypeErrors for a wrong call.
PyObject* bind_one_argument(const char* function, const char* parameter, PyObject* const* arguments,
                            Py_ssize_t positional_count, PyObject* keyword_names);

// The UTF-8 text of a str argument, read in place: valid while the argument
// lives. A non-str raises TypeError naming the parameter.
std::string_view str_argument(PyObject* argument, const char* parameter);

} // namespace brelk
