#pragma once

#include "ast/model.hpp"
#include "parser/parse_failure.hpp"

#include <string_view>
#include <variant>
#include <vector>

namespace brelk {

using ParseResult = std::variant<std::vector<T3dObject>, ParseFailure>;

// Parses a whole T3D text (UTF-8) into its top-level objects. Throws
// InternalFailure when an integer in the text does not fit 32 bits.
ParseResult parse_t3d(std::string_view text);

} // namespace brelk
