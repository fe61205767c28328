#pragma once

#include "binding/document.hpp"
#include "binding/py_ref.hpp"
#include "core/tree/tree_reading.hpp"

#include <Python.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace brelk {

// The Python forms of what a parsed document holds, made from its tree.
// Every call builds new containers and values (the strs of names and the
// floats are shared, see TextObjects); nothing returned refers back to the
// document except T3dObject instances, which share it.
PyRef str_to_python(std::string_view text);
PyRef properties_to_python(const SharedDocument& document, std::size_t object);
PyRef property_to_python(const SharedDocument& document, const PropertyAssignments& property);
PyRef vector_properties_to_python(const SharedDocument& document, std::size_t object);
PyRef objects_to_python(const SharedDocument& document, const std::vector<std::size_t>& nodes);

} // namespace brelk
