#pragma once

#include "ast/model.hpp"
#include "ast/py_ref.hpp"

#include <Python.h>

#include <memory>

namespace brelk {

// The type objects, made at the first request and kept for the process.
PyTypeObject* t3d_object_type();
PyTypeObject* t3d_reference_type();

// New instances over a piece of a parsed document; the pointer shares
// ownership of the whole document, which no instance ever changes.
PyRef wrap_object(std::shared_ptr<const T3dObject> object);
PyRef wrap_reference(std::shared_ptr<const T3dReference> reference);

} // namespace brelk
