#pragma once

#include "core/grammar/parse_failure.hpp"
#include "core/grammar/parse_tree.hpp"

#include <string_view>
#include <variant>

namespace brelk {

// Matches the whole text against the T3D grammar from its start rule, t3d.
// The tree refers to `text`, which must outlive it.
// Throws InternalFailure for texts longer than max_text_size.
std::variant<ParseTree, ParseFailure> parse(std::string_view text);

} // namespace brelk
