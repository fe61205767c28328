#pragma once

#include "ast/model.hpp"
#include "parser/parse_failure.hpp"
#include "parser/parse_tree.hpp"

#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

namespace brelk {

using ParseResult = std::variant<ParseTree, ParseFailure>;

// Parses a whole T3D text (UTF-8). An object is its node in the tree: what it
// holds is built from the tree when it is read, by the functions below. Throws
// InternalFailure when an integer in the text does not fit 32 bits, so that
// building never fails on a tree this returns.
ParseResult parse_t3d(std::string_view text);

// The object nodes directly under `parent`: the t3d node (0) for the
// top-level objects, or an object node for its children; in text order.
std::vector<std::size_t> object_nodes(const ParseTree& tree, std::size_t parent);

std::string_view object_type(const ParseTree& tree, std::size_t object);
PropertyMap object_properties(const ParseTree& tree, std::size_t object);
std::vector<VectorProperty> object_vector_properties(const ParseTree& tree, std::size_t object);

} // namespace brelk
