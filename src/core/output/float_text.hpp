#pragma once

#include <cstddef>
#include <string_view>

namespace brelk {

// No text below is longer than this: a sign, 17 digits, a point and an
// exponent of three digits, or "0.000" before 17 digits.
constexpr std::size_t longest_float_text = 24;

// A float's text, held without an allocation.
struct FloatText {
    char chars[32];
    std::size_t size = 0;

    std::string_view view() const noexcept { return {chars, size}; }
};

// The text JSON output gives a 32-bit float, written as Python's repr writes
// a double (253.65338, 1.0, 1e-05, 1.5e+20), an infinity as 1e999 or -1e999,
// which JSON reads back as one.
//
// shortest: the shortest decimal that reads back to the same 32-bit float,
// the nearest to it among several as short.
// exact: the double that holds the 32-bit float exactly
// (0.10000000149011612 for 0.1).
FloatText float32_shortest_text(float value);
FloatText float32_exact_text(float value);

} // namespace brelk
