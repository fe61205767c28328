#pragma once

#include "parser/char_classes.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brelk {

// Runs of one class of bytes, measured eight bytes at a time on
// little-endian machines where eight are left (a byte loop elsewhere): most
// of a level export's bytes are in runs of digits (coordinates) and of path
// characters (bare words and reference paths).
namespace byte_runs {

inline constexpr std::uint64_t ones = 0x0101010101010101u;
inline constexpr std::uint64_t high_bits = ones * 0x80;

inline std::uint64_t word_at(const char* at) noexcept {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Where the first nonzero byte of a mask lies.
inline std::size_t first_marked(std::uint64_t marks) noexcept {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

} // namespace byte_runs

// The length of the run of [0-9] at text[at..size).
inline std::size_t digit_run(const char* text, std::size_t at, std::size_t size) noexcept {
    using namespace byte_runs;
    const std::size_t start = at;
    if constexpr (std::endian::native == std::endian::little) {
        while (size - at >= 8) {
            const std::uint64_t word = word_at(text + at);
            // A digit's high nibble is 3, and its low nibble plus 6 stays
            // below 16 (the sums cannot carry into the next byte). A byte
            // of `mismatches` is zero exactly where the text has a digit.
            const std::uint64_t mismatches =
                ((word & (ones * 0xF0)) ^ (ones * 0x30)) | (((word & (ones * 0x0F)) + ones * 0x06) & (ones * 0xF0));
            if (mismatches != 0) return at - start + first_marked(mismatches);
            at += 8;
        }
    }
    while (at < size && text[at] >= '0' && text[at] <= '9') ++at;
    return at - start;
}

// The length of the run of REFERENCE_PATH_CHARACTERs at text[at..size): every
// ASCII byte but blank, tab, line feed and the two quotes. Those all lie
// below 0x28, and few other bytes below 0x28 appear in paths and bare words,
// so eight bytes at a time are tested for a byte below 0x28 or from 0x80 up,
// and only such a byte is looked up.
inline std::size_t path_run(const char* text, std::size_t at, std::size_t size) noexcept {
    using namespace byte_runs;
    const std::size_t start = at;
    if constexpr (std::endian::native == std::endian::little) {
        while (size - at >= 8) {
            const std::uint64_t word = word_at(text + at);
            // A byte's low seven bits plus 0x58 reach 0x80 exactly when the
            // byte is 0x28 or more (the sums cannot carry into the next byte);
            // a byte from 0x80 up has its high bit already.
            const std::uint64_t candidates = (~((word & ~high_bits) + ones * 0x58) | word) & high_bits;
            if (candidates == 0) {
                at += 8;
                continue;
            }
            at += first_marked(candidates);
            if (!in_class(static_cast<unsigned char>(text[at]), reference_path_character)) return at - start;
            ++at;
        }
    }
    while (at < size && in_class(static_cast<unsigned char>(text[at]), reference_path_character)) ++at;
    return at - start;
}

} // namespace brelk
