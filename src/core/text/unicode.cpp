#include "core/text/unicode.hpp"

#include "core/text/unicode_tables.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace brelk {
namespace {

template <std::size_t size>
constexpr bool sorted_and_disjoint(const CodePointRange (&ranges)[size]) {
    for (std::size_t i = 0; i < size; ++i) {
        if (ranges[i].first > ranges[i].last) return false;
        if (i > 0 && ranges[i - 1].last >= ranges[i].first) return false;
    }
    return true;
}

// The binary search below relies on this order.
static_assert(sorted_and_disjoint(white_space_ranges));
static_assert(sorted_and_disjoint(escaped_in_messages_ranges));

template <std::size_t size>
bool contains(const CodePointRange (&ranges)[size], char32_t code_point) noexcept {
    const auto* range =
        std::lower_bound(std::begin(ranges), std::end(ranges), code_point,
                         [](const CodePointRange& candidate, char32_t value) { return candidate.last < value; });
    return range != std::end(ranges) && range->first <= code_point;
}

// The grammar tests every blank, nearly always an ASCII one, so ASCII is
// answered by a lookup built from the same table at compile time.
constexpr auto ascii_white_space = [] {
    std::array<bool, 0x80> members{};
    for (const CodePointRange& range : white_space_ranges) {
        for (char32_t c = range.first; c <= range.last && c < members.size(); ++c) members[c] = true;
    }
    return members;
}();

} // namespace

bool is_white_space(char32_t code_point) noexcept {
    if (code_point < ascii_white_space.size()) return ascii_white_space[code_point];
    return contains(white_space_ranges, code_point);
}

bool is_escaped_in_messages(char32_t code_point) noexcept { return contains(escaped_in_messages_ranges, code_point); }

} // namespace brelk
