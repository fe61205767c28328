#pragma once

#include "core/grammar/rule.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brelk {

// The text does not follow the grammar: the normal rules that failed at the
// furthest offset at which any normal rule failed.
struct Mismatch {
    std::vector<Rule> positives; // ascending by rule number, no repeats
    std::size_t offset;
};

// Objects, arrays and structs nest deeper than the parser allows.
struct NestingTooDeep {
    std::size_t offset; // where the level past the limit opens
    std::size_t limit;
};

// A failed parse, kept as offsets; line, column and the failing line are
// worked out only when the failure is rendered.
struct ParseFailure {
    std::variant<Mismatch, NestingTooDeep> kind;
};

struct LineColumn {
    std::size_t line;   // 1-based
    std::size_t column; // 1-based, in characters
};

// Line and column of a byte offset: "\r\n" and "\n" end a line; a lone "\r"
// is an ordinary character.
LineColumn line_column(std::string_view text, std::size_t offset);

// The one-line message of a failure in `text`, the text that was parsed.
std::string render_failure(std::string_view text, const ParseFailure& failure);

} // namespace brelk
