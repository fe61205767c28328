#pragma once

#include "binding/document.hpp"
#include "binding/py_ref.hpp"
#include "core/grammar/nesting_limit.hpp"
#include "core/tree/tree_reading.hpp"

#include <Python.h>

#include <cstddef>
#include <string_view>

namespace brelk {

// One level of nested arrays or structs in converting, measured as the
// parse's levels are (src/core/grammar/nesting_limit.cpp): 128 bytes with
// GCC 12 at -O3 and with clang 16, 320 with GCC at -O0; destroying the result
// took 64 bytes a level on Python 3.13 (3.12 stops that recursion every 50
// levels). A quarter more is left for other compilers. Less than a level of
// the parse, so that whatever a thread parsed it can convert.
constexpr StackPerLevel convert_per_level{160, 400};

// The Python forms of what a parsed document holds, made from its tree.
// Every call builds new containers and values (the strs of names and the
// floats are shared, see TextObjects); nothing returned refers back to the
// document except T3dObject instances, which share it.
PyRef str_to_python(std::string_view text);
PyRef properties_to_python(const SharedDocument& document, std::size_t object);
PyRef property_to_python(const SharedDocument& document, const PropertyAssignments& property);
PyRef vector_properties_to_python(const SharedDocument& document, std::size_t object);
// The object statements of an object.
PyRef children_to_python(const SharedDocument& document, std::size_t object);
// The objects at the top level of a document.
PyRef top_level_objects_to_python(const SharedDocument& document);

} // namespace brelk
