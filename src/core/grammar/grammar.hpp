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

// parse() runs a fast pass and, only when that fails, a tracking pass that
// records what was expected. These run the parser in ways parse() never does,
// for the fuzz target to check that they agree with it:
// - the tracking pass alone, giving its tree when it matches;
// - both passes without the record of failed array and struct attempts,
//   which can take time exponential in the nesting of failing levels.
std::variant<ParseTree, ParseFailure> parse_in_tracking_pass(std::string_view text);
std::variant<ParseTree, ParseFailure> parse_without_failure_memo(std::string_view text);

} // namespace brelk
