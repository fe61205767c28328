#include "binding/arguments.hpp"

#include "binding/boundary.hpp"
#include "binding/py_ref.hpp"

namespace brelk {
namespace {

bool is_str(PyObject* object) noexcept { return (PyType_GetFlags(Py_TYPE(object)) & Py_TPFLAGS_UNICODE_SUBCLASS) != 0; }

void set_not_str_error(PyObject* object) {
    const PyRef type_name = PyRef::steal(PyType_GetQualName(Py_TYPE(object)));
    if (type_name.get() == nullptr) {
        // The message matters more than the reason the name is missing.
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "'<failed to extract type name>' object cannot be converted to 'str'");
    } else {
        PyErr_Format(PyExc_TypeError, "'%U' object cannot be converted to 'str'", type_name.get());
    }
}

// The UTF-8 form of a str, or NULL with the reason set.
const char* utf8_of(PyObject* object, Py_ssize_t* size) {
    if (is_str(object)) return PyUnicode_AsUTF8AndSize(object, size);
    set_not_str_error(object);
    return nullptr;
}

// A TypeError from an extraction gets the parameter's name put before it, as
// the interpreter does for its own argument errors; any other error (say the
// UnicodeEncodeError of a lone surrogate) passes unchanged.
[[noreturn]] void throw_argument_error(const char* parameter) {
    PyRef error = PyRef::steal(PyErr_GetRaisedException());
    if (Py_IS_TYPE(error.get(), reinterpret_cast<PyTypeObject*>(PyExc_TypeError))) {
        PyRef cause = PyRef::steal(PyException_GetCause(error.get()));
        PyErr_Format(PyExc_TypeError, "argument '%s': %S", parameter, error.get());
        error = PyRef::steal(PyErr_GetRaisedException());
        if (cause.get() != nullptr) PyException_SetCause(error.get(), cause.release());
    }
    PyErr_SetRaisedException(error.release());
    throw PythonErrorSet();
}

} // namespace

PyObject* bind_one_argument(const char* function, const char* parameter, PyObject* const* arguments,
                            Py_ssize_t positional_count, PyObject* keyword_names) {
    if (positional_count > 1) {
        PyErr_Format(PyExc_TypeError, "%s() takes 1 positional arguments but %zd were given", function,
                     positional_count);
        throw PythonErrorSet();
    }
    PyObject* bound = positional_count == 1 ? arguments[0] : nullptr;
    const Py_ssize_t keyword_count = keyword_names == nullptr ? 0 : check(PyTuple_Size(keyword_names));
    for (Py_ssize_t i = 0; i < keyword_count; ++i) {
        PyObject* name = check(PyTuple_GetItem(keyword_names, i));
        if (PyUnicode_CompareWithASCIIString(name, parameter) != 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, name);
            throw PythonErrorSet();
        }
        if (bound != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function, parameter);
            throw PythonErrorSet();
        }
        // Keyword values follow the positional ones in the call vector.
        bound = arguments[positional_count + i];
    }
    if (bound == nullptr) {
        PyErr_Format(PyExc_TypeError, "%s() missing 1 required positional argument: '%s'", function, parameter);
        throw PythonErrorSet();
    }
    return bound;
}

std::string_view str_argument(PyObject* argument, const char* parameter) {
    Py_ssize_t size = 0;
    const char* text = utf8_of(argument, &size);
    if (text == nullptr) throw_argument_error(parameter);
    return {text, static_cast<std::size_t>(size)};
}

} // namespace brelk
