#pragma once

#include "binding/py_ref.hpp"
#include "core/grammar/parse_tree.hpp"

#include <memory>

namespace brelk {

// A parsed text as the instances over it share it: the tree, and the object
// whose buffer the tree points into, held so that the buffer stays. That is
// the str itself, or for a str subclass a bytes copy of its UTF-8 text: an
// instance of a subclass can hold attributes, the result among them, and
// instances take no part in the cycle collection, so such a cycle would never
// be freed. Objects are built from the tree when they are read.
struct Document {
    PyRef text;
    ParseTree tree;
};

using SharedDocument = std::shared_ptr<const Document>;

} // namespace brelk
