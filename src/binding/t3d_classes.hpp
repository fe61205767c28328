#pragma once

#include "binding/document.hpp"
#include "binding/py_ref.hpp"

#include <Python.h>

#include <cstddef>

namespace brelk {

// The type objects, made at the first request and kept for the process.
PyTypeObject* t3d_object_type();
PyTypeObject* t3d_reference_type();

// A new instance over the object at `node` of a parsed document.
PyRef wrap_object(SharedDocument document, std::size_t node);

// A new instance holding a copy of the reference at `node` of a tree.
PyRef wrap_reference(const ParseTree& tree, std::size_t node);

} // namespace brelk
