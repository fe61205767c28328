#pragma once

#include "core/grammar/char_classes.hpp"
#include "core/grammar/inlining.hpp"
#include "core/text/unaligned_load.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Runs of one class of bytes: most of a level export's bytes are in runs of
// blanks (indentation), names, digits (coordinates) and path characters (bare
// words and reference paths). Sixteen bytes are classified at once where the
// processor always has the instructions for it: SSE2 on x86-64 (and on
// 32-bit x86 built for it), NEON on arm64. Elsewhere, the runs of words below.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define BRELK_BYTE_BLOCKS_SSE2 1
#elif defined(__ARM_NEON) || defined(_M_ARM64)
#include <arm_neon.h>
#define BRELK_BYTE_BLOCKS_NEON 1
#endif

namespace brelk {

// How long a float of a brush's vector lines is (see is_brush_float).
constexpr std::size_t brush_float_size = 13;

// The length of the run of bytes of `wanted` at text[at..size), one byte at
// a time: what the faster runs below must give.
inline std::size_t class_run(const char* text, std::size_t at, std::size_t size, CharClass wanted) noexcept {
    const std::size_t start = at;
    while (at < size && in_class(static_cast<unsigned char>(text[at]), wanted)) ++at;
    return at - start;
}

// The digits of a decimal number at text[at..size): the run of digits
// there and, when a "." follows it, the run of digits after the ".".
struct DecimalRuns {
    std::size_t whole;
    std::size_t fraction; // 0 when no "." follows the whole part
};

// The same, from two runs of any measure of digit runs.
template <std::size_t (*digit_run)(const char*, std::size_t, std::size_t)>
DecimalRuns two_digit_runs(const char* text, std::size_t at, std::size_t size) noexcept {
    const std::size_t whole = digit_run(text, at, size);
    if (size - at - whole < 2 || text[at + whole] != '.') return {whole, 0};
    return {whole, digit_run(text, at + whole + 1, size)};
}

// The blanks before a statement and its name: the run of ASCII blanks at
// text[at..size) and the run of id characters after it.
struct BlanksAndName {
    std::size_t blanks;
    std::size_t name;
};

// The columns UnrealEd pads a brush vector line's name to with blanks
// ("Vertex   ", "TextureU ").
constexpr std::size_t padded_name_size = 9;

namespace words {

// Without vector registers, digits and path characters are measured eight
// bytes at a time on little-endian machines: a word's marks (a nonzero byte for each byte that
// may end the run) skip the bytes that cannot, and only a marked byte is
// tested, unless every marked byte ends the run.
template <bool marks_all_end, class Marks>
std::size_t word_run_length(const char* text, std::size_t at, std::size_t size, CharClass wanted,
                            Marks marks) noexcept {
    const std::size_t start = at;
    if constexpr (std::endian::native == std::endian::little) {
        while (size - at >= 8) {
            const std::uint64_t marked = marks(load_unaligned<std::uint64_t>(text + at));
            if (marked == 0) {
                at += 8;
                continue;
            }
            at += static_cast<std::size_t>(std::countr_zero(marked)) / 8;
            if (marks_all_end || !in_class(static_cast<unsigned char>(text[at]), wanted)) return at - start;
            ++at;
        }
    }
    return at - start + class_run(text, at, size, wanted);
}

inline std::size_t digit_run(const char* text, std::size_t at, std::size_t size) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    // A digit's high nibble is 3, and its low nibble plus 6 stays below 16
    // (the sums cannot carry into the next byte): a byte is marked exactly
    // where the text has no digit.
    const auto non_digits = [](std::uint64_t word) {
        return ((word & (ones * 0xF0)) ^ (ones * 0x30)) | (((word & (ones * 0x0F)) + ones * 0x06) & (ones * 0xF0));
    };
    return word_run_length<true>(text, at, size, digit, non_digits);
}

inline std::size_t id_run(const char* text, std::size_t at, std::size_t size) noexcept {
    return class_run(text, at, size, id_character);
}

inline std::size_t blank_run(const char* text, std::size_t at, std::size_t size) noexcept {
    return class_run(text, at, size, ascii_white_space);
}

inline std::size_t ws_run(const char* text, std::size_t at, std::size_t size) noexcept {
    return class_run(text, at, size, ws);
}

// Path characters are every ASCII byte but blank, tab, line feed and the two
// quotes. Those all lie below 0x28, and few other bytes below 0x28 appear in
// paths and bare words.
inline std::size_t path_run(const char* text, std::size_t at, std::size_t size) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    // A byte's low seven bits plus 0x58 reach 0x80 exactly when the byte is
    // 0x28 or more (the sums cannot carry into the next byte); a byte from
    // 0x80 up has its high bit already.
    const auto low_or_non_ascii = [](std::uint64_t word) {
        constexpr std::uint64_t high_bits = ones * 0x80;
        return (~((word & ~high_bits) + ones * 0x58) | word) & high_bits;
    };
    return word_run_length<false>(text, at, size, reference_path_character, low_or_non_ascii);
}

// Whether the 16 bytes at `bytes` start with a float of the shape UnrealEd
// gives every number of a brush's vector lines ("%+013.6f": a sign, five
// digits, "." and six digits, brush_float_size bytes) with no digit after
// it. (It is a float without exponent unless an "e" follows.)
inline bool is_brush_float(const char* bytes) noexcept {
    if ((bytes[0] != '+' && bytes[0] != '-') || bytes[6] != '.') return false;
    for (std::size_t at = 1; at < 14; ++at) {
        if (in_class(static_cast<unsigned char>(bytes[at]), digit) != (at != 6 && at != 13)) return false;
    }
    return true;
}

// The run of bytes other than '"' at text[at..size): a string's text. A
// '"' byte is always a whole character in UTF-8, so a byte search stops
// exactly where the character test would.
inline std::size_t quote_free_run(const char* text, std::size_t at, std::size_t size) noexcept {
    const void* quote = std::memchr(text + at, '"', size - at);
    return (quote != nullptr ? static_cast<std::size_t>(static_cast<const char*>(quote) - text) : size) - at;
}

inline BlanksAndName blanks_and_name(const char* text, std::size_t at, std::size_t size) noexcept {
    const std::size_t blanks = blank_run(text, at, size);
    return {blanks, id_run(text, at + blanks, size)};
}

// Whether bytes[from..padded_name_size) are ASCII blanks and
// bytes[padded_name_size] is none, where `from` is below padded_name_size:
// the blanks after a vector line's name, which UnrealEd pads to
// padded_name_size columns. Reads a block's bytes.
inline bool blanks_to_padded_name_end(const char* bytes, std::size_t from) noexcept {
    for (std::size_t at = from; at < padded_name_size; ++at) {
        if (!in_class(static_cast<unsigned char>(bytes[at]), ascii_white_space)) return false;
    }
    return !in_class(static_cast<unsigned char>(bytes[padded_name_size]), ascii_white_space);
}

// Where the second "'" from text[at] on is, or `size` when there are fewer:
// a reference's closing quote, looked for from where the reference starts
// rather than from the end of its type word, so that the search does not
// wait for that word's run.
inline std::size_t second_quote_at(const char* text, std::size_t at, std::size_t size) noexcept {
    const void* first = std::memchr(text + at, '\'', size - at);
    if (first == nullptr) return size;
    const std::size_t after = static_cast<std::size_t>(static_cast<const char*>(first) - text) + 1;
    const void* second = std::memchr(text + after, '\'', size - after);
    return second != nullptr ? static_cast<std::size_t>(static_cast<const char*>(second) - text) : size;
}

} // namespace words

#if defined(BRELK_BYTE_BLOCKS_SSE2) || defined(BRELK_BYTE_BLOCKS_NEON)

namespace blocks {

constexpr std::size_t block_size = 16;

// 16 bytes of text, or 16 truths, one a byte (all ones or zero).
#if defined(BRELK_BYTE_BLOCKS_SSE2)
using Block = __m128i;

inline Block load(const char* bytes) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); }
inline Block either(Block a, Block b) noexcept { return _mm_or_si128(a, b); }
inline Block with_bits(Block bytes, char bits) noexcept { return _mm_or_si128(bytes, _mm_set1_epi8(bits)); }
inline Block equal(Block bytes, char wanted) noexcept { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(wanted)); }
// Bytes in [first, last], an ASCII range. SSE2 compares signed bytes only:
// moving `first` to -128 makes the range the lowest signed values.
inline Block within(Block bytes, char first, char last) noexcept {
    const Block moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - first)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + (last - first + 1))));
}
// Bytes below `limit` (ASCII), or beyond ASCII: signed, those are below it.
inline Block below_or_non_ascii(Block bytes, char limit) noexcept {
    return _mm_cmplt_epi8(bytes, _mm_set1_epi8(limit));
}

inline std::uint32_t truth_bits(Block truths) noexcept { return static_cast<std::uint32_t>(_mm_movemask_epi8(truths)); }
// The truth bits of a block true exactly from byte `first` to byte `last`.
constexpr std::uint32_t truths_from_to(unsigned first, unsigned last) noexcept {
    return (~std::uint32_t{0} >> (31 - last)) & (~std::uint32_t{0} << first);
}
// How many of the first truths are true (16 when all are), or false.
inline std::size_t leading_true(Block truths) noexcept {
    return static_cast<std::size_t>(std::countr_zero(~truth_bits(truths)));
}
// Where the first true of nonzero bits is, and the bits without it.
inline std::size_t first_true(std::uint32_t bits) noexcept { return static_cast<std::size_t>(std::countr_zero(bits)); }
inline std::uint32_t without_first_true(std::uint32_t bits) noexcept { return bits & (bits - 1); }
// How many truths are true from the one at `from` on, up to the block's end.
inline std::size_t leading_true_from(std::uint32_t bits, std::size_t from) noexcept {
    return static_cast<std::size_t>(std::countr_zero(~(bits >> from)));
}
#else
using Block = uint8x16_t;

inline Block load(const char* bytes) noexcept { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(bytes)); }
inline Block either(Block a, Block b) noexcept { return vorrq_u8(a, b); }
inline Block with_bits(Block bytes, char bits) noexcept {
    return vorrq_u8(bytes, vdupq_n_u8(static_cast<std::uint8_t>(bits)));
}
inline Block equal(Block bytes, char wanted) noexcept {
    return vceqq_u8(bytes, vdupq_n_u8(static_cast<std::uint8_t>(wanted)));
}
inline Block within(Block bytes, char first, char last) noexcept {
    const Block moved = vsubq_u8(bytes, vdupq_n_u8(static_cast<std::uint8_t>(first)));
    return vcleq_u8(moved, vdupq_n_u8(static_cast<std::uint8_t>(last - first)));
}
// Less `limit`, the bytes from `limit` to 0x7f are the lowest.
inline Block below_or_non_ascii(Block bytes, char limit) noexcept {
    const Block moved = vsubq_u8(bytes, vdupq_n_u8(static_cast<std::uint8_t>(limit)));
    return vcgeq_u8(moved, vdupq_n_u8(static_cast<std::uint8_t>(0x80 - limit)));
}

// NEON has no move-mask: shifting each 16-bit lane right by 4 and narrowing
// it to 8 bits keeps four bits of each truth, 64 bits for the block.
inline std::uint64_t truth_bits(Block truths) noexcept {
    const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(truths), 4);
    return vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
}
constexpr std::uint64_t truths_from_to(unsigned first, unsigned last) noexcept {
    return (~std::uint64_t{0} >> (60 - last * 4)) & (~std::uint64_t{0} << (first * 4));
}
inline std::size_t leading_true(Block truths) noexcept {
    return static_cast<std::size_t>(std::countr_zero(~truth_bits(truths))) / 4;
}
inline std::size_t first_true(std::uint64_t bits) noexcept {
    return static_cast<std::size_t>(std::countr_zero(bits)) / 4;
}
inline std::uint64_t without_first_true(std::uint64_t bits) noexcept {
    return bits & ~(std::uint64_t{0xF} << (std::countr_zero(bits) & ~3));
}
inline std::size_t leading_true_from(std::uint64_t bits, std::size_t from) noexcept {
    return static_cast<std::size_t>(std::countr_zero(~(bits >> (from * 4)))) / 4;
}
#endif

// [0-9]
inline Block digits(Block bytes) noexcept { return within(bytes, '0', '9'); }

// ID_CHARACTER. Setting bit 5 makes an upper-case letter lower-case and
// takes no other byte into a-z.
inline Block id_characters(Block bytes) noexcept {
    return either(either(within(with_bits(bytes, 0x20), 'a', 'z'), digits(bytes)), equal(bytes, '_'));
}

// The ASCII members of UNICODE_WHITE_SPACE: tab to carriage return, and space.
inline Block ascii_blanks(Block bytes) noexcept { return either(within(bytes, '\t', '\r'), equal(bytes, ' ')); }

// The run that `count(load(text + at))` measures in each block (the leading
// bytes of its class), then byte by byte in the last 15 bytes of the text.
template <class Count>
std::size_t run_length(const char* text, std::size_t at, std::size_t size, CharClass wanted, Count count) noexcept {
    const std::size_t start = at;
    while (size - at >= block_size) {
        const std::size_t run = count(load(text + at));
        at += run;
        if (run < block_size) return at - start;
    }
    return at - start + class_run(text, at, size, wanted);
}

inline std::size_t digit_run(const char* text, std::size_t at, std::size_t size) noexcept {
    return run_length(text, at, size, digit, [](Block b) { return leading_true(digits(b)); });
}

inline std::size_t id_run(const char* text, std::size_t at, std::size_t size) noexcept {
    return run_length(text, at, size, id_character, [](Block b) { return leading_true(id_characters(b)); });
}

inline std::size_t blank_run(const char* text, std::size_t at, std::size_t size) noexcept {
    return run_length(text, at, size, ascii_white_space, [](Block b) { return leading_true(ascii_blanks(b)); });
}

// WS: the blanks of an inline struct, and its line feeds.
inline std::size_t ws_run(const char* text, std::size_t at, std::size_t size) noexcept {
    const auto ws_bytes = [](Block b) {
        return leading_true(either(either(equal(b, ' '), equal(b, '\t')), equal(b, '\n')));
    };
    return run_length(text, at, size, ws, ws_bytes);
}

// What ends a run of REFERENCE_PATH_CHARACTERs (blank, tab, line feed, the
// two quotes, and every byte beyond ASCII) lies below "(" or beyond ASCII,
// with few other bytes of paths and bare words: only those bytes of a block
// are looked up in the class table.
inline std::size_t path_run(const char* text, std::size_t at, std::size_t size) noexcept {
    const std::size_t start = at;
    while (size - at >= block_size) {
        for (auto marked = truth_bits(below_or_non_ascii(load(text + at), '(')); marked != 0;
             marked = without_first_true(marked)) {
            const std::size_t end = at + first_true(marked);
            if (!in_class(static_cast<unsigned char>(text[end]), reference_path_character)) return end - start;
        }
        at += block_size;
    }
    return at - start + class_run(text, at, size, reference_path_character);
}

// Both runs of a decimal from one block when it holds the whole part and
// its ".": most numbers in exports are shorter than a block.
BRELK_ALWAYS_INLINE DecimalRuns decimal_runs(const char* text, std::size_t at, std::size_t size) noexcept {
    if (size - at >= block_size) {
        const auto digit_truths = truth_bits(digits(load(text + at)));
        const std::size_t whole = leading_true_from(digit_truths, 0);
        if (whole < block_size - 1) {
            if (text[at + whole] != '.') return {whole, 0};
            const std::size_t fraction = leading_true_from(digit_truths, whole + 1);
            if (whole + 1 + fraction < block_size) return {whole, fraction};
            return {whole, fraction + digit_run(text, at + block_size, size)};
        }
    }
    return two_digit_runs<digit_run>(text, at, size);
}

// The same, where one compare of the block's digits tells most of it.
BRELK_ALWAYS_INLINE bool is_brush_float(const char* bytes) noexcept {
    constexpr auto expected_digits = truths_from_to(1, 5) | truths_from_to(7, 12);
    const auto digit_truths = truth_bits(digits(load(bytes))) & truths_from_to(0, 13);
    return digit_truths == expected_digits && bytes[6] == '.' && (bytes[0] == '+' || bytes[0] == '-');
}

// Both runs from one block where it holds the line end, the indentation
// and the name, as it does for most statements.
BRELK_ALWAYS_INLINE BlanksAndName blanks_and_name(const char* text, std::size_t at, std::size_t size) noexcept {
    if (size - at >= block_size) {
        const Block bytes = load(text + at);
        const std::size_t blanks = leading_true(ascii_blanks(bytes));
        if (blanks < block_size) {
            const std::size_t name = leading_true_from(truth_bits(id_characters(bytes)), blanks);
            if (blanks + name < block_size) return {blanks, name};
            return {blanks, name + id_run(text, at + block_size, size)};
        }
    }
    const std::size_t blanks = blank_run(text, at, size);
    return {blanks, id_run(text, at + blanks, size)};
}

// The same from one block.
BRELK_ALWAYS_INLINE bool blanks_to_padded_name_end(const char* bytes, std::size_t from) noexcept {
    const auto blanks = truth_bits(ascii_blanks(load(bytes)));
    return (blanks & truths_from_to(static_cast<unsigned>(from), padded_name_size)) ==
           truths_from_to(static_cast<unsigned>(from), padded_name_size - 1);
}

// The same in blocks: references in exports are short.
inline std::size_t second_quote_at(const char* text, std::size_t at, std::size_t size) noexcept {
    bool first_seen = false;
    while (size - at >= block_size) {
        for (auto quotes = truth_bits(equal(load(text + at), '\'')); quotes != 0; quotes = without_first_true(quotes)) {
            if (first_seen) return at + first_true(quotes);
            first_seen = true;
        }
        at += block_size;
    }
    for (; at < size; ++at) {
        if (text[at] != '\'') continue;
        if (first_seen) return at;
        first_seen = true;
    }
    return size;
}

// The same in blocks, without a call: strings in exports are short.
inline std::size_t quote_free_run(const char* text, std::size_t at, std::size_t size) noexcept {
    const std::size_t start = at;
    while (size - at >= block_size) {
        if (const auto quotes = truth_bits(equal(load(text + at), '"')); quotes != 0) {
            return at + first_true(quotes) - start;
        }
        at += block_size;
    }
    while (at < size && text[at] != '"') ++at;
    return at - start;
}

} // namespace blocks
#define BRELK_BYTE_BLOCKS 1
#endif

// The runs the grammar uses: in blocks where there are vector registers.
#if defined(BRELK_BYTE_BLOCKS)
using blocks::blank_run;
using blocks::blanks_and_name;
using blocks::blanks_to_padded_name_end;
using blocks::decimal_runs;
using blocks::digit_run;
using blocks::id_run;
using blocks::is_brush_float;
using blocks::path_run;
using blocks::quote_free_run;
using blocks::second_quote_at;
using blocks::ws_run;
#else
using words::blank_run;
using words::blanks_and_name;
using words::blanks_to_padded_name_end;
using words::digit_run;
using words::id_run;
using words::is_brush_float;
using words::path_run;
using words::quote_free_run;
using words::second_quote_at;
using words::ws_run;
inline DecimalRuns decimal_runs(const char* text, std::size_t at, std::size_t size) noexcept {
    return two_digit_runs<words::digit_run>(text, at, size);
}
#endif

} // namespace brelk
