#include "binding/arguments.hpp"
#include "binding/boundary.hpp"
#include "binding/document.hpp"
#include "binding/process_state.hpp"
#include "binding/py_ref.hpp"
#include "binding/t3d_classes.hpp"
#include "binding/value_conversion.hpp"
#include "core/grammar/parse_failure.hpp"
#include "core/tree/tree_reading.hpp"

#include <Python.h>

#if !defined(Py_LIMITED_API) || Py_LIMITED_API != 0x030C0000
#error "brelk is built against the stable ABI of CPython 3.12 (Py_LIMITED_API 0x030C0000)"
#endif

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brelk {
namespace {

// The document over a tree parsed from `contents`. A plain str cannot reach
// back to the instances, so it is kept as it is; a subclass's text is copied.
Document document_of(PyObject* contents, ParseTree tree) {
    if (PyUnicode_CheckExact(contents)) return Document{PyRef::borrow(contents), std::move(tree)};
    const auto size = static_cast<Py_ssize_t>(tree.text.size());
    PyRef copy = PyRef::steal(check_new(PyBytes_FromStringAndSize(tree.text.data(), size)));
    tree.text = std::string_view(check(PyBytes_AsString(copy.get())), tree.text.size());
    return Document{std::move(copy), std::move(tree)};
}

PyObject* read_t3d(PyObject*, PyObject* const* arguments, Py_ssize_t positional_count,
                   PyObject* keyword_names) noexcept {
    return python_entry([&] {
        PyObject* contents = bind_one_argument("read_t3d", "contents", arguments, positional_count, keyword_names);
        // Parsed in place: the view into the str's own UTF-8 buffer stays valid
        // as long as the str, which the document holds.
        const std::string_view text = str_argument(contents, "contents");
        ParseResult result = parse_t3d(text);
        if (const auto* failure = std::get_if<ParseFailure>(&result)) {
            const PyRef message = str_to_python(render_failure(text, *failure));
            PyErr_SetObject(PyExc_SyntaxError, message.get());
            throw PythonErrorSet();
        }
        // The instances share the document; each builds what it holds when read.
        const SharedDocument document =
            SharedDocument::make(document_of(contents, std::move(std::get<ParseTree>(result))));
        return top_level_objects_to_python(document);
    });
}

// PyCMethod_New needs a mutable definition that lives as long as its
// function: it gets a heap copy of this one, kept in the process state.
const PyMethodDef read_t3d_method = {
    "read_t3d",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&read_t3d)),
    METH_FASTCALL | METH_KEYWORDS,
    "read_t3d(contents)\n--\n\n",
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "brelk", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The module's __all__, created empty by the first addition.
PyRef all_list(PyObject* module) {
    if (PyObject* all = PyObject_GetAttrString(module, "__all__")) return PyRef::steal(all);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_pending_error();
    PyErr_Clear();
    PyRef created = PyRef::steal(check_new(PyList_New(0)));
    check(PyObject_SetAttrString(module, "__all__", created.get()));
    return created;
}

void add_public(PyObject* module, PyObject* name, PyObject* object) {
    check(PyList_Append(all_list(module).get(), name));
    check(PyObject_SetAttr(module, name, object));
}

void add_class(PyObject* module, const char* name, PyTypeObject* type) {
    const PyRef name_object = str_to_python(name);
    add_public(module, name_object.get(), reinterpret_cast<PyObject*>(type));
}

void add_read_t3d(PyObject* module) {
    PyMethodDef*& definition = process_state().read_t3d_definition;
    if (definition == nullptr) definition = new PyMethodDef(read_t3d_method);
    const PyRef module_name = PyRef::steal(check(PyModule_GetNameObject(module)));
    const PyRef function = PyRef::steal(check(PyCMethod_New(definition, module, module_name.get(), nullptr)));
    const PyRef name = PyRef::steal(check(PyObject_GetAttrString(function.get(), "__name__")));
    add_public(module, name.get(), function.get());
}

PyRef initialise() {
    ProcessState& state = process_state();
    const std::int64_t interpreter = check(PyInterpreterState_GetID(PyInterpreterState_Get()));
    std::int64_t owner = -1;
    if (!state.owning_interpreter.compare_exchange_strong(owner, interpreter) && owner != interpreter) {
        raise_error(PyExc_ImportError, "brelk does not support sub-interpreters");
    }
    // The module is made once per process; running this function again
    // returns the same object.
    if (state.module != nullptr) return PyRef::borrow(state.module);

    PyRef module = PyRef::steal(check(PyModule_Create2(&module_definition, PYTHON_ABI_VERSION)));
    add_class(module.get(), "T3dObject", t3d_object_type());
    add_class(module.get(), "T3dReference", t3d_reference_type());
    add_read_t3d(module.get());
    state.module = module.release();
    forget_process_state_at_exit();
    return PyRef::borrow(state.module);
}

} // namespace
} // namespace brelk

PyMODINIT_FUNC PyInit_brelk() noexcept { return brelk::python_entry(brelk::initialise); }
