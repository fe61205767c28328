#include "core/output/float_text.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace brelk {
namespace {

// A decimal of up to `max_digits` significant digits: digits[0].digits[1..]
// times ten to the exponent. Never zero: zeros are written apart.
struct Decimal {
    static constexpr int max_digits = 160;
    char digits[max_digits + 1];
    int count;
    int exponent;
    bool negative;
};

// The decimal of `value` with `significant` digits, correctly rounded to
// nearest by the C library, which every supported one does.
Decimal rounded(double value, int significant) {
    char text[Decimal::max_digits + 16];
    std::snprintf(text, sizeof text, "%.*e", significant - 1, value);
    Decimal decimal{};
    const char* at = text;
    decimal.negative = *at == '-';
    if (decimal.negative) ++at;
    for (; *at != 'e'; ++at) {
        if (*at >= '0' && *at <= '9') decimal.digits[decimal.count++] = *at;
    }
    decimal.exponent = std::atoi(at + 1);
    return decimal;
}

// The decimal one unit of its last digit further from zero: 0.9999 becomes
// 1.0000, one place up.
Decimal one_unit_up(Decimal decimal) {
    int at = decimal.count - 1;
    while (at >= 0 && decimal.digits[at] == '9') decimal.digits[at--] = '0';
    if (at >= 0) {
        ++decimal.digits[at];
    } else {
        decimal.digits[0] = '1';
        ++decimal.exponent;
    }
    return decimal;
}

// The decimal of `significant` digits nearest the value that `decimal`
// (more digits) was rounded from, worked out from its digits: the dropped
// digits tell the direction, unless they are 5 and zeros, where the value
// itself may lie on either side; then the C library rounds it again.
Decimal rounded_from(const Decimal& decimal, int significant, double value) {
    if (significant >= decimal.count) return decimal;
    bool half = decimal.digits[significant] == '5';
    for (int i = significant + 1; half && i < decimal.count; ++i) half = decimal.digits[i] == '0';
    if (half) return rounded(value, significant);
    Decimal shorter = decimal;
    shorter.count = significant;
    return decimal.digits[significant] < '5' ? shorter : one_unit_up(shorter);
}

// A decimal as text that strtod reads: d.ddde±x.
std::string scientific(const Decimal& decimal) {
    std::string text;
    if (decimal.negative) text += '-';
    text += decimal.digits[0];
    if (decimal.count > 1) {
        text += '.';
        text.append(decimal.digits + 1, static_cast<std::size_t>(decimal.count - 1));
    }
    text += 'e';
    text += std::to_string(decimal.exponent);
    return text;
}

// Powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The nearest double to a decimal. Digits that make an integer a double
// holds, scaled by a power of ten it holds too, need one multiplication or
// division, which rounds once, correctly; the C library reads the others.
double read_double(const Decimal& decimal) {
    const int scale = decimal.exponent - (decimal.count - 1);
    if (decimal.count <= 16 && scale >= -22 && scale <= 22) {
        std::uint64_t digits = 0;
        for (int i = 0; i < decimal.count; ++i)
            digits = digits * 10 + static_cast<std::uint64_t>(decimal.digits[i] - '0');
        if (digits <= (std::uint64_t{1} << 53)) {
            const double whole = static_cast<double>(digits);
            const double magnitude =
                scale >= 0 ? whole * exact_powers_of_ten[scale] : whole / exact_powers_of_ten[-scale];
            return decimal.negative ? -magnitude : magnitude;
        }
    }
    return std::strtod(scientific(decimal).c_str(), nullptr);
}

// rounded(value, 9) without the C library, for a normal float from about
// 1e-9 to 1e9: the value times a power of ten, m * 5**k * 2**(e + k), is
// worked out exactly in 64 bits and rounded to nine digits, ties to even.
// False where that does not fit.
bool rounded_nine_exactly(double value, Decimal& nine) {
    int binary_exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &binary_exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 24)); // exact: 24 bits
    // value * 10**k lies in [1e8, 1e9).
    int k = 8 - static_cast<int>(std::floor(std::log10(std::fabs(value))));
    for (int tries = 0; tries < 3; ++tries) {
        if (k < 0 || k > 17) return false;
        std::uint64_t scaled = mantissa;
        for (int i = 0; i < k; ++i) scaled *= 5;    // below 2**24 * 5**17 < 2**64
        const int shift = binary_exponent - 24 + k; // scaled * 2**shift
        std::uint64_t whole = 0;
        std::uint64_t rest = 0;
        std::uint64_t half = 0;
        if (shift >= 0) {
            if (shift > 40 || scaled > (std::uint64_t{1} << (63 - shift))) return false;
            whole = scaled << shift;
        } else {
            if (-shift > 62) return false;
            whole = scaled >> -shift;
            rest = scaled & ((std::uint64_t{1} << -shift) - 1);
            half = std::uint64_t{1} << (-shift - 1);
        }
        if (whole < 100000000) {
            ++k;
            continue;
        }
        if (whole >= 1000000000) {
            --k;
            continue;
        }
        if (rest > half || (rest == half && half != 0 && (whole & 1) != 0)) ++whole;
        nine = Decimal{};
        nine.negative = value < 0;
        nine.exponent = 8 - k;
        if (whole == 1000000000) {
            whole = 100000000;
            ++nine.exponent;
        }
        for (int i = 8; i >= 0; --i) {
            nine.digits[i] = static_cast<char>('0' + whole % 10);
            whole /= 10;
        }
        nine.count = 9;
        return true;
    }
    return false;
}

// Read as the command's other path reads it: to the nearest double, then to
// the nearest float. Rounding twice may differ from rounding once.
bool reads_back_as_float(const Decimal& decimal, float value) {
    return static_cast<float>(read_double(decimal)) == value;
}

bool reads_back_as_double(const Decimal& decimal, double value) { return read_double(decimal) == value; }

// repr's form of a decimal, digits[0].digits[1..] times ten to the
// exponent: positional from 1e-4 up to 1e16, with ".0" for a whole number;
// scientific elsewhere, with a two-digit exponent at least.
FloatText repr_text(bool negative, std::string_view digits, int exponent) {
    while (digits.size() > 1 && digits.back() == '0') digits.remove_suffix(1);
    FloatText text;
    char* to = text.chars;
    const auto put = [&to](std::string_view part) {
        std::memcpy(to, part.data(), part.size());
        to += part.size();
    };
    if (negative) *to++ = '-';
    if (exponent < -4 || exponent >= 16) {
        *to++ = digits[0];
        if (digits.size() > 1) {
            *to++ = '.';
            put(digits.substr(1));
        }
        *to++ = 'e';
        *to++ = exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude >= 100) *to++ = static_cast<char>('0' + magnitude / 100);
        *to++ = static_cast<char>('0' + magnitude / 10 % 10);
        *to++ = static_cast<char>('0' + magnitude % 10);
    } else if (exponent < 0) {
        put("0.");
        for (int i = exponent + 1; i < 0; ++i) *to++ = '0';
        put(digits);
    } else {
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            put(digits);
            for (std::size_t i = digits.size(); i < whole; ++i) *to++ = '0';
            put(".0");
        } else {
            put(digits.substr(0, whole));
            *to++ = '.';
            put(digits.substr(whole));
        }
    }
    text.size = static_cast<std::size_t>(to - text.chars);
    return text;
}

FloatText repr_text(const Decimal& decimal) {
    return repr_text(decimal.negative, std::string_view(decimal.digits, static_cast<std::size_t>(decimal.count)),
                     decimal.exponent);
}

// The decimal digits of a number, most significant first; `digits` holds 20.
std::string_view digits_of(std::uint64_t number, char* digits) {
    char* at = digits + 20;
    do {
        *--at = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    return {at, static_cast<std::size_t>(digits + 20 - at)};
}

// Zero and the whole numbers below 2**53, written in full.
FloatText whole_text(double value) {
    char digits[20];
    const std::string_view written = digits_of(static_cast<std::uint64_t>(std::fabs(value)), digits);
    FloatText text;
    char* to = text.chars;
    if (std::signbit(value)) *to++ = '-';
    std::memcpy(to, written.data(), written.size());
    to += written.size();
    std::memcpy(to, ".0", 2);
    text.size = static_cast<std::size_t>(to + 2 - text.chars);
    return text;
}

FloatText infinity_text(double value) {
    FloatText text;
    const std::string_view written = value < 0 ? "-1e999" : "1e999";
    std::memcpy(text.chars, written.data(), written.size());
    text.size = written.size();
    return text;
}

bool is_power_of_two(double value) {
    int exponent = 0;
    return std::fabs(std::frexp(value, &exponent)) == 0.5;
}

// The decimals of `significant` digits on either side of `value`, the one
// towards minus infinity first, then the nearest that reads back by
// `reads_back`: for values whose neighbours are not evenly spaced around
// them (powers of two) or are far apart for their size (subnormals), where
// the nearest decimal of a length may not read back while the other does.
// Ties go to the first. Works from the exact decimal of the value.
template <class ReadsBack>
bool bracketed(double value, int significant, ReadsBack&& reads_back, bool ties_to_even, Decimal& found) {
    // Every float's exact decimal has fewer significant digits than this.
    const Decimal exact = rounded(value, Decimal::max_digits);
    Decimal low = exact;
    low.count = significant;
    std::string_view rest(exact.digits + significant, static_cast<std::size_t>(exact.count - significant));
    const std::size_t last_nonzero = rest.find_last_not_of('0');
    if (last_nonzero == std::string_view::npos) {
        if (!reads_back(low)) return false;
        found = low;
        return true;
    }
    rest = rest.substr(0, last_nonzero + 1);
    const Decimal high = one_unit_up(low);
    // Distances: the rest against half a unit of the last digit. On a tie
    // the decimal towards minus infinity wins (low for a positive value), or
    // the one whose last digit is even, as repr chooses for a double.
    const int against_half = rest.compare("5");
    const bool low_wins_tie = ties_to_even ? (low.digits[significant - 1] - '0') % 2 == 0 : !exact.negative;
    const bool low_nearer = against_half < 0 || (against_half == 0 && low_wins_tie);
    const bool low_fits = reads_back(low);
    const bool high_fits = reads_back(high);
    if (!low_fits && !high_fits) return false;
    found = (low_fits && (!high_fits || low_nearer)) ? low : high;
    return true;
}

// The first decimal, one digit, then two..., that reads back, by brackets.
template <class ReadsBack>
Decimal shortest_bracketed(double value, int most_digits, ReadsBack&& reads_back, bool ties_to_even) {
    Decimal found{};
    for (int significant = 1; significant <= most_digits; ++significant) {
        if (bracketed(value, significant, reads_back, ties_to_even, found)) return found;
    }
    return rounded(value, most_digits); // not reached: so many digits read back
}

// A product of two 64-bit numbers, in two halves: from 32-bit pieces, as
// not every compiler has a 128-bit type, and this runs once per distinct
// float.
struct Product {
    std::uint64_t high;
    std::uint64_t low;
};

Product multiply(std::uint64_t a, std::uint64_t b) noexcept {
    constexpr std::uint64_t low_half = 0xFFFFFFFFu;
    const std::uint64_t low_low = (a & low_half) * (b & low_half);
    const std::uint64_t high_low = (a >> 32) * (b & low_half);
    const std::uint64_t low_high = (a & low_half) * (b >> 32);
    const std::uint64_t high_high = (a >> 32) * (b >> 32);
    // Below 2**64: three terms below 2**32, 2**32 and 2**64 - 2**33.
    const std::uint64_t middle = (low_low >> 32) + (high_low & low_half) + low_high;
    return {high_high + (high_low >> 32) + (middle >> 32), (middle << 32) | (low_low & low_half)};
}

// 5**k for the scales used below, the last below 2**59.
constexpr int most_scale = 25;
constexpr auto powers_of_five = [] {
    std::array<std::uint64_t, most_scale + 1> powers{};
    powers[0] = 1;
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 5;
    return powers;
}();

// A 32-bit float with a fraction, not a power of two, from about 1e-17 up
// in magnitude: m * 2**e with m of `width` bits (below 2**24), in the binade
// from 2**p, p = e + width - 1.
struct FloatParts {
    std::uint64_t m;
    int e;
    int width;
    int p;
    bool negative;
};

bool parts_of(float value, FloatParts& parts) noexcept {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t biased = bits >> 23 & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;
    parts.m = biased == 0 ? fraction : fraction | 0x800000;
    parts.e = biased == 0 ? -149 : static_cast<int>(biased) - 150;
    if (parts.m == 0 || biased == 0xFF || std::has_single_bit(parts.m)) return false;
    parts.width = static_cast<int>(std::bit_width(parts.m));
    parts.p = parts.e + parts.width - 1;
    parts.negative = bits >> 31 != 0;
    return true;
}

// The float times 10**k * 2**b, as `whole` and `rest` / 2**b, with k chosen
// so that the float times 10**k has `digits` digits before the point, and b
// so that the product is 5**k * m * 2**shift exactly: b = -(e - shift) - k.
struct Scaled {
    std::uint64_t whole;
    std::uint64_t rest;
    int k;
    int b;
};

bool scaled(const FloatParts& parts, int shift, int digits, Scaled& out) noexcept {
    const std::uint64_t significand = parts.m << shift;
    std::uint64_t low = 1;
    for (int i = 1; i < digits; ++i) low *= 10;
    const std::uint64_t high = low * 10;
    // floor(p * log10(2)), near enough: corrected below.
    int k = digits - 1 - (parts.p * 78913 >> 18);
    for (int tries = 0; tries < 3; ++tries) {
        const int b = shift - parts.e - k;
        // Past either end, the product or the units below overflow.
        if (k < 0 || k > most_scale || b < 1 || b > 56) return false;
        const Product product = multiply(powers_of_five[static_cast<std::size_t>(k)], significand);
        if (product.high >> b != 0) { // 2**64 or more before the point
            --k;
            continue;
        }
        const std::uint64_t whole = product.high << (64 - b) | product.low >> b;
        if (whole < low) {
            ++k;
            continue;
        }
        if (whole >= high) {
            --k;
            continue;
        }
        out = Scaled{whole, product.low & ((std::uint64_t{1} << b) - 1), k, b};
        return true;
    }
    return false;
}

// The multiple of 10**t, the nearer of the two around a scaled number (on
// a tie, the one of an even last digit), and its distance in units of
// 2**-b. The distance saturates past `far` units of 10**0, where no use is
// made of it.
struct Nearest {
    std::uint64_t decimal;
    std::uint64_t distance;
};

Nearest nearest_multiple(const Scaled& number, std::uint64_t step, std::uint64_t far) noexcept {
    const std::uint64_t below = number.whole % step;
    const std::uint64_t above = step - below;
    const std::uint64_t unit = std::uint64_t{1} << number.b;
    // The distances down and up, in units of 2**-b, are below * unit + rest
    // and above * unit - rest: down is the nearer when 2 * below + 2 <= step
    // at most, up when 2 * below > step. Between, above - below is 0 or 1.
    bool down = false;
    if (2 * below + 2 <= step) {
        down = true;
    } else if (2 * below <= step) {
        const std::uint64_t apart = (above - below) * unit;
        down = apart > 2 * number.rest || (apart == 2 * number.rest && (number.whole / step) % 2 == 0);
    }
    const std::uint64_t units = down ? below : above;
    std::uint64_t distance = ~std::uint64_t{0};
    if (units <= far) distance = down ? below * unit + number.rest : above * unit - number.rest;
    return {down ? number.whole - below : number.whole + above, distance};
}

FloatText scaled_text(bool negative, std::uint64_t decimal, int k) {
    char digits[20];
    const std::string_view written = digits_of(decimal, digits);
    return repr_text(negative, written, static_cast<int>(written.size()) - 1 - k);
}

// repr's text of a 32-bit float widened to a double, worked out in 64-bit
// integers, for the floats parts_of takes. False elsewhere.
//
// The double's neighbours lie 2**(p-52) away on both sides. A decimal reads
// back as the double when it is within half of that, the ends included: the
// double's last bit is zero, and reading rounds ties to even. Scaled to 17
// digits before the point, with m shifted to 54 bits, the half distance is
// 5**k exactly. The decimals of 17 - t digits are the multiples of 10**t:
// the shortest is found from t = 0 up, as long as one of the two around the
// double lies in reach, and of two in reach the nearer is taken, on a tie
// the one with an even last digit, as repr does.
bool exact_text_by_integers(float value, FloatText& text) {
    FloatParts parts{};
    Scaled number{};
    if (!parts_of(value, parts) || !scaled(parts, 54 - parts.width, 17, number)) return false;
    const std::uint64_t reach = powers_of_five[static_cast<std::size_t>(number.k)];
    const std::uint64_t unit = std::uint64_t{1} << number.b;
    // Reach is below 12 units of 10**0: 2**(p-53) * 10**k, against the
    // double times 10**k, below 10**17, with the double at least 2**p.
    constexpr std::uint64_t far = 12;
    std::uint64_t found = number.whole;
    std::uint64_t step = 1; // 10**t
    for (int t = 0; t <= 16; ++t, step *= 10) {
        const std::uint64_t below = number.whole % step;
        const std::uint64_t above = step - below;
        const bool down_fits = below <= far && below * unit + number.rest <= reach;
        const bool up_fits = above <= far && above * unit - number.rest <= reach;
        if (!down_fits && !up_fits) break;
        found = down_fits && up_fits ? nearest_multiple(number, step, far).decimal
                : down_fits          ? number.whole - below
                                     : number.whole + above;
    }
    text = scaled_text(parts.negative, found, number.k);
    return true;
}

// float32_shortest_text's text worked out in 64-bit integers, for the
// normal floats parts_of takes. False elsewhere.
//
// A decimal reads back when the double nearest to it rounds to the float:
// when it lies within half the float's spacing, 2**(p-24), widened by half
// the double spacing there, 2**(p-53), if m is even (ties go to it at both
// steps), narrowed by it and the ends left out if m is odd. Scaled to nine
// digits before the point, with m shifted by 1, half the float's spacing is
// 5**k exactly, and the double's 5**k / 2**29, never a whole number. The
// nearest decimals of 7, 6, 8 and 9 digits are tried in that order, as
// float32_shortest_text tries them.
bool shortest_text_by_integers(float value, FloatText& text) {
    FloatParts parts{};
    Scaled number{};
    if (!parts_of(value, parts) || parts.width != 24 || !scaled(parts, 1, 9, number)) return false;
    const std::uint64_t half_spacing = powers_of_five[static_cast<std::size_t>(number.k)];
    const std::uint64_t widening = half_spacing >> 29;
    const bool even = parts.m % 2 == 0;
    // Half the spacing is below 60 units of 10**0: 2**(p-24) * 10**k against
    // the float times 10**k, below 10**9, with the float at least 2**p.
    constexpr std::uint64_t far = 60;
    const auto nearest_fits = [&](std::uint64_t step, Nearest& found) {
        found = nearest_multiple(number, step, far);
        return even ? found.distance <= half_spacing + widening : found.distance < half_spacing - widening;
    };
    Nearest seven{};
    Nearest other{};
    if (nearest_fits(100, seven)) {
        text = scaled_text(parts.negative, nearest_fits(1000, other) ? other.decimal : seven.decimal, number.k);
    } else {
        const bool eight_fits = nearest_fits(10, other);
        text = scaled_text(parts.negative, eight_fits ? other.decimal : nearest_multiple(number, 1, far).decimal,
                           number.k);
    }
    return true;
}

} // namespace

FloatText float32_shortest_text(float value) {
    const double widened = value;
    if (std::isinf(widened)) return infinity_text(widened);
    // No shorter decimal reads back to a whole number exact in 32 bits.
    if (std::trunc(widened) == widened && std::fabs(widened) <= 16777216.0) return whole_text(widened);
    if (FloatText text; shortest_text_by_integers(value, text)) return text;
    const auto fits = [value](const Decimal& decimal) { return reads_back_as_float(decimal, value); };
    if (std::fabs(widened) < 0x1p-126 || is_power_of_two(widened)) {
        return repr_text(shortest_bracketed(widened, 9, fits, false));
    }
    // Elsewhere the neighbours lie evenly around the value, closer than
    // decimals of six digits: a decimal of six digits or fewer that reads
    // back is the nearest of six digits, and the nearest of p digits reads
    // back for every p from the shortest on. The double of a decimal of nine
    // digits or fewer has that decimal for repr.
    Decimal nine{};
    if (!rounded_nine_exactly(widened, nine)) nine = rounded(widened, 9);
    const Decimal seven = rounded_from(nine, 7, widened);
    if (fits(seven)) {
        const Decimal six = rounded_from(nine, 6, widened);
        return repr_text(fits(six) ? six : seven);
    }
    const Decimal eight = rounded_from(nine, 8, widened);
    return repr_text(fits(eight) ? eight : nine);
}

FloatText float32_exact_text(float value) {
    const double widened = value;
    if (std::isinf(widened)) return infinity_text(widened);
    // Below 2**53 a whole double has no shorter decimal than its digits.
    if (std::trunc(widened) == widened && std::fabs(widened) < 0x1p53) return whole_text(widened);
    if (FloatText text; exact_text_by_integers(value, text)) return text;
    const auto fits = [widened](const Decimal& decimal) { return reads_back_as_double(decimal, widened); };
    if (is_power_of_two(widened)) return repr_text(shortest_bracketed(widened, 17, fits, true));
    // The nearest decimal of p digits reads back for every p from the
    // shortest on. Most need 16 or 17 digits, so those are tried first;
    // formatting a double is most of the cost.
    const Decimal seventeen = rounded(widened, 17);
    int significant = seventeen.count;
    while (significant > 1 && seventeen.digits[significant - 1] == '0') --significant;
    int high = significant; // reads back: it is the decimal of 17 digits
    if (high == 17) {
        const Decimal sixteen = rounded_from(seventeen, 16, widened);
        if (!fits(sixteen)) return repr_text(seventeen);
        high = 16;
    }
    // Found by halving from there: the shortest lies in [low, high].
    int low = 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (fits(rounded_from(seventeen, middle, widened))) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return repr_text(rounded_from(seventeen, high, widened));
}

} // namespace brelk
