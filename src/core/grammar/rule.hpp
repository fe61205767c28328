#pragma once

#include <cstdint>
#include <string_view>

namespace brelk {

// The grammar's rules, numbered in the order that failure messages sort them.
enum class Rule : std::uint8_t {
    EOI,
    BEGIN,
    END,
    NON_DIGIT_ID_CHARACTER,
    ID_CHARACTER,
    REFERENCE_PATH_CHARACTER,
    id,
    WS,
    int_,
    string,
    string_outer,
    float_,
    reference_path,
    reference,
    array,
    value,
    array_index,
    struct_properties,
    struct_,
    property_assignment,
    property_assignment_float_list,
    property_assignment_vector,
    property_assignment_inline_struct,
    object_statement,
    object_statements,
    object,
    objects,
    t3d,
};

// The name users see in failure messages ("int" and "float" are C++ keywords,
// hence the underscores in the enumerators).
constexpr std::string_view rule_name(Rule rule) {
    constexpr std::string_view names[] = {
        "EOI",
        "BEGIN",
        "END",
        "NON_DIGIT_ID_CHARACTER",
        "ID_CHARACTER",
        "REFERENCE_PATH_CHARACTER",
        "id",
        "WS",
        "int",
        "string",
        "string_outer",
        "float",
        "reference_path",
        "reference",
        "array",
        "value",
        "array_index",
        "struct_properties",
        "struct_",
        "property_assignment",
        "property_assignment_float_list",
        "property_assignment_vector",
        "property_assignment_inline_struct",
        "object_statement",
        "object_statements",
        "object",
        "objects",
        "t3d",
    };
    return names[static_cast<std::size_t>(rule)];
}

} // namespace brelk
