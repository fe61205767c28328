#include "binding/t3d_classes.hpp"

#include "binding/arguments.hpp"
#include "binding/boundary.hpp"
#include "binding/process_state.hpp"
#include "binding/value_conversion.hpp"
#include "core/grammar/nesting_limit.hpp"
#include "core/tree/tree_reading.hpp"

#include <cstddef>
#include <cstring>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace brelk {
namespace {

// What an object instance wraps: its node in the shared document, and the
// index that subscripts search, built by the first subscript and kept because
// lookups tend to repeat.
struct ObjectHandle {
    SharedDocument document;
    std::size_t node;
    // Not a unique_ptr: libstdc++'s is not standard-layout under clang.
    std::shared_ptr<const PropertyIndex> lookup;
};

// A reference, as written: Type'Path'. It owns its text, not the document:
// kept from a large document, a reference must not keep the whole text and
// its parse alive. The text sits in the instance's own block, right after
// this data (the type has an item size of one byte), so that making and
// freeing a reference allocates once.
struct ReferenceHandle {
    std::size_t size;
    std::size_t type_size;

    const char* data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    std::string_view text() const noexcept { return {data(), size}; }
    std::string_view type_word() const noexcept { return text().substr(0, type_size); }
    std::string_view path() const noexcept { return text().substr(type_size + 1, size - type_size - 2); }
};

// The object header, then the wrapped data. CPython hands out raw memory, so
// the data is constructed in place by wrap() and destroyed by dealloc().
template <class Data>
struct Instance {
    PyObject_HEAD
    Data data;
};
// With its text after it: CPython sets the variable part's size.
struct ReferenceInstance {
    PyObject_VAR_HEAD ReferenceHandle data;
};
// CPython sees an instance through a PyObject* to its start.
static_assert(std::is_standard_layout_v<Instance<ObjectHandle>>);
static_assert(std::is_standard_layout_v<ReferenceInstance>);
// The text follows the data with nothing between them.
static_assert(sizeof(ReferenceInstance) == offsetof(ReferenceInstance, data) + sizeof(ReferenceHandle));

template <class Data>
Data& data_of(PyObject* self) noexcept {
    if constexpr (std::is_same_v<Data, ReferenceHandle>) {
        return reinterpret_cast<ReferenceInstance*>(self)->data;
    } else {
        return reinterpret_cast<Instance<Data>*>(self)->data;
    }
}

// The types take part in no cycle collection and have no __dict__, so an
// instance is plain object memory that PyObject_Init sets up, as the
// inherited tp_alloc would, without that slot's lookup and zeroing: every
// object read makes one. PyObject_Free is the inherited tp_free to match.
// Both initialisers take a reference to the type, as instances of heap types
// hold one.
PyObject* instance_memory(std::size_t size) {
    void* const memory = PyObject_Malloc(size);
    if (memory == nullptr) {
        PyErr_NoMemory();
        throw PythonErrorSet();
    }
    return static_cast<PyObject*>(memory);
}

template <class Data>
PyRef wrap(PyTypeObject* type, Data data) {
    PyRef instance = PyRef::steal(PyObject_Init(instance_memory(sizeof(Instance<Data>)), type));
    std::construct_at(&data_of<Data>(instance.get()), std::move(data));
    return instance;
}

template <class Data>
void dealloc(PyObject* self) noexcept {
    python_dealloc_entry(self, [self] {
        PyTypeObject* type = Py_TYPE(self);
        std::destroy_at(&data_of<Data>(self));
        PyObject_Free(self);
        // An instance of a heap type holds a reference to its type.
        Py_DECREF(type);
    });
}

// Instances are made by the module only: they wrap parsed data.
PyObject* refuse_construction(PyTypeObject* type, PyObject*, PyObject*) noexcept {
    return python_entry([type]() -> PyRef {
        const PyRef name = PyRef::steal(check(PyType_GetName(type)));
        PyErr_Format(PyExc_TypeError, "No constructor defined for %U", name.get());
        throw PythonErrorSet();
    });
}

// Runs a read of the wrapped data. The instance is held meanwhile, so that
// code run during the read (an error hook, say) cannot free it.
template <class Data, class Read>
PyObject* read_instance(PyObject* self, Read&& read_data,
                        std::source_location where = std::source_location::current()) noexcept {
    return python_entry(
        [&] {
            const PyRef held = PyRef::borrow(self);
            return read_data(data_of<Data>(self));
        },
        where);
}

// A text parsed on one thread may be read on another with a smaller stack,
// and converting a value recurses once per level of nested arrays and
// structs: a value that nests deeper than the thread's stack holds gives
// RecursionError instead of overflowing it. Converting takes less stack a
// level than parsing, so the thread that parsed the text can read it all.
// The interpreter's own recursion limit is no guard here: it counts levels,
// as many on a thread of 64 KiB as on the main thread.
void require_stack_for_depth(std::size_t depth) {
    if (depth <= levels_that_fit(convert_per_level)) return;
    PyErr_Format(PyExc_RecursionError, "T3D values nested %zu levels deep need more stack than this thread has", depth);
    throw PythonErrorSet();
}

// For all of an object's values. The text's deepest nesting settles nearly
// every read at once.
void require_stack_for_values(const ObjectHandle& object) {
    const ParseTree& tree = object.document->tree;
    if (tree.value_depth <= levels_that_fit(convert_per_level)) return;
    require_stack_for_depth(value_depth(tree, object.node));
}

PyObject* object_type_word(PyObject* self, void*) noexcept {
    return read_instance<ObjectHandle>(self, [](const ObjectHandle& object) {
        return str_to_python(object_type(object.document->tree, object.node));
    });
}

PyObject* object_children(PyObject* self, void*) noexcept {
    return read_instance<ObjectHandle>(
        self, [](const ObjectHandle& object) { return children_to_python(object.document, object.node); });
}

PyObject* object_properties(PyObject* self, void*) noexcept {
    return read_instance<ObjectHandle>(self, [](const ObjectHandle& object) {
        require_stack_for_values(object);
        return properties_to_python(object.document, object.node);
    });
}

PyObject* object_vector_properties(PyObject* self, void*) noexcept {
    return read_instance<ObjectHandle>(
        self, [](const ObjectHandle& object) { return vector_properties_to_python(object.document, object.node); });
}

PyObject* object_subscript(PyObject* self, PyObject* key) noexcept {
    return read_instance<ObjectHandle>(self, [key](ObjectHandle& object) {
        const std::string_view name = str_argument(key, "key");
        if (!object.lookup) {
            object.lookup = std::make_shared<const PropertyIndex>(property_index(object.document->tree, object.node));
        }
        const PropertyAssignments* property = object.lookup->find(name);
        if (property == nullptr) raise_error(PyExc_KeyError, "Property not found");
        // Only this property's values are converted.
        if (object.document->tree.value_depth > levels_that_fit(convert_per_level)) {
            require_stack_for_depth(property_value_depth(object.document->tree, *property));
        }
        return property_to_python(object.document, *property);
    });
}

// Only reached through the sequence protocol (iteration, `in`, list()),
// which then meets the same key TypeError as o[0].
PyObject* object_item(PyObject* self, Py_ssize_t index) noexcept {
    return python_entry([&] {
        const PyRef key = PyRef::steal(check_new(PyLong_FromSsize_t(index)));
        return PyRef::steal(check(PyObject_GetItem(self, key.get())));
    });
}

PyObject* reference_type_word(PyObject* self, void*) noexcept {
    return read_instance<ReferenceHandle>(self,
                                          [](const auto& reference) { return str_to_python(reference.type_word()); });
}

PyObject* reference_path(PyObject* self, void*) noexcept {
    return read_instance<ReferenceHandle>(self, [](const auto& reference) { return str_to_python(reference.path()); });
}

// The form the reference has in T3D text, Type'Path': the text it keeps.
PyObject* reference_text(PyObject* self) noexcept {
    return read_instance<ReferenceHandle>(self, [](const auto& reference) { return str_to_python(reference.text()); });
}

PyGetSetDef object_attributes[] = {
    {"type_", object_type_word, nullptr, nullptr, nullptr},
    {"children", object_children, nullptr, nullptr, nullptr},
    {"properties", object_properties, nullptr, nullptr, nullptr},
    {"vector_properties", object_vector_properties, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot object_slots[] = {
    {Py_tp_base, &PyBaseObject_Type},
    {Py_tp_new, reinterpret_cast<void*>(&refuse_construction)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<ObjectHandle>)},
    {Py_tp_getset, object_attributes},
    {Py_mp_subscript, reinterpret_cast<void*>(&object_subscript)},
    {Py_sq_item, reinterpret_cast<void*>(&object_item)},
    {0, nullptr},
};

// No BASETYPE (no subclasses), no GC (instances hold no Python objects), no
// __dict__ or weak references, no doc.
PyType_Spec object_spec = {"builtins.T3dObject", static_cast<int>(sizeof(Instance<ObjectHandle>)), 0,
                           Py_TPFLAGS_DEFAULT, object_slots};

PyGetSetDef reference_attributes[] = {
    {"type_", reference_type_word, nullptr, nullptr, nullptr},
    {"path", reference_path, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot reference_slots[] = {
    {Py_tp_base, &PyBaseObject_Type},
    {Py_tp_new, reinterpret_cast<void*>(&refuse_construction)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<ReferenceHandle>)},
    {Py_tp_getset, reference_attributes},
    {Py_tp_repr, reinterpret_cast<void*>(&reference_text)},
    {Py_tp_str, reinterpret_cast<void*>(&reference_text)},
    {0, nullptr},
};

PyType_Spec reference_spec = {"builtins.T3dReference", static_cast<int>(sizeof(ReferenceInstance)), 1,
                              Py_TPFLAGS_DEFAULT, reference_slots};

PyTypeObject* create_type(PyType_Spec& spec, const char* class_name) {
    PyObject* type = PyType_FromSpec(&spec);
    if (type == nullptr) {
        PyErr_Print();
        throw InternalFailure(std::string("failed to create type object for ") + class_name);
    }
    return reinterpret_cast<PyTypeObject*>(type);
}

} // namespace

PyTypeObject* t3d_object_type() {
    PyTypeObject*& type = process_state().object_type;
    if (type == nullptr) type = create_type(object_spec, "T3dObject");
    return type;
}

PyTypeObject* t3d_reference_type() {
    PyTypeObject*& type = process_state().reference_type;
    if (type == nullptr) type = create_type(reference_spec, "T3dReference");
    return type;
}

PyRef wrap_object(SharedDocument document, std::size_t node) {
    return wrap(t3d_object_type(), ObjectHandle{std::move(document), node, nullptr});
}

// reference: id "'" reference_path "'", with nothing between them.
PyRef wrap_reference(const ParseTree& tree, std::size_t node) {
    PyTypeObject* const type = t3d_reference_type();
    const std::string_view text = tree.text_of(node);
    PyVarObject* const memory =
        reinterpret_cast<PyVarObject*>(instance_memory(sizeof(ReferenceInstance) + text.size()));
    PyRef instance =
        PyRef::steal(reinterpret_cast<PyObject*>(PyObject_InitVar(memory, type, static_cast<Py_ssize_t>(text.size()))));
    ReferenceHandle& reference = data_of<ReferenceHandle>(instance.get());
    std::construct_at(&reference, ReferenceHandle{text.size(), tree.text_of(node + 1).size()});
    std::memcpy(reinterpret_cast<char*>(&reference + 1), text.data(), text.size());
    return instance;
}

} // namespace brelk
