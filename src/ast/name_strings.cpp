#include "ast/name_strings.hpp"

#include "ast/py_convert.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace brelk {
namespace {

template <class Word>
Word load(const char* at) noexcept {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Names are short: a name of 4 to 16 bytes is read as two overlapping words,
// a longer one eight bytes at a time. A poor spread costs only misses.
std::uint64_t hash(std::string_view name) noexcept {
    const char* const text = name.data();
    const std::size_t size = name.size();
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8) first = (first ^ load<std::uint64_t>(text + at)) * 0x9E3779B97F4A7C15u;
        last = load<std::uint64_t>(text + size - 8);
    } else if (size >= 4) {
        first = load<std::uint32_t>(text);
        last = load<std::uint32_t>(text + size - 4);
    } else if (size > 0) {
        first = static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[size / 2]) << 8 |
                static_cast<unsigned char>(text[size - 1]) << 16;
    }
    // The high half of a product depends on every bit of its factors.
    const std::uint64_t mixed = ((first * 0x9E3779B97F4A7C15u) ^ last ^ size) * 0xC2B2AE3D27D4EB4Fu;
    return mixed >> 32;
}

// Real exports use a few hundred distinct names at most.
constexpr std::size_t fewest_slots = 64;
constexpr std::size_t most_slots = 1024;
constexpr std::size_t text_bytes_per_slot = 256;

} // namespace

NameStrings::NameStrings(std::size_t text_size) noexcept
    : slot_count_(std::bit_ceil(std::clamp(text_size / text_bytes_per_slot, fewest_slots, most_slots))) {}

PyRef NameStrings::get(std::string_view name) {
    if (slots_.empty()) slots_.resize(slot_count_);
    Slot& slot = slots_[hash(name) & (slot_count_ - 1)];
    if (slot.str.get() == nullptr || slot.name != name) {
        slot.str = str_to_python(name);
        slot.name = name;
    }
    return PyRef::borrow(slot.str.get());
}

} // namespace brelk
