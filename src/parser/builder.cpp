#include "parser/builder.hpp"

#include "ast/internal_failure.hpp"
#include "parser/grammar.hpp"
#include "parser/number_conversion.hpp"

#include <string>
#include <utility>

namespace brelk {
namespace {

// A property assignment, before it is applied to its object or struct.
struct PropertyAssignment {
    std::string name;
    T3dValue value;
    std::optional<std::int32_t> index;
};

struct NamedMap {
    std::string name;
    ValueMap members;
};

// Builds model values from the parse tree. One operation per normal rule,
// named after it, each taking a node of its rule.
class Builder {
public:
    explicit Builder(const ParseTree& tree) : tree_(tree) {}

    // object: id object_statements? id. The closing id is not compared.
    // Calls visit(statement) with the node under each object_statement, in
    // text order.
    template <class Visit>
    void object(std::size_t node, Visit&& visit) const {
        for (const std::size_t child : tree_.children(node)) {
            if (rule_of(child) == Rule::object_statements) object_statements(child, visit);
        }
    }

    // object_statements: object_statement+
    // object_statement: object / property_assignment / property_assignment_vector
    //                   / property_assignment_inline_struct
    template <class Visit>
    void object_statements(std::size_t node, Visit&& visit) const {
        for (const std::size_t statement : tree_.children(node)) visit(statement + 1);
    }

    // The properties of an object, applied in text order.
    PropertyMap properties(std::size_t object_node) {
        PropertyMap properties;
        std::size_t count = 0;
        object(object_node, [&](std::size_t statement) { count += is_property(statement); });
        properties.reserve(count);
        object(object_node, [&](std::size_t statement) {
            if (rule_of(statement) == Rule::property_assignment) {
                apply(property_assignment(statement), properties);
            } else if (rule_of(statement) == Rule::property_assignment_inline_struct) {
                NamedMap inline_struct = property_assignment_inline_struct(statement);
                apply(PropertyAssignment{std::move(inline_struct.name),
                                         T3dValue{T3dValue::InlineStruct{std::move(inline_struct.members)}},
                                         std::nullopt},
                      properties);
            }
        });
        return properties;
    }

    std::vector<VectorProperty> vector_properties(std::size_t object_node) {
        std::vector<VectorProperty> vectors;
        std::size_t count = 0;
        object(object_node,
               [&](std::size_t statement) { count += rule_of(statement) == Rule::property_assignment_vector; });
        vectors.reserve(count);
        object(object_node, [&](std::size_t statement) {
            if (rule_of(statement) == Rule::property_assignment_vector) {
                vectors.push_back(property_assignment_vector(statement));
            }
        });
        return vectors;
    }

    // property_assignment: id int? value?. No value node means the value part
    // was a line end: the empty string.
    PropertyAssignment property_assignment(std::size_t node) {
        PropertyAssignment assignment{id(node + 1), T3dValue{T3dValue::String{}}, std::nullopt};
        for (const std::size_t child : tree_.children(node)) {
            if (rule_of(child) == Rule::int_) assignment.index = int_(child);
            if (rule_of(child) == Rule::value) assignment.value = value(child);
        }
        return assignment;
    }

    // property_assignment_inline_struct: id property_assignment+
    NamedMap property_assignment_inline_struct(std::size_t node) {
        NamedMap built{id(node + 1), ValueMap{}};
        for (const std::size_t child : tree_.children(node)) {
            if (rule_of(child) == Rule::property_assignment) add_member(property_assignment(child), built.members);
        }
        return built;
    }

    // property_assignment_vector: id property_assignment_float_list
    VectorProperty property_assignment_vector(std::size_t node) {
        const std::size_t name = node + 1;
        return VectorProperty{id(name), property_assignment_float_list(tree_.nodes[name].next)};
    }

    // property_assignment_float_list: float+
    std::vector<float> property_assignment_float_list(std::size_t node) {
        std::vector<float> components;
        components.reserve(tree_.child_count(node));
        for (const std::size_t child : tree_.children(node)) components.push_back(float_(child));
        return components;
    }

    // value: array / struct_ / float / int / reference / reference_path / string
    T3dValue value(std::size_t node) {
        const std::size_t child = node + 1;
        switch (rule_of(child)) {
        case Rule::array:
            return T3dValue{array(child)};
        case Rule::struct_:
            return T3dValue{T3dValue::Struct{struct_(child)}};
        case Rule::float_:
            return T3dValue{float_(child)};
        case Rule::int_:
            return T3dValue{int_(child)};
        case Rule::reference:
            return T3dValue{reference(child)};
        case Rule::string:
            return T3dValue{T3dValue::String{string(child)}};
        default:
            return bare_word(reference_path(child));
        }
    }

    // array: value+
    T3dValue::Array array(std::size_t node) {
        T3dValue::Array elements;
        elements.reserve(tree_.child_count(node));
        for (const std::size_t child : tree_.children(node)) elements.push_back(value(child));
        return elements;
    }

    // struct_: property_assignment+
    ValueMap struct_(std::size_t node) {
        ValueMap members;
        members.reserve(tree_.child_count(node));
        for (const std::size_t child : tree_.children(node)) add_member(property_assignment(child), members);
        return members;
    }

    // reference: id reference_path
    T3dValue::Reference reference(std::size_t node) {
        const std::size_t type_word = node + 1;
        return std::make_unique<const T3dReference>(
            T3dReference{id(type_word), reference_path(tree_.nodes[type_word].next)});
    }

    std::string reference_path(std::size_t node) { return std::string(tree_.text_of(node)); }
    std::string id(std::size_t node) { return std::string(tree_.text_of(node)); }
    std::string string(std::size_t node) { return std::string(tree_.text_of(node)); }

    std::int32_t int_(std::size_t node) const {
        const std::string_view text = tree_.text_of(node);
        const IntConversion converted = convert_int(text);
        if (converted.range != IntRange::in_range) int_out_of_range(node, converted.range);
        return converted.value;
    }

    // Converts every integer that building can meet, in text order, so that
    // the first one out of range fails the parse instead of a later read.
    void check_integers() const {
        for (std::size_t node = 0; node < tree_.nodes.size();) {
            if (rule_of(node) == Rule::float_) {
                node = tree_.nodes[node].next;
                continue;
            }
            const ParseNode& int_node = tree_.nodes[node];
            if (int_node.rule == Rule::int_ && int_node.end - int_node.start > max_short_integer) int_(node);
            ++node;
        }
    }

    // The exponent's int child needs no visit: the whole text converts at once.
    float float_(std::size_t node) { return convert_float(tree_.text_of(node)); }

private:
    Rule rule_of(std::size_t node) const noexcept { return tree_.nodes[node].rule; }

    bool is_property(std::size_t statement) const noexcept {
        return rule_of(statement) == Rule::property_assignment ||
               rule_of(statement) == Rule::property_assignment_inline_struct;
    }

    // A plain name keeps its first value; a name first given an index
    // collects every later assignment, with or without an index.
    static void apply(PropertyAssignment assignment, PropertyMap& properties) {
        auto [property, inserted] = properties.try_emplace(std::move(assignment.name), [&] {
            if (!assignment.index) return T3dProperty{std::move(assignment.value)};
            T3dProperty::Indexed entries;
            entries.push_back(IndexedEntry{assignment.index, std::move(assignment.value)});
            return T3dProperty{std::move(entries)};
        });
        if (inserted) return;
        if (auto* entries = std::get_if<T3dProperty::Indexed>(&property->kind)) {
            entries->push_back(IndexedEntry{assignment.index, std::move(assignment.value)});
        }
    }

    // Inside structs the last assignment of a name wins and indexes are dropped.
    static void add_member(PropertyAssignment assignment, ValueMap& members) {
        members.insert_or_assign(std::move(assignment.name), std::move(assignment.value));
    }

    // "true" and "false" in any ASCII letter case are booleans; every other
    // bare word stays a word.
    static T3dValue bare_word(std::string word) {
        if (equals_ignoring_ascii_case(word, "true")) return T3dValue{true};
        if (equals_ignoring_ascii_case(word, "false")) return T3dValue{false};
        return T3dValue{T3dValue::Identifier{std::move(word)}};
    }

    static bool equals_ignoring_ascii_case(std::string_view word, std::string_view lower) noexcept {
        if (word.size() != lower.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            const char c = word[i];
            const char folded = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (folded != lower[i]) return false;
        }
        return true;
    }

    [[noreturn]] void int_out_of_range(std::size_t node, IntRange range) const {
        constexpr std::size_t shown = 40;
        std::string_view text = tree_.text_of(node);
        std::string quoted = text.size() > shown ? std::string(text.substr(0, shown)) + "..." : std::string(text);
        const LineColumn at = line_column(tree_.text, tree_.nodes[node].start);
        throw InternalFailure("integer text \"" + quoted + "\" at line " + std::to_string(at.line) + ", column " +
                              std::to_string(at.column) + " cannot be converted to a 32-bit integer: " +
                              (range == IntRange::too_large ? "too large" : "too small"));
    }

    const ParseTree& tree_;
};

} // namespace

ParseResult parse_t3d(std::string_view text) {
    auto parsed = parse(text);
    const auto* tree = std::get_if<ParseTree>(&parsed);
    if (tree != nullptr && tree->long_integers) Builder(*tree).check_integers();
    return parsed;
}

std::vector<std::size_t> object_nodes(const ParseTree& tree, std::size_t parent) {
    std::vector<std::size_t> objects;
    if (tree.nodes[parent].rule == Rule::t3d) {
        for (const std::size_t child : tree.children(parent)) {
            if (tree.nodes[child].rule == Rule::object) objects.push_back(child);
        }
    } else {
        Builder(tree).object(parent, [&](std::size_t statement) {
            if (tree.nodes[statement].rule == Rule::object) objects.push_back(statement);
        });
    }
    return objects;
}

std::string_view object_type(const ParseTree& tree, std::size_t object) { return tree.text_of(object + 1); }

PropertyMap object_properties(const ParseTree& tree, std::size_t object) { return Builder(tree).properties(object); }

std::vector<VectorProperty> object_vector_properties(const ParseTree& tree, std::size_t object) {
    return Builder(tree).vector_properties(object);
}

} // namespace brelk
