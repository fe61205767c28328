#pragma once

#include "binding/py_ref.hpp"
#include "core/grammar/parse_tree.hpp"

#include <memory>

namespace brelk {

// A parsed text as the instances over it share it: the tree, and the str
// whose UTF-8 buffer the tree points into, held so that the buffer stays.
// Objects are built from the tree when they are read.
struct Document {
    PyRef text;
    ParseTree tree;
};

using SharedDocument = std::shared_ptr<const Document>;

} // namespace brelk
