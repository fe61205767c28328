/*
 * Turns model data into Python objects: maps become dicts, arrays become lists, and plain values
 * become str, int, float or bool. A property passes through to_python to ValueConverter, which
 * calls to_python again for nested members and elements, so the recursion follows the nesting of
 * the value. The owner is handed down through those calls and used only at a reference, whose
 * wrapper must keep the model alive. Failures leave as C++ exceptions, and each PyRef on the way
 * out drops what was half built.
 */
#include "ast/py_convert.hpp"

#include "ast/py_classes.hpp"
#include "module/boundary.hpp"

#include <cstddef>
#include <variant>

namespace brelk {
namespace {

// One level of nested structs or arrays. Conversion recurses with the
// nesting, so a deep enough value would overflow the C stack; the
// interpreter's recursion limit turns that into RecursionError instead.
class NestingGuard {
public:
    // When entering fails the constructor throws, so the destructor does not run and the counter
    // is not lowered for a level that was never entered.
    NestingGuard() {
        if (Py_EnterRecursiveCall(" while converting a T3D value") != 0) throw PythonErrorSet();
    }
    ~NestingGuard() { Py_LeaveRecursiveCall(); }
    // A copy would leave twice for a single entry.
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// Lists are made at their final size and filled by position.
PyRef new_list(std::size_t size) {
    return PyRef::steal(check_new(PyList_New(static_cast<Py_ssize_t>(size))));
}

// PyList_SetItem takes the item over even when it fails.
void set_list_item(const PyRef& list, std::size_t position, PyRef item) {
    check(PyList_SetItem(list.get(), static_cast<Py_ssize_t>(position), item.release()));
}

// Takes over both references, since PyTuple_SetItem steals its item just as PyList_SetItem does.
PyRef pair(PyRef first, PyRef second) {
    PyRef tuple = PyRef::steal(check_new(PyTuple_New(2)));
    check(PyTuple_SetItem(tuple.get(), 0, first.release()));
    check(PyTuple_SetItem(tuple.get(), 1, second.release()));
    return tuple;
}

PyRef int_to_python(std::int32_t value) { return PyRef::steal(check_new(PyLong_FromLong(value))); }

// Widened exactly: 0.1 stays 0.10000000149011612, the value actually stored.
PyRef float_to_python(float value) {
    return PyRef::steal(check_new(PyFloat_FromDouble(static_cast<double>(value))));
}

template <class Map>
PyRef map_to_dict(const Map& map, const ModelOwner& owner) {
    PyRef dict = PyRef::steal(check_new(PyDict_New()));
    for (const auto& entry : map) {
        const PyRef key = str_to_python(entry.name);
        const PyRef value = to_python(entry.value, owner);
        // Unlike the list and tuple setters, PyDict_SetItem takes references of its own, so key
        // and value keep theirs and release them at the end of each round.
        check(PyDict_SetItem(dict.get(), key.get(), value.get()));
    }
    return dict;
}

// Bool needs its own overload: without it a bool would promote to Int and reach Python as 1 rather
// than True.
struct ValueConverter {
    const ModelOwner& owner;

    PyRef operator()(T3dValue::Int value) const { return int_to_python(value); }
    PyRef operator()(T3dValue::Float value) const { return float_to_python(value); }
    PyRef operator()(T3dValue::Bool value) const { return PyRef::steal(PyBool_FromLong(value)); }
    PyRef operator()(const T3dValue::String& value) const { return str_to_python(value.text); }
    PyRef operator()(const T3dValue::Identifier& value) const { return str_to_python(value.text); }
    PyRef operator()(const T3dValue::Struct& value) const {
        const NestingGuard guard;
        return map_to_dict(value.members, owner);
    }
    PyRef operator()(const T3dValue::InlineStruct& value) const {
        const NestingGuard guard;
        return map_to_dict(value.members, owner);
    }
    PyRef operator()(const T3dValue::Reference& reference) const {
        // The aliasing constructor points at the reference inside the model but shares the count
        // of owner, so the wrapper keeps the model alive and never deletes the reference itself.
        return wrap_reference(std::shared_ptr<const T3dReference>(owner, reference.get()));
    }
    PyRef operator()(const T3dValue::Array& elements) const {
        const NestingGuard guard;
        PyRef list = new_list(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            set_list_item(list, i, to_python(elements[i], owner));
        }
        return list;
    }
};

} // namespace

PyRef str_to_python(std::string_view text) {
    // The size is passed along, so the text needs no terminator and may contain NUL bytes; text
    // that is not valid UTF-8 makes the call fail.
    return PyRef::steal(check_new(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))));
}

PyRef to_python(const T3dValue& value, const ModelOwner& owner) {
    return std::visit(ValueConverter{owner}, value.kind);
}

// A Single becomes the bare value, an Indexed a list of (index, value) tuples in stored order,
// with repeated indexes kept. Entries 2 = 5 and then no index = 7 give [(2, 5), (None, 7)].
PyRef to_python(const T3dProperty& property, const ModelOwner& owner) {
    if (const auto* single = std::get_if<T3dProperty::Single>(&property.kind)) return to_python(*single, owner);

    const auto& entries = std::get<T3dProperty::Indexed>(property.kind);
    PyRef list = new_list(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IndexedEntry& entry = entries[i];
        PyRef index = entry.index ? int_to_python(*entry.index) : PyRef::borrow(Py_None);
        PyRef value = to_python(entry.value, owner);
        set_list_item(list, i, pair(std::move(index), std::move(value)));
    }
    return list;
}

PyRef to_python(const PropertyMap& properties, const ModelOwner& owner) {
    return map_to_dict(properties, owner);
}

// Gives a list of (name, components) tuples rather than a dict, so repeated names all survive. No
// owner is needed, because the names and floats are copied.
PyRef to_python(const std::vector<VectorProperty>& vector_properties) {
    PyRef list = new_list(vector_properties.size());
    for (std::size_t i = 0; i < vector_properties.size(); ++i) {
        const VectorProperty& vector = vector_properties[i];
        PyRef components = new_list(vector.components.size());
        for (std::size_t j = 0; j < vector.components.size(); ++j) {
            set_list_item(components, j, float_to_python(vector.components[j]));
        }
        set_list_item(list, i, pair(str_to_python(vector.name), std::move(components)));
    }
    return list;
}

PyRef objects_to_python(const SharedDocument& document, const std::vector<std::size_t>& nodes) {
    PyRef list = new_list(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) set_list_item(list, i, wrap_object(document, nodes[i]));
    return list;
}

} // namespace brelk
