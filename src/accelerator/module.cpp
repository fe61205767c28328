// brelk_cli._accelerator: the brelk command's native help on texts that
// parse. One parse per text gives whether the command's warnings need
// looking for, and the JSON of the objects, written straight from the tree.
// The command's Python path stays the reference: whatever this declines is
// written there.

#include "accelerator/brush_records.hpp"
#include "accelerator/python_entry.hpp"
#include "binding/py_ref.hpp"
#include "core/grammar/parse_tree.hpp"
#include "core/output/json_writer.hpp"
#include "core/output/warning_check.hpp"
#include "core/text/line_ends.hpp"
#include "core/tree/tree_reading.hpp"

#include <Python.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace brelk {
namespace {

// A text and its tree. The tree reads the str's own UTF-8 form, which the
// reference keeps alive.
struct Parsed {
    PyRef text;
    ParseTree tree;
    bool might_warn;
};

struct ParsedInstance {
    PyObject_HEAD
    Parsed* parsed;
};

PyTypeObject* parsed_type = nullptr;

Parsed& parsed_of(PyObject* self) noexcept { return *reinterpret_cast<ParsedInstance*>(self)->parsed; }

void parsed_dealloc(PyObject* self) noexcept {
    PyTypeObject* const type = Py_TYPE(self);
    delete reinterpret_cast<ParsedInstance*>(self)->parsed;
    reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free))(self);
    Py_DECREF(type);
}

PyObject* parsed_might_warn(PyObject* self, void*) noexcept { return PyBool_FromLong(parsed_of(self).might_warn); }

PyObject* parsed_writes_json(PyObject* self, void*) noexcept {
    return python_entry([&] { return PyRef::steal(PyBool_FromLong(json_writable(parsed_of(self).tree))); });
}

// Hands a piece of output to a Python callable as bytes.
void call_write(PyObject* write, std::string_view piece) {
    PyRef bytes = PyRef::steal(check(PyBytes_FromStringAndSize(piece.data(), static_cast<Py_ssize_t>(piece.size()))));
    PyObject* const arguments[] = {bytes.get()};
    const PyRef written = PyRef::steal(check(PyObject_Vectorcall(write, arguments, 1, nullptr)));
}

// Hands each chunk to a Python callable as bytes.
class CallSink final : public ChunkSink {
public:
    explicit CallSink(PyObject* write) noexcept : write_(write) {}

    void write(std::string_view chunk) override { call_write(write_, chunk); }

private:
    PyObject* write_;
};

// write_json_objects(write, shortest, indent, level): the JSON array of the
// top-level objects, at `level` of the document, handed to write() in
// chunks. indent is None for compact output.
PyObject* parsed_write_json_objects(PyObject* self, PyObject* args) noexcept {
    return python_entry([&] {
        PyObject* write = nullptr;
        int shortest = 1;
        PyObject* indent = nullptr;
        Py_ssize_t level = 0;
        if (PyArg_ParseTuple(args, "OpOn:write_json_objects", &write, &shortest, &indent, &level) == 0) {
            throw PythonErrorSet();
        }
        JsonForm form;
        form.shortest_floats = shortest != 0;
        if (indent != Py_None) {
            const long spaces = PyLong_AsLong(indent);
            if (spaces == -1 && PyErr_Occurred() != nullptr) throw PythonErrorSet();
            // A negative indent indents by nothing, as with the json module.
            form.indent = spaces < 0 ? 0 : static_cast<int>(spaces);
        }
        if (level < 0) {
            PyErr_SetString(PyExc_ValueError, "level must not be negative");
            throw PythonErrorSet();
        }
        form.level = static_cast<std::size_t>(level);
        CallSink sink(write);
        write_objects_json(parsed_of(self).tree, form, sink);
        return PyRef::borrow(Py_None);
    });
}

// The str's UTF-8 form, or nothing for a str that has none (lone
// surrogates).
bool utf8_of(PyObject* text, std::string_view& utf8) {
    Py_ssize_t size = 0;
    const char* const data = PyUnicode_AsUTF8AndSize(text, &size);
    if (data == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw PythonErrorSet();
        PyErr_Clear();
        return false;
    }
    utf8 = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

// The tree of a text that parses; nothing for one that fails or holds an
// integer out of range, which the Python path reports.
std::optional<ParseTree> tree_of(std::string_view utf8) {
    try {
        ParseResult result = parse_t3d(utf8);
        auto* tree = std::get_if<ParseTree>(&result);
        if (tree == nullptr) return std::nullopt;
        return std::move(*tree);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt; // an integer out of 32 bits
    }
}

void require_str(PyObject* text, const char* message) {
    if (PyUnicode_Check(text) != 0) return;
    PyErr_SetString(PyExc_TypeError, message);
    throw PythonErrorSet();
}

// examine(text): a ParsedText for a str that parses, else None: a text that
// fails, holds an integer out of range or has no UTF-8 form is for the
// Python path, which reports it.
PyObject* examine(PyObject*, PyObject* text) noexcept {
    return python_entry([&] {
        require_str(text, "examine() takes a str");
        std::string_view utf8;
        if (!utf8_of(text, utf8)) return PyRef::borrow(Py_None);
        std::optional<ParseTree> tree = tree_of(utf8);
        if (!tree) return PyRef::borrow(Py_None);
        const bool warns = might_warn(*tree);
        std::unique_ptr<Parsed> parsed(new Parsed{PyRef::borrow(text), std::move(*tree), warns});
        auto* const alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(parsed_type, Py_tp_alloc));
        PyRef instance = PyRef::steal(check(alloc(parsed_type, 0)));
        reinterpret_cast<ParsedInstance*>(instance.get())->parsed = parsed.release();
        return instance;
    });
}

PyObject* parsed_brush_reader(PyObject* self, PyObject*) noexcept {
    return new_brush_reader(self, parsed_of(self).tree);
}

// A bytes argument's contents.
std::string_view bytes_of(PyObject* bytes, const char* message) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_Check(bytes) == 0 || PyBytes_AsStringAndSize(bytes, &data, &size) < 0) {
        if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_TypeError, message);
        throw PythonErrorSet();
    }
    return {data, static_cast<std::size_t>(size)};
}

// lf_text(data, start): the text of the UTF-8 bytes of data from `start` (past
// a byte-order mark) with its line ends made LF, as the command reads a file;
// None where those bytes are not valid UTF-8, which the Python path reports.
// Made LF before decoding, in one pass: str.replace of CR LF took three
// times as long as the parse of the text.
PyObject* lf_text(PyObject*, PyObject* const* args, Py_ssize_t count) noexcept {
    return python_entry([&] {
        if (count != 2) {
            PyErr_SetString(PyExc_TypeError, "lf_text() takes 2 arguments");
            throw PythonErrorSet();
        }
        const std::string_view data = bytes_of(args[0], "lf_text() takes bytes");
        const Py_ssize_t start = PyLong_AsSsize_t(args[1]);
        if (start == -1 && PyErr_Occurred() != nullptr) throw PythonErrorSet();
        if (start < 0 || static_cast<std::size_t>(start) > data.size()) {
            PyErr_SetString(PyExc_ValueError, "lf_text() start lies outside the bytes");
            throw PythonErrorSet();
        }
        const std::string made = line_ends_made_lf(data.substr(static_cast<std::size_t>(start)));
        PyObject* const text = PyUnicode_DecodeUTF8(made.data(), static_cast<Py_ssize_t>(made.size()), "strict");
        if (text != nullptr) return PyRef::steal(text);
        if (!PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) throw PythonErrorSet();
        PyErr_Clear();
        return PyRef::borrow(Py_None);
    });
}

// write_json_record(text, write, head, tail, shortest, indent, level): the
// whole of a file's JSON for a text that parses and surely gives no warning,
// in one call where a write through a ParsedText takes several. Writes head,
// the JSON array of the text's objects at `level` of the document, and tail,
// and returns True; returns False, writing nothing, for such a text that
// nests too deeply for the writer; None for any other text, which the Python
// path reports or looks at for warnings.
PyObject* write_json_record(PyObject*, PyObject* const* args, Py_ssize_t count) noexcept {
    return python_entry([&] {
        if (count != 7) {
            PyErr_SetString(PyExc_TypeError, "write_json_record() takes 7 arguments");
            throw PythonErrorSet();
        }
        PyObject* const text = args[0];
        require_str(text, "write_json_record() takes a str");
        const std::string_view head = bytes_of(args[2], "write_json_record() takes its head as bytes");
        const std::string_view tail = bytes_of(args[3], "write_json_record() takes its tail as bytes");
        JsonForm form;
        const int shortest = PyObject_IsTrue(args[4]);
        if (shortest < 0) throw PythonErrorSet();
        form.shortest_floats = shortest != 0;
        if (args[5] != Py_None) {
            const long spaces = PyLong_AsLong(args[5]);
            if (spaces == -1 && PyErr_Occurred() != nullptr) throw PythonErrorSet();
            // A negative indent indents by nothing, as with the json module.
            form.indent = spaces < 0 ? 0 : static_cast<int>(spaces);
        }
        const Py_ssize_t level = PyLong_AsSsize_t(args[6]);
        if (level == -1 && PyErr_Occurred() != nullptr) throw PythonErrorSet();
        if (level < 0) {
            PyErr_SetString(PyExc_ValueError, "level must not be negative");
            throw PythonErrorSet();
        }
        form.level = static_cast<std::size_t>(level);

        std::string_view utf8;
        if (!utf8_of(text, utf8)) return PyRef::borrow(Py_None);
        const std::optional<ParseTree> tree = tree_of(utf8);
        if (!tree || might_warn(*tree)) return PyRef::borrow(Py_None);
        if (!json_writable(*tree)) return PyRef::borrow(Py_False);
        CallSink sink(args[1]);
        write_objects_json(*tree, form, sink, head, tail);
        return PyRef::borrow(Py_True);
    });
}

PyGetSetDef parsed_attributes[] = {
    {"might_warn", parsed_might_warn, nullptr, "whether the command's warnings need looking for", nullptr},
    {"writes_json", parsed_writes_json, nullptr, "whether write_json_objects writes this text", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef parsed_methods[] = {
    {"write_json_objects", parsed_write_json_objects, METH_VARARGS,
     "write_json_objects(write, shortest, indent, level): the objects as a JSON array, in chunks"},
    {"brush_reader", parsed_brush_reader, METH_NOARGS, "brush_reader(): reads brushes' polygons for brelk obj"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot parsed_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&parsed_dealloc)},
    {Py_tp_getset, parsed_attributes},
    {Py_tp_methods, parsed_methods},
    {0, nullptr},
};

// Made only by examine(): no constructor.
PyType_Spec parsed_spec = {"brelk_cli._accelerator.ParsedText", static_cast<int>(sizeof(ParsedInstance)), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, parsed_slots};

PyMethodDef module_methods[] = {
    {"examine", examine, METH_O, "examine(text): a ParsedText for a text that parses, else None"},
    {"lf_text", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&lf_text)), METH_FASTCALL,
     "lf_text(data, start): the UTF-8 text of data[start:] with its line ends made LF, or None where it is "
     "not valid UTF-8"},
    {"write_json_record", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&write_json_record)),
     METH_FASTCALL,
     "write_json_record(text, write, head, tail, shortest, indent, level): head, the JSON of a text that parses "
     "without warnings, and tail, handed to write; True when written, False when it nests too deeply, else None"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "brelk_cli._accelerator",
    "The brelk command's native help on texts that parse.",
    -1,
    module_methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace
} // namespace brelk

PyMODINIT_FUNC PyInit__accelerator() {
    using namespace brelk;
    PyRef module = PyRef::steal(PyModule_Create(&module_definition));
    if (module.get() == nullptr) return nullptr;
    if (parsed_type == nullptr) {
        parsed_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&parsed_spec));
        if (parsed_type == nullptr) return nullptr;
    }
    if (PyModule_AddObjectRef(module.get(), "ParsedText", reinterpret_cast<PyObject*>(parsed_type)) < 0) {
        return nullptr;
    }
    return module.release();
}
