#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace brelk {

// Every rule of the grammar, written once, as X(enumerator, name, words).
// - The order numbers the rules, and failure messages sort the rules they
//   expect by number: it never changes.
// - The name is what failure messages show ("int" and "float" are C++
//   keywords, hence the underscores in the enumerators).
// - The words are what the brelk command shows for a normal rule, which makes
//   a node and which a failure can name; a silent rule has none.
// tools/gen_grammar_facts.py derives the command's list from this one.
#define BRELK_RULES(X)                                                                                                 \
    X(EOI, "EOI", "end of input")                                                                                      \
    X(BEGIN, "BEGIN", "")                                                                                              \
    X(END, "END", "")                                                                                                  \
    X(NON_DIGIT_ID_CHARACTER, "NON_DIGIT_ID_CHARACTER", "")                                                            \
    X(ID_CHARACTER, "ID_CHARACTER", "")                                                                                \
    X(REFERENCE_PATH_CHARACTER, "REFERENCE_PATH_CHARACTER", "")                                                        \
    X(id, "id", "a name")                                                                                              \
    X(WS, "WS", "")                                                                                                    \
    X(int_, "int", "an integer")                                                                                       \
    X(string, "string", "a string")                                                                                    \
    X(string_outer, "string_outer", "")                                                                                \
    X(float_, "float", "a decimal number")                                                                             \
    X(reference_path, "reference_path", "a path or bare word")                                                         \
    X(reference, "reference", "a reference")                                                                           \
    X(array, "array", "an array")                                                                                      \
    X(value, "value", "a value")                                                                                       \
    X(array_index, "array_index", "")                                                                                  \
    X(struct_properties, "struct_properties", "")                                                                      \
    X(struct_, "struct_", "a struct")                                                                                  \
    X(property_assignment, "property_assignment", "a property assignment")                                             \
    X(property_assignment_float_list, "property_assignment_float_list", "a list of decimal numbers")                   \
    X(property_assignment_vector, "property_assignment_vector", "a vector line")                                       \
    X(property_assignment_inline_struct, "property_assignment_inline_struct", "an inline struct")                      \
    X(object_statement, "object_statement", "a statement")                                                             \
    X(object_statements, "object_statements", "statements")                                                            \
    X(object, "object", "a Begin block")                                                                               \
    X(objects, "objects", "")                                                                                          \
    X(t3d, "t3d", "a T3D document")

enum class Rule : std::uint8_t {
#define BRELK_RULE_ENUMERATOR(enumerator, name, words) enumerator,
    BRELK_RULES(BRELK_RULE_ENUMERATOR)
#undef BRELK_RULE_ENUMERATOR
};

namespace rule_facts {

struct Entry {
    std::string_view name;
    std::string_view words;
};

inline constexpr Entry entries[] = {
#define BRELK_RULE_ENTRY(enumerator, name, words) {name, words},
    BRELK_RULES(BRELK_RULE_ENTRY)
#undef BRELK_RULE_ENTRY
};

constexpr std::size_t normal_count() {
    std::size_t count = 0;
    for (const Entry& entry : entries) count += entry.words.empty() ? 0 : 1;
    return count;
}

} // namespace rule_facts

inline constexpr std::size_t rule_count = std::size(rule_facts::entries);

// The counts are part of the format's failure messages: a rule added or made
// normal by mistake stops the build.
static_assert(rule_count == 28, "the grammar has 28 rules");
static_assert(rule_facts::normal_count() == 18, "18 of them are normal");
static_assert(static_cast<std::size_t>(Rule::t3d) == rule_count - 1, "the enumeration follows the list");

// The name users see in failure messages.
constexpr std::string_view rule_name(Rule rule) { return rule_facts::entries[static_cast<std::size_t>(rule)].name; }

// Whether failures can name the rule (it has words for the command line).
constexpr bool is_normal(Rule rule) { return !rule_facts::entries[static_cast<std::size_t>(rule)].words.empty(); }

} // namespace brelk
