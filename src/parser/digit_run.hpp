#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brelk {

// The length of the run of [0-9] at text[at..size). Digits are most of a
// level export's bytes (vertex coordinates), so on little-endian machines
// the run is measured eight bytes at a time where eight are left.
inline std::size_t digit_run(const char* text, std::size_t at, std::size_t size) noexcept {
    const std::size_t start = at;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101u;
        while (size - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text + at, sizeof word);
            // A digit's high nibble is 3, and its low nibble plus 6 stays
            // below 16 (the sums cannot carry into the next byte). A byte
            // of `mismatches` is zero exactly where the text has a digit.
            const std::uint64_t mismatches =
                ((word & (ones * 0xF0)) ^ (ones * 0x30)) | (((word & (ones * 0x0F)) + ones * 0x06) & (ones * 0xF0));
            if (mismatches != 0) return at - start + static_cast<std::size_t>(std::countr_zero(mismatches)) / 8;
            at += 8;
        }
    }
    while (at < size && text[at] >= '0' && text[at] <= '9') ++at;
    return at - start;
}

} // namespace brelk
