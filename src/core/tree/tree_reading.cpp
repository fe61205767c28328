#include "core/tree/tree_reading.hpp"

#include "core/grammar/grammar.hpp"
#include "core/internal_failure.hpp"
#include "core/text/number_conversion.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace brelk {
namespace {

[[noreturn]] void int_out_of_range(const ParseTree& tree, std::size_t node, IntRange range) {
    constexpr std::size_t shown = 40;
    const std::string_view text = tree.text_of(node);
    const std::string quoted = text.size() > shown ? std::string(text.substr(0, shown)) + "..." : std::string(text);
    const LineColumn at = line_column(tree.text, tree.nodes[node].start);
    throw InternalFailure(
        "integer text \"" + quoted + "\" at line " + std::to_string(at.line) + ", column " + std::to_string(at.column) +
        " cannot be converted to a 32-bit integer: " + (range == IntRange::too_large ? "too large" : "too small"));
}

// Converts every integer that reading can meet, in text order, so that the
// first one out of range fails the parse instead of a later read. The int
// inside a float (its exponent) is read with the float. Only needed when the
// grammar matched an int out of range somewhere.
void check_integers(const ParseTree& tree) {
    for (std::size_t node = 0; node < tree.nodes.size();) {
        const ParseNode& at = tree.nodes[node];
        if (at.rule == Rule::float_) {
            node = at.next;
            continue;
        }
        if (at.rule == Rule::int_ && at.end - at.start > max_short_integer) {
            const IntConversion converted = convert_int(tree.text_of(node));
            if (converted.range != IntRange::in_range) int_out_of_range(tree, node, converted.range);
        }
        ++node;
    }
}

// Statements are gathered in one walk: for a large object every statement is
// a cache miss, and a second walk to fill a list sized by the first would
// pay them again. Room for 16 at the first saves growing through 1, 2, 4 and
// 8 for the few of a kind most objects have.
std::vector<std::size_t> statements_of_rule(const ParseTree& tree, std::size_t object, Rule rule) {
    std::vector<std::size_t> statements;
    for_each_statement(tree, object, [&](std::size_t statement) {
        if (tree.nodes[statement].rule != rule) return;
        if (statements.empty()) statements.reserve(16);
        statements.push_back(statement);
    });
    return statements;
}

} // namespace

ParseResult parse_t3d(std::string_view text) {
    auto parsed = parse(text);
    const auto* tree = std::get_if<ParseTree>(&parsed);
    if (tree != nullptr && tree->int_out_of_range_matched) check_integers(*tree);
    return parsed;
}

std::vector<std::size_t> object_nodes(const ParseTree& tree, std::size_t parent) {
    if (tree.nodes[parent].rule != Rule::t3d) return statements_of_rule(tree, parent, Rule::object);
    std::vector<std::size_t> objects;
    for (const std::size_t child : tree.children(parent)) {
        if (tree.nodes[child].rule == Rule::object) objects.push_back(child);
    }
    return objects;
}

// object: id object_statements? id. The closing id is not compared.
std::string_view object_type(const ParseTree& tree, std::size_t object) { return tree.text_of(object + 1); }

namespace {

// The deepest nesting of arrays and structs under one statement.
std::size_t statement_value_depth(const ParseTree& tree, std::size_t statement) {
    std::size_t deepest = 0;
    // The ends of the arrays and structs open at the node being read.
    std::vector<std::size_t> open_ends;
    for (std::size_t node = statement; node < tree.nodes[statement].next; ++node) {
        while (!open_ends.empty() && open_ends.back() <= node) open_ends.pop_back();
        const Rule rule = tree.nodes[node].rule;
        if (rule != Rule::array && rule != Rule::struct_) continue;
        open_ends.push_back(tree.nodes[node].next);
        deepest = std::max(deepest, open_ends.size());
    }
    return deepest;
}

} // namespace

std::size_t value_depth(const ParseTree& tree, std::size_t object) {
    std::size_t deepest = 0;
    for_each_statement(tree, object, [&](std::size_t statement) {
        if (tree.nodes[statement].rule == Rule::object) return;
        deepest = std::max(deepest, statement_value_depth(tree, statement));
    });
    return deepest;
}

std::size_t property_value_depth(const ParseTree& tree, const PropertyAssignments& property) {
    std::size_t deepest = statement_value_depth(tree, property.first);
    for (const std::size_t statement : property.later) {
        deepest = std::max(deepest, statement_value_depth(tree, statement));
    }
    return deepest;
}

PropertyIndex property_index(const ParseTree& tree, std::size_t object) {
    struct IndexStore {
        PropertyIndex index;

        struct Held {
            PropertyAssignments* property;
            bool indexed;
            explicit operator bool() const noexcept { return property != nullptr; }
        };

        Held add_first(std::string_view name, std::size_t statement, bool indexed) {
            auto [property, inserted] = index.try_emplace(name, [&] {
                return PropertyAssignments{indexed, statement, {}};
            });
            return inserted ? Held{nullptr, indexed} : Held{property, property->indexed};
        }
        void add_later(Held held, std::size_t statement) { held.property->later.push_back(statement); }
    } store;
    collect_properties(tree, object, store);
    return std::move(store.index);
}

// The exponent's int child needs no visit: the whole text converts at once.
float float_value(const ParseTree& tree, std::size_t float_node) noexcept {
    return convert_float(tree.text_of(float_node));
}

std::optional<bool> bare_word_boolean(std::string_view word) noexcept {
    const auto equals_ignoring_ascii_case = [word](std::string_view lower) {
        if (word.size() != lower.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            const char c = word[i];
            const char folded = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (folded != lower[i]) return false;
        }
        return true;
    };
    if (equals_ignoring_ascii_case("true")) return true;
    if (equals_ignoring_ascii_case("false")) return false;
    return std::nullopt;
}

} // namespace brelk
