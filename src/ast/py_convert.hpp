#pragma once

#include "ast/document.hpp"
#include "ast/model.hpp"
#include "ast/py_ref.hpp"

#include <Python.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace brelk {

// Keeps alive the model data that a conversion reads. References made during
// the conversion share it, so they outlive whatever they were read from.
using ModelOwner = std::shared_ptr<const void>;

// The Python forms of the model. Each builds new objects from the model in
// place; nothing returned refers back to it.
PyRef str_to_python(std::string_view text);
PyRef to_python(const T3dValue& value, const ModelOwner& owner);
PyRef to_python(const T3dProperty& property, const ModelOwner& owner);
PyRef to_python(const PropertyMap& properties, const ModelOwner& owner);
PyRef to_python(const std::vector<VectorProperty>& vector_properties);
PyRef objects_to_python(const SharedDocument& document, const std::vector<std::size_t>& nodes);

} // namespace brelk
