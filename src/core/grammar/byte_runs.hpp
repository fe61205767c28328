#pragma once

#include "core/grammar/char_classes.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brelk {

// Runs of one class of bytes. Most of a level export's bytes are in runs of
// digits (coordinates) and of path characters (bare words and reference
// paths), so on little-endian machines a run is measured eight bytes at a
// time where eight are left: a word's marks (a nonzero byte for each byte
// that may end the run) skip the bytes that cannot, and only a marked byte
// is tested, unless every marked byte ends the run.
template <bool marks_all_end, class Marks, class InRun>
std::size_t run_length(const char* text, std::size_t at, std::size_t size, Marks marks, InRun in_run) noexcept {
    const std::size_t start = at;
    if constexpr (std::endian::native == std::endian::little) {
        while (size - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text + at, sizeof word);
            const std::uint64_t marked = marks(word);
            if (marked == 0) {
                at += 8;
                continue;
            }
            at += static_cast<std::size_t>(std::countr_zero(marked)) / 8;
            if (marks_all_end || !in_run(text[at])) return at - start;
            ++at;
        }
    }
    while (at < size && in_run(text[at])) ++at;
    return at - start;
}

// The length of the run of [0-9] at text[at..size).
inline std::size_t digit_run(const char* text, std::size_t at, std::size_t size) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    // A digit's high nibble is 3, and its low nibble plus 6 stays below 16
    // (the sums cannot carry into the next byte): a byte is marked exactly
    // where the text has no digit.
    const auto non_digits = [](std::uint64_t word) {
        return ((word & (ones * 0xF0)) ^ (ones * 0x30)) | (((word & (ones * 0x0F)) + ones * 0x06) & (ones * 0xF0));
    };
    return run_length<true>(text, at, size, non_digits, [](char c) { return c >= '0' && c <= '9'; });
}

// The length of the run of REFERENCE_PATH_CHARACTERs at text[at..size): every
// ASCII byte but blank, tab, line feed and the two quotes. Those all lie
// below 0x28, and few other bytes below 0x28 appear in paths and bare words.
inline std::size_t path_run(const char* text, std::size_t at, std::size_t size) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    // A byte's low seven bits plus 0x58 reach 0x80 exactly when the byte is
    // 0x28 or more (the sums cannot carry into the next byte); a byte from
    // 0x80 up has its high bit already.
    const auto low_or_non_ascii = [](std::uint64_t word) {
        constexpr std::uint64_t high_bits = ones * 0x80;
        return (~((word & ~high_bits) + ones * 0x58) | word) & high_bits;
    };
    return run_length<false>(text, at, size, low_or_non_ascii,
                             [](char c) { return in_class(static_cast<unsigned char>(c), reference_path_character); });
}

} // namespace brelk
