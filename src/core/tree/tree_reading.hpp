#pragma once

#include "core/grammar/parse_failure.hpp"
#include "core/grammar/parse_tree.hpp"
#include "core/maps/name_map.hpp"
#include "core/text/number_conversion.hpp"
#include "core/text/unaligned_load.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace brelk {

using ParseResult = std::variant<ParseTree, ParseFailure>;

// Parses a whole T3D text (UTF-8). Throws InternalFailure when an integer in
// the text does not fit 32 bits, so that nothing read from a tree this
// returns can fail.
ParseResult parse_t3d(std::string_view text);

// What the nodes of a parsed tree mean. An object is its node: what it holds
// is read from its statements when it is asked for, in text order.

// The object nodes directly under `parent`: the t3d node (0) for the
// top-level objects, or an object node for its children.
std::vector<std::size_t> object_nodes(const ParseTree& tree, std::size_t parent);

std::string_view object_type(const ParseTree& tree, std::size_t object);

// How deeply arrays and structs nest in the values of one object (not its
// children), found without recursing.
std::size_t value_depth(const ParseTree& tree, std::size_t object);

// The statements of an object, in text order: the children of its
// object_statements node, which holds one statement or more (object: id
// object_statements? id), from `first` up to `end` by each one's `next`.
// Both are 0 for an object without statements, which many are: whatever is
// made of their statements is then an empty container.
struct ObjectStatements {
    std::size_t first;
    std::size_t end;

    bool empty() const noexcept { return first == end; }
};

inline ObjectStatements object_statements(const ParseTree& tree, std::size_t object) noexcept {
    const std::size_t after_type = tree.nodes[object + 1].next;
    if (after_type < tree.nodes[object].next && tree.nodes[after_type].rule == Rule::object_statements) {
        return {after_type + 1, tree.nodes[after_type].next};
    }
    return {0, 0};
}

// Calls visit(statement) for each statement of an object: the node of an
// object, property_assignment, property_assignment_vector or
// property_assignment_inline_struct.
template <class Visit>
void for_each_statement(const ParseTree& tree, std::size_t object, Visit&& visit) {
    const ObjectStatements statements = object_statements(tree, object);
    for (std::size_t statement = statements.first; statement != statements.end;
         statement = tree.nodes[statement].next) {
        visit(statement);
    }
}

// The statements of one rule in an object, in text order, gathered in one
// walk: for a large object every statement is a cache miss, and a second
// walk to fill a list sized by the first would pay them again. Most objects
// have few of a kind, which are held here, so that nothing is allocated for
// them.
class StatementsOfRule {
public:
    StatementsOfRule(const ParseTree& tree, std::size_t object, Rule rule) {
        const ObjectStatements statements = object_statements(tree, object);
        std::size_t statement = statements.first;
        // Every statement is written down and only those of the rule
        // counted: a branch on the rule would be mispredicted wherever kinds
        // of statements mix. The count is a local, which the compiler would
        // store again with each statement written to the member array.
        std::size_t count = 0;
        for (; statement != statements.end && count != held_here; statement = tree.nodes[statement].next) {
            first_[count] = statement;
            count += tree.nodes[statement].rule == rule ? 1 : 0;
        }
        count_ = count;
        for (; statement != statements.end; statement = tree.nodes[statement].next) {
            if (tree.nodes[statement].rule == rule) rest_.push_back(statement);
        }
    }

    std::size_t size() const noexcept { return count_ + rest_.size(); }
    std::size_t operator[](std::size_t position) const noexcept {
        return position < held_here ? first_[position] : rest_[position - held_here];
    }

private:
    static constexpr std::size_t held_here = 32;
    // Not initialised: only the first count_ are ever read.
    std::size_t first_[held_here];
    std::size_t count_;
    std::vector<std::size_t> rest_;
};

// A property_assignment node (in an object, a struct or an inline struct).
struct Assignment {
    std::string_view name;
    std::optional<std::int32_t> index;
    // The value's node (an array, struct_, float, int, reference,
    // reference_path or string); 0 when the value part was a line end,
    // which reads as the empty string.
    std::size_t value;
};

// Whether a property_assignment has an index: then a "(" follows the name,
// where without one a blank or "=" does.
inline bool has_index(const ParseTree& tree, std::size_t assignment) noexcept {
    return tree.text[tree.nodes[assignment + 1].end] == '(';
}

// Makes an object's properties of its assignments (property_assignment and
// property_assignment_inline_struct statements), in text order, into any
// store of them: a name first assigned without an index keeps that
// assignment and ignores later ones; a name first assigned with one collects
// every later assignment, with or without.
//
// store.add_first(name, statement, indexed) adds the name's first
// assignment, or, if the name is not new, returns what it holds;
// store.add_later(held, statement) appends to what a name holds. `held`
// tells whether its first assignment had an index (held.indexed) and
// converts to true when the name was not new.
template <class Store>
void collect_properties(const ParseTree& tree, std::size_t object, Store& store) {
    for_each_statement(tree, object, [&](std::size_t statement) {
        const Rule rule = tree.nodes[statement].rule;
        if (rule != Rule::property_assignment && rule != Rule::property_assignment_inline_struct) return;
        const bool indexed = rule == Rule::property_assignment && has_index(tree, statement);
        const auto held = store.add_first(tree.text_of(statement + 1), statement, indexed);
        if (held && held.indexed) store.add_later(held, statement);
    });
}

// The assignments that make one property, as collect_properties finds them.
struct PropertyAssignments {
    bool indexed;
    std::size_t first;
    std::vector<std::size_t> later; // only when indexed
};
using PropertyIndex = NameMap<PropertyAssignments>;

// An object's properties by name, for lookups.
PropertyIndex property_index(const ParseTree& tree, std::size_t object);

// How deeply arrays and structs nest in the values of one property, found
// without recursing.
std::size_t property_value_depth(const ParseTree& tree, const PropertyAssignments& property);

// Values.
// The value of 5 to 8 decimal digits, read as one word: the digits become 0
// to 9, the bytes past them are shifted out (zeros come in before the
// digits), then neighbouring lanes are joined, twice as wide each time:
// digit pairs, groups of four, all eight, none overflowing into the next
// (99, 9999, 99999999). Where the text ends less than eight bytes on, or on
// a machine that stores the high byte of a word first, a digit at a time.
inline std::uint32_t long_digits_value(const ParseTree& tree, const char* digits, std::size_t count) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        if (digits + 8 <= tree.text.data() + tree.text.size()) {
            std::uint64_t word = load_unaligned<std::uint64_t>(digits);
            word = (word ^ 0x3030303030303030u) << (8 * (8 - count));
            word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFu;
            word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFu;
            return static_cast<std::uint32_t>(word * 10000 + (word >> 32));
        }
    }
    std::uint32_t value = 0;
    for (std::size_t at = 0; at < count; ++at) value = value * 10 + static_cast<std::uint32_t>(digits[at] - '0');
    return value;
}

// Inline, as every index and integer value read passes here: an int node
// holds a sign and digits only, and one short enough always fits, so it is
// read without checks. Indexes, of a few digits, are read a digit at a time;
// longer values (terrain bitmaps hold thousands) in one go.
inline std::int32_t int_value(const ParseTree& tree, std::size_t int_node) noexcept {
    const std::string_view text = tree.text_of(int_node);
    if (text.size() > max_short_integer) return convert_int(text).value;
    const bool signed_text = text[0] == '+' || text[0] == '-';
    const char* digits = text.data() + (signed_text ? 1 : 0);
    std::size_t count = text.size() - (signed_text ? 1 : 0);
    std::uint32_t magnitude = 0;
    if (count < 5) {
        for (std::size_t at = 0; at < count; ++at) {
            magnitude = magnitude * 10 + static_cast<std::uint32_t>(digits[at] - '0');
        }
    } else {
        // Nine digits are the first and eight more.
        if (count > 8) {
            magnitude = static_cast<std::uint32_t>(digits[0] - '0') * 100000000u;
            ++digits;
            --count;
        }
        magnitude += long_digits_value(tree, digits, count);
    }
    const auto value = static_cast<std::int32_t>(magnitude);
    return text[0] == '-' ? -value : value;
}
float float_value(const ParseTree& tree, std::size_t float_node) noexcept;

// property_assignment: id int? value?, where the index is the int right
// after the name, inside "(" and ")", and the value is whatever node follows.
// Inline: every assignment read passes here.
inline Assignment property_assignment(const ParseTree& tree, std::size_t node) noexcept {
    const std::size_t name = node + 1;
    Assignment assignment{tree.text_of(name), std::nullopt, 0};
    std::size_t after = tree.nodes[name].next;
    if (has_index(tree, node)) assignment.index = int_value(tree, after++);
    if (after < tree.nodes[node].next) assignment.value = after;
    return assignment;
}
// "true" and "false" in any ASCII letter case are booleans; every other bare
// word stays a word.
std::optional<bool> bare_word_boolean(std::string_view word) noexcept;

} // namespace brelk
