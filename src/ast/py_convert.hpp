#pragma once

#include "ast/model.hpp"
#include "ast/py_ref.hpp"

#include <Python.h>

#include <memory>
#include <string_view>
#include <vector>

namespace brelk {

// Keeps the whole parsed document alive. Instances made during a conversion
// share it, so reads never copy model data and a wrapped piece outlives
// whatever instance it was read from.
using DocumentOwner = std::shared_ptr<const void>;

// The Python forms of the model. Each builds new objects from the model in
// place; nothing returned refers back to it.
PyRef str_to_python(std::string_view text);
PyRef to_python(const T3dValue& value, const DocumentOwner& document);
PyRef to_python(const T3dProperty& property, const DocumentOwner& document);
PyRef to_python(const NameMap<T3dProperty>& properties, const DocumentOwner& document);
PyRef to_python(const std::vector<VectorProperty>& vector_properties);
PyRef to_python(const std::vector<T3dObject>& objects, const DocumentOwner& document);

} // namespace brelk
