#pragma once

#include "parser/char_classes.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brelk {

// The length of the run of REFERENCE_PATH_CHARACTERs at text[at..size): every
// ASCII byte but blank, tab, line feed and the two quotes. Those four all lie
// below 0x28, and few other bytes below 0x28 appear in paths and bare words,
// so on little-endian machines eight bytes at a time are tested for a byte
// below 0x28 or from 0x80 up, and only such a byte is looked up.
inline std::size_t path_run(const char* text, std::size_t at, std::size_t size) noexcept {
    const std::size_t start = at;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t high_bits = ones * 0x80;
        while (size - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text + at, sizeof word);
            // A byte's low seven bits plus 0x58 reach 0x80 exactly when the
            // byte is 0x28 or more (the sums cannot carry into the next byte);
            // a byte from 0x80 up has its high bit already.
            const std::uint64_t candidates = (~((word & ~high_bits) + ones * 0x58) | word) & high_bits;
            if (candidates == 0) {
                at += 8;
                continue;
            }
            at += static_cast<std::size_t>(std::countr_zero(candidates)) / 8;
            if (!in_class(static_cast<unsigned char>(text[at]), reference_path_character)) return at - start;
            ++at;
        }
    }
    while (at < size && in_class(static_cast<unsigned char>(text[at]), reference_path_character)) ++at;
    return at - start;
}

} // namespace brelk
