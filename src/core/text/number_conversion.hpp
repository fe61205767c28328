#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brelk {

enum class IntRange { in_range, too_large, too_small };

// Integer texts up to this long, sign included, always fit 32 bits.
constexpr std::size_t max_short_integer = 9;

// `value` is meaningful only when `range` is in_range; it is 0 otherwise.
struct IntConversion {
    std::int32_t value;
    IntRange range;
};

// text: optional '+' or '-', then one or more ASCII digits (any count, leading
// zeros allowed).
IntConversion convert_int(std::string_view text) noexcept;

// Whether convert_int(text) is in range, for the same texts.
bool int_fits(std::string_view text) noexcept;

// text: optional sign, digits, '.', digits, optionally 'e' and an exponent with
// optional sign and any number of digits.
// Nearest binary32, ties to even; overflow gives infinity of the sign,
// underflow zero (or a subnormal) of the sign; "-0.0" gives -0.0.
float convert_float(std::string_view text) noexcept;

} // namespace brelk
