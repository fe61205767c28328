// brelk obj's native reading of brushes: a brush's polygons straight from
// the parse tree, and their OBJ records, with no Python object per vector
// line or number. What it declines, the command reads in Python, which stays
// the reference.

#include "accelerator/brush_records.hpp"

#include "accelerator/python_entry.hpp"
#include "binding/py_ref.hpp"
#include "core/output/brush_polygons.hpp"
#include "core/tree/tree_reading.hpp"

#include <Python.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelk {
namespace {

template <class Instance>
void free_instance(PyObject* self) noexcept {
    PyTypeObject* const type = Py_TYPE(self);
    delete reinterpret_cast<Instance*>(self)->held;
    reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free))(self);
    Py_DECREF(type);
}

template <class Instance>
PyRef new_instance(PyTypeObject* type, decltype(Instance::held) held) {
    auto* const alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyRef instance = PyRef::steal(check(alloc(type, 0)));
    reinterpret_cast<Instance*>(instance.get())->held = held;
    return instance;
}

PyTypeObject* type_of(PyType_Spec& spec, PyTypeObject*& type) {
    if (type == nullptr) type = reinterpret_cast<PyTypeObject*>(check(PyType_FromSpec(&spec)));
    return type;
}

// BrushRecords: one brush's polygons, read.
struct RecordsInstance {
    PyObject_HEAD
    BrushPolygons* held;
};

PyTypeObject* records_type = nullptr;

// obj_text(linear, offset, normals, moved_only, backwards, texel_scale): the
// brush's records placed in the world, with OBJ's Y and Z already swapped
// in linear and offset; normals turns the normals with the brush.
PyObject* records_obj_text(PyObject* self, PyObject* args) noexcept {
    return python_entry([&] {
        ObjPlacement placement;
        double(&m)[3][3] = placement.linear;
        double(&n)[3][3] = placement.normals;
        double* o = placement.offset;
        int moved_only = 0;
        int backwards = 0;
        if (PyArg_ParseTuple(args, "((ddd)(ddd)(ddd))(ddd)((ddd)(ddd)(ddd))ppd:obj_text", &m[0][0], &m[0][1], &m[0][2],
                             &m[1][0], &m[1][1], &m[1][2], &m[2][0], &m[2][1], &m[2][2], &o[0], &o[1], &o[2], &n[0][0],
                             &n[0][1], &n[0][2], &n[1][0], &n[1][1], &n[1][2], &n[2][0], &n[2][1], &n[2][2],
                             &moved_only, &backwards, &placement.texel_scale) == 0) {
            throw PythonErrorSet();
        }
        placement.moved_only = moved_only != 0;
        placement.backwards = backwards != 0;
        std::string out;
        write_brush_obj(*reinterpret_cast<RecordsInstance*>(self)->held, placement, out);
        return PyRef::steal(check(PyUnicode_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()))));
    });
}

PyMethodDef records_methods[] = {
    {"obj_text", records_obj_text, METH_VARARGS,
     "obj_text(linear, offset, normals, moved_only, backwards, texel_scale): the brush's OBJ records"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot records_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&free_instance<RecordsInstance>)},
    {Py_tp_methods, records_methods},
    {0, nullptr},
};

PyType_Spec records_spec = {"brelk_cli._accelerator.BrushRecords", static_cast<int>(sizeof(RecordsInstance)), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, records_slots};

// BrushReader: finds objects by their path, as the command names them.
struct Reader {
    PyRef parsed; // owns the tree
    const ParseTree* tree;
    // The object nodes under each parent of the path last followed: brushes
    // come in order, mostly from one parent.
    std::vector<std::pair<std::size_t, std::vector<std::size_t>>> levels;
    NumberTexts numbers;

    std::optional<std::size_t> object_at(PyObject* path) {
        const Py_ssize_t depth = PyTuple_Size(path);
        if (depth < 0) throw PythonErrorSet();
        std::size_t node = 0;
        for (Py_ssize_t level = 0; level < depth; ++level) {
            const Py_ssize_t position = PyLong_AsSsize_t(check(PyTuple_GetItem(path, level)));
            if (position == -1 && PyErr_Occurred() != nullptr) throw PythonErrorSet();
            const auto at = static_cast<std::size_t>(level);
            if (levels.size() <= at || levels[at].first != node) {
                levels.resize(at);
                levels.emplace_back(node, object_nodes(*tree, node));
            }
            const std::vector<std::size_t>& objects = levels[at].second;
            if (position < 0 || static_cast<std::size_t>(position) >= objects.size()) return std::nullopt;
            node = objects[static_cast<std::size_t>(position)];
        }
        if (node == 0) return std::nullopt;
        return node;
    }
};

struct ReaderInstance {
    PyObject_HEAD
    Reader* held;
};

PyTypeObject* reader_type = nullptr;

bool is_word(std::string_view type, std::string_view lower) noexcept {
    if (type.size() != lower.size()) return false;
    for (std::size_t i = 0; i < type.size(); ++i) {
        const char c = type[i];
        if (((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
    }
    return true;
}

// records(path, alone): the polygons of the Brush at path (a PolyList
// written on its own when alone), or None where the command reads them
// itself: a polygon it warns about, or values it writes otherwise.
PyObject* reader_records(PyObject* self, PyObject* args) noexcept {
    return python_entry([&] {
        PyObject* path = nullptr;
        int alone = 0;
        if (PyArg_ParseTuple(args, "Op:records", &path, &alone) == 0) throw PythonErrorSet();
        if (PyTuple_Check(path) == 0) {
            PyErr_SetString(PyExc_TypeError, "records() takes a tuple of positions");
            throw PythonErrorSet();
        }
        Reader& reader = *reinterpret_cast<ReaderInstance*>(self)->held;
        const std::optional<std::size_t> object = reader.object_at(path);
        if (!object || !is_word(object_type(*reader.tree, *object), alone != 0 ? "polylist" : "brush")) {
            return PyRef::borrow(Py_None);
        }
        std::optional<BrushPolygons> polygons = read_brush_polygons(*reader.tree, *object, alone != 0, reader.numbers);
        if (!polygons) return PyRef::borrow(Py_None);
        auto held = std::make_unique<BrushPolygons>(std::move(*polygons));
        PyRef records = new_instance<RecordsInstance>(type_of(records_spec, records_type), held.get());
        held.release();
        return records;
    });
}

PyMethodDef reader_methods[] = {
    {"records", reader_records, METH_VARARGS, "records(path, alone): the polygons of a brush, or None"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot reader_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&free_instance<ReaderInstance>)},
    {Py_tp_methods, reader_methods},
    {0, nullptr},
};

PyType_Spec reader_spec = {"brelk_cli._accelerator.BrushReader", static_cast<int>(sizeof(ReaderInstance)), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, reader_slots};

} // namespace

PyObject* new_brush_reader(PyObject* parsed, const ParseTree& tree) noexcept {
    return python_entry([&] {
        auto held = std::make_unique<Reader>(Reader{PyRef::borrow(parsed), &tree, {}, {}});
        PyRef reader = new_instance<ReaderInstance>(type_of(reader_spec, reader_type), held.get());
        held.release();
        return reader;
    });
}

} // namespace brelk
