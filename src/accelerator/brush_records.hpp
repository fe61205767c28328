#pragma once

#include "core/grammar/parse_tree.hpp"

#include <Python.h>

namespace brelk {

// A BrushReader over the tree of a parsed text (the ParsedText `parsed`,
// which it keeps alive): a new reference, or nullptr with a Python error set.
PyObject* new_brush_reader(PyObject* parsed, const ParseTree& tree) noexcept;

} // namespace brelk
