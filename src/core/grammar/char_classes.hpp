#pragma once

#include "core/text/unicode_tables.hpp"

#include <array>
#include <cstdint>

namespace brelk {

// The grammar's ASCII character classes, one table lookup each. Bytes from
// 0x80 up belong to none: every class the grammar names lies within ASCII.
enum CharClass : std::uint8_t {
    digit = 1,                    // [0-9]
    non_digit_id_character = 2,   // NON_DIGIT_ID_CHARACTER
    id_character = 4,             // ID_CHARACTER
    reference_path_character = 8, // REFERENCE_PATH_CHARACTER
    ascii_white_space = 16,       // the ASCII members of UNICODE_WHITE_SPACE
    ws = 32,                      // WS
};

inline constexpr std::array<std::uint8_t, 256> char_classes = [] {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned c = 0; c < 0x80; ++c) {
        std::uint8_t bits = 0;
        const bool is_digit = c >= '0' && c <= '9';
        const bool is_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (is_digit) bits |= digit;
        if (is_letter) bits |= non_digit_id_character;
        if (is_digit || is_letter) bits |= id_character;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\'' && c != '"') bits |= reference_path_character;
        if (c == ' ' || c == '\t' || c == '\n') bits |= ws;
        classes[c] = bits;
    }
    for (const CodePointRange& range : white_space_ranges) {
        for (char32_t c = range.first; c <= range.last && c < 0x80; ++c) classes[c] |= ascii_white_space;
    }
    return classes;
}();

constexpr bool in_class(unsigned char c, CharClass wanted) noexcept { return (char_classes[c] & wanted) != 0; }

} // namespace brelk
