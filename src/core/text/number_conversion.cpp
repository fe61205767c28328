#include "core/text/number_conversion.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace brelk {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

std::uint32_t digit_value(char c) noexcept { return static_cast<std::uint32_t>(c - '0'); }

// ---------------------------------------------------------------------------
// Floats: scanning

constexpr std::uint32_t sign_bit = 0x80000000u;
constexpr std::uint32_t infinity_bits = 0x7F800000u;

// A binary32 halfway point k * 2^e (k < 2^25, e >= -150) has at most 113
// significant decimal digits. Keeping 120 digits and replacing everything
// beyond them by one extra digit 1 when any of it is nonzero (a sticky digit)
// moves the value only within an interval between two multiples of the 120th
// digit's unit; no halfway point lies strictly inside such an interval, and
// the stand-in value is never one itself, so it rounds exactly like the text.
constexpr std::size_t kept_digits = 120;

// Counts and exponents are clamped here: no text comes near 10^18 bytes, so a
// clamped exponent still lies far beyond the range where every value rounds to
// zero or infinity, and sums of clamped values cannot overflow 64 bits.
constexpr std::int64_t count_limit = 1'000'000'000'000'000'000;

// value = 0.d[0] d[1] ... d[count - 1] * 10^point, with d[0] != 0 and no
// trailing zero digit; count == 0 means zero.
struct DecimalDigits {
    bool negative = false;
    std::array<std::uint8_t, kept_digits + 1> digits{};
    std::size_t count = 0;
    std::int64_t point = 0;
};

std::int64_t clamped(std::size_t count) noexcept {
    return static_cast<std::int64_t>(std::min(count, static_cast<std::size_t>(count_limit)));
}

DecimalDigits scan_decimal(std::string_view text) noexcept {
    DecimalDigits decimal;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        decimal.negative = text[at] == '-';
        ++at;
    }

    std::size_t leading_zeros = 0; // zeros before the first nonzero digit
    std::size_t significant = 0;   // digits from the first nonzero one on
    std::size_t through_last_nonzero = 0;
    bool sticky = false;
    const auto take_digit = [&](char c) {
        const std::uint32_t value = digit_value(c);
        if (significant == 0 && value == 0) {
            ++leading_zeros;
            return;
        }
        if (significant < kept_digits) {
            decimal.digits[significant] = static_cast<std::uint8_t>(value);
            if (value != 0) through_last_nonzero = significant + 1;
        } else if (value != 0) {
            sticky = true;
        }
        ++significant;
    };

    const std::size_t integer_start = at;
    for (; at < text.size() && is_digit(text[at]); ++at) take_digit(text[at]);
    const std::size_t integer_digits = at - integer_start;
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && is_digit(text[at]); ++at) take_digit(text[at]);
    }

    std::int64_t exponent = 0;
    if (at < text.size() && text[at] == 'e') {
        ++at;
        bool negative_exponent = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            negative_exponent = text[at] == '-';
            ++at;
        }
        for (; at < text.size() && is_digit(text[at]); ++at) {
            exponent = exponent >= count_limit / 10 ? count_limit : exponent * 10 + digit_value(text[at]);
        }
        if (negative_exponent) exponent = -exponent;
    }

    if (sticky) {
        decimal.digits[kept_digits] = 1;
        decimal.count = kept_digits + 1;
    } else {
        decimal.count = through_last_nonzero;
    }
    decimal.point = clamped(integer_digits) - clamped(leading_zeros) + exponent;
    return decimal;
}

// ---------------------------------------------------------------------------
// Floats: fast path

// When double arithmetic may run in a wider format, one multiply can round
// twice; the fast path then stays unused rather than risk a wrong result.
// The compiler's own macro stands in when <cfloat> leaves FLT_EVAL_METHOD out
// (a macOS <math.h> included first can), and MSVC, which defines neither,
// has doubles in SSE2 or NEON registers on the 64-bit targets.
#if defined(FLT_EVAL_METHOD)
#define BRELK_FLT_EVAL_METHOD FLT_EVAL_METHOD
#elif defined(__FLT_EVAL_METHOD__)
#define BRELK_FLT_EVAL_METHOD __FLT_EVAL_METHOD__
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_ARM64))
#define BRELK_FLT_EVAL_METHOD 0
#endif
#if defined(BRELK_FLT_EVAL_METHOD) && (BRELK_FLT_EVAL_METHOD == 0 || BRELK_FLT_EVAL_METHOD == 1)
constexpr bool double_arithmetic_is_exact = true;
#else
constexpr bool double_arithmetic_is_exact = false;
#endif
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__) || defined(_M_ARM64)
// Every 64-bit target we ship: losing the fast path there is a slowdown
// nothing else would show.
static_assert(double_arithmetic_is_exact, "the float fast path must be on for 64-bit targets");
#endif

// Every power of ten up to 10^22 is exact in a double.
constexpr std::array<double, 23> exact_double_powers_of_ten = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// For a mantissa up to 2^53 and a power of ten up to 10^22 both operands are
// exact, so one multiply or divide gives the correctly rounded double. Turning
// that double into a float rounds a second time, which can only go wrong when
// the double sits exactly on a float halfway point; those, and results outside
// the normal float range, are left to the exact path.
std::optional<std::uint32_t> fast_path_bits(std::uint64_t mantissa, std::int64_t exponent) noexcept {
    if (!double_arithmetic_is_exact || mantissa > (std::uint64_t{1} << 53)) return std::nullopt;
    if (exponent < -22 || exponent > 22) return std::nullopt;

    double value = static_cast<double>(mantissa);
    if (exponent < 0) {
        value /= exact_double_powers_of_ten[static_cast<std::size_t>(-exponent)];
    } else {
        value *= exact_double_powers_of_ten[static_cast<std::size_t>(exponent)];
    }
    // From <limits>: on macOS, <cfloat> can come out empty after <math.h>.
    constexpr double smallest_normal = std::numeric_limits<float>::min();
    constexpr double largest = std::numeric_limits<float>::max();
    if (!(value >= smallest_normal && value <= largest)) return std::nullopt;
    // A normal float keeps the top 23 of the double's 52 fraction bits; the
    // halfway points between floats are the doubles whose low 29 bits are
    // exactly 1 followed by 28 zeros.
    constexpr std::uint64_t dropped_bits = (std::uint64_t{1} << 29) - 1;
    constexpr std::uint64_t halfway_pattern = std::uint64_t{1} << 28;
    if ((std::bit_cast<std::uint64_t>(value) & dropped_bits) == halfway_pattern) return std::nullopt;
    return std::bit_cast<std::uint32_t>(static_cast<float>(value));
}

// Texts in exports are nearly all short, like "-00128.000000": this reads
// those straight into a mantissa and an exponent for the fast path, without
// the digit buffer. Anything longer or unusual is left to the general reader.
std::optional<std::uint32_t> short_text_bits(std::string_view text) noexcept {
    const char* at = text.data();
    const char* const end = at + text.size();
    if (at < end && (*at == '+' || *at == '-')) ++at;

    // At most 19 digits in all, counting leading zeros: then no sum below
    // can pass 10^19, which fits 64 bits.
    constexpr std::ptrdiff_t max_digits = 19;
    std::uint64_t mantissa = 0;
    const char* const digits_start = at;
    for (; at < end && is_digit(*at); ++at) mantissa = mantissa * 10 + digit_value(*at);
    std::int64_t exponent = 0;
    if (at < end && *at == '.') {
        const char* const fraction_start = ++at;
        for (; at < end && is_digit(*at); ++at) mantissa = mantissa * 10 + digit_value(*at);
        exponent = -(at - fraction_start);
        if (at - digits_start - 1 > max_digits) return std::nullopt;
    } else if (at - digits_start > max_digits) {
        return std::nullopt;
    }
    if (at < end) { // the exponent: 'e', an optional sign, digits
        ++at;
        const bool negative = at < end && *at == '-';
        if (at < end && (*at == '+' || *at == '-')) ++at;
        std::int64_t written = 0;
        for (; at < end; ++at) {
            written = written * 10 + digit_value(*at);
            if (written > 1000) return std::nullopt;
        }
        exponent += negative ? -written : written;
    }
    if (mantissa == 0) return 0;
    return fast_path_bits(mantissa, exponent);
}

// ---------------------------------------------------------------------------
// Floats: exact path

// The exact path reads at most 121 digits (below 2^403) with a point in
// [-45, 39], so it divides by at most 10^166 (below 2^552). The quotients it
// forms stay below 2^24, so no operand reaches 2^577; 20 limbs hold 640 bits.
constexpr std::size_t limb_count = 20;

// A nonnegative integer of fixed capacity, little-endian 32-bit limbs.
class BigUint {
public:
    explicit BigUint(std::uint32_t value) noexcept { limbs_[0] = value; }

    void multiply_add(std::uint32_t factor, std::uint32_t addend) noexcept {
        std::uint64_t carry = addend;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        assert(carry == 0);
    }

    void multiply_by_power_of_ten(std::uint64_t exponent) noexcept {
        constexpr std::array<std::uint32_t, 10> powers = {1,       10,        100,        1'000,       10'000,
                                                          100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};
        for (; exponent >= 9; exponent -= 9) multiply_add(powers[9], 0);
        multiply_add(powers[exponent], 0);
    }

    void shift_left(unsigned bits) noexcept {
        const std::size_t limb_shift = bits / 32;
        const unsigned bit_shift = bits % 32;
        assert(limb_shift < limb_count);
        for (std::size_t i = limb_count; i-- > 0;) {
            std::uint32_t limb = 0;
            if (i >= limb_shift) {
                limb = limbs_[i - limb_shift] << bit_shift;
                if (bit_shift != 0 && i > limb_shift) {
                    limb |= limbs_[i - limb_shift - 1] >> (32 - bit_shift);
                }
            }
            limbs_[i] = limb;
        }
    }

    // Requires *this >= other.
    void subtract(const BigUint& other) noexcept {
        std::uint32_t borrow = 0;
        for (std::size_t i = 0; i < limb_count; ++i) {
            const std::uint64_t taken = std::uint64_t{other.limbs_[i]} + borrow;
            borrow = limbs_[i] < taken ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>(limbs_[i] - taken);
        }
        assert(borrow == 0);
    }

    int bit_length() const noexcept {
        for (std::size_t i = limb_count; i-- > 0;) {
            if (limbs_[i] != 0) {
                return static_cast<int>(32 * i + static_cast<std::size_t>(std::bit_width(limbs_[i])));
            }
        }
        return 0;
    }

    friend int compare(const BigUint& a, const BigUint& b) noexcept {
        for (std::size_t i = limb_count; i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        }
        return 0;
    }

private:
    std::array<std::uint32_t, limb_count> limbs_{};
};

BigUint shifted_left(BigUint value, unsigned bits) noexcept {
    value.shift_left(bits);
    return value;
}

// Whether numerator / denominator >= 2^exponent.
bool reaches_power_of_two(const BigUint& numerator, const BigUint& denominator, int exponent) noexcept {
    if (exponent >= 0) {
        return compare(numerator, shifted_left(denominator, static_cast<unsigned>(exponent))) >= 0;
    }
    return compare(shifted_left(numerator, static_cast<unsigned>(-exponent)), denominator) >= 0;
}

// Bit pattern of the binary32 nearest to numerator / denominator (both
// positive), ties to even.
std::uint32_t round_quotient(BigUint numerator, BigUint denominator) noexcept {
    // The quotient lies in [2^(exponent - 1), 2^(exponent + 1)); one
    // comparison tells which half.
    int exponent = numerator.bit_length() - denominator.bit_length();
    if (!reaches_power_of_two(numerator, denominator, exponent)) --exponent;
    if (exponent > 127) return infinity_bits;

    // Weight of the last mantissa bit: 24 significant bits for a normal float,
    // a fixed 2^-149 below the normal range.
    const int last_bit = std::max(exponent, -126) - 23;
    if (last_bit < 0) {
        numerator.shift_left(static_cast<unsigned>(-last_bit));
    } else {
        denominator.shift_left(static_cast<unsigned>(last_bit));
    }

    // The scaled quotient is below 2^24: long division, one bit at a time.
    std::uint32_t mantissa = 0;
    for (int bit = 23; bit >= 0; --bit) {
        const BigUint step = shifted_left(denominator, static_cast<unsigned>(bit));
        if (compare(numerator, step) >= 0) {
            numerator.subtract(step);
            mantissa |= std::uint32_t{1} << bit;
        }
    }
    numerator.shift_left(1); // twice the remainder, against the denominator
    const int against_half = compare(numerator, denominator);
    if (against_half > 0 || (against_half == 0 && (mantissa & 1u) != 0)) ++mantissa;

    // Adding the mantissa into the exponent field lets a carry out of the
    // mantissa, the largest subnormal rounding up to the smallest normal and
    // the largest float rounding up to infinity all come out right.
    return (static_cast<std::uint32_t>(last_bit + 149) << 23) + mantissa;
}

std::uint32_t exact_bits(const DecimalDigits& decimal) noexcept {
    BigUint numerator(0);
    for (std::size_t i = 0; i < decimal.count; ++i) numerator.multiply_add(10, decimal.digits[i]);
    BigUint denominator(1);
    const std::int64_t exponent = decimal.point - static_cast<std::int64_t>(decimal.count);
    if (exponent >= 0) {
        numerator.multiply_by_power_of_ten(static_cast<std::uint64_t>(exponent));
    } else {
        denominator.multiply_by_power_of_ten(static_cast<std::uint64_t>(-exponent));
    }
    return round_quotient(numerator, denominator);
}

std::uint32_t magnitude_bits(const DecimalDigits& decimal) noexcept {
    if (decimal.count == 0) return 0;
    // The value lies in [10^(point - 1), 10^point).
    if (decimal.point > 39) return infinity_bits; // >= 10^39, beyond FLT_MAX's rounding range
    if (decimal.point < -45) return 0;            // < 10^-46, below half of 2^-149
    if (decimal.count <= 19) {
        std::uint64_t mantissa = 0;
        for (std::size_t i = 0; i < decimal.count; ++i) mantissa = mantissa * 10 + decimal.digits[i];
        const std::int64_t exponent = decimal.point - static_cast<std::int64_t>(decimal.count);
        if (const auto bits = fast_path_bits(mantissa, exponent)) return *bits;
    }
    return exact_bits(decimal);
}

} // namespace

IntConversion convert_int(std::string_view text) noexcept {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Nine digits always fit: most integers are that short, and skip the
    // range checks.
    if (text.size() - at <= max_short_integer) {
        std::uint32_t magnitude = 0;
        for (; at < text.size() && is_digit(text[at]); ++at) magnitude = magnitude * 10 + digit_value(text[at]);
        const auto value = static_cast<std::int32_t>(magnitude);
        return {negative ? -value : value, IntRange::in_range};
    }
    const IntRange outside = negative ? IntRange::too_small : IntRange::too_large;
    constexpr std::uint64_t int32_min_magnitude = 2147483648u;
    // Stopping as soon as the magnitude passes 2^31 keeps any digit count from
    // overflowing the accumulator.
    std::uint64_t magnitude = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        magnitude = magnitude * 10 + digit_value(text[at]);
        if (magnitude > int32_min_magnitude) return {0, outside};
    }
    if (negative) {
        return {static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude)), IntRange::in_range};
    }
    if (magnitude == int32_min_magnitude) return {0, outside};
    return {static_cast<std::int32_t>(magnitude), IntRange::in_range};
}

bool int_fits(std::string_view text) noexcept {
    const bool negative = text[0] == '-';
    const std::size_t sign = negative || text[0] == '+' ? 1 : 0;
    // Ten digits, the most that can fit and what a brush polygon's Flags
    // often have (1073741824), are told without converting: digit texts of
    // one length compare as their numbers do, so the first digit that
    // differs from the limit's decides, mostly the first. More may fit,
    // with leading zeros.
    constexpr std::size_t limit_digits = 10;
    if (text.size() - sign < limit_digits) return true;
    if (text.size() - sign > limit_digits) return convert_int(text).range == IntRange::in_range;
    const char* const limit = negative ? "2147483648" : "2147483647";
    for (std::size_t at = 0; at < limit_digits; ++at) {
        if (text[sign + at] != limit[at]) return text[sign + at] < limit[at];
    }
    return true;
}

float convert_float(std::string_view text) noexcept {
    const bool negative = !text.empty() && text[0] == '-';
    if (const auto bits = short_text_bits(text)) {
        return std::bit_cast<float>(negative ? *bits | sign_bit : *bits);
    }
    const DecimalDigits decimal = scan_decimal(text);
    std::uint32_t bits = magnitude_bits(decimal);
    if (decimal.negative) bits |= sign_bit;
    return std::bit_cast<float>(bits);
}

} // namespace brelk
