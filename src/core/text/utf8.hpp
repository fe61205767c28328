#pragma once

#include <cstddef>
#include <string_view>

namespace brelk {

struct DecodedChar {
    char32_t code_point;
    std::size_t length; // bytes, 1 to 4
};

// Decodes the character that starts at `at` (< text.size()). Python hands us
// valid UTF-8; any other byte sequence decodes as U+FFFD one byte long, so a
// malformed text can never make a reader step past its end.
inline DecodedChar decode_utf8(std::string_view text, std::size_t at) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};

    std::size_t length;
    char32_t code_point;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code_point = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code_point = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code_point = lead & 0x07u, minimum = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    if (text.size() - at < length) return {0xFFFD, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
        code_point = (code_point << 6) | (next & 0x3Fu);
    }
    if (code_point < minimum || code_point > 0x10FFFF) return {0xFFFD, 1};
    return {code_point, length};
}

} // namespace brelk
