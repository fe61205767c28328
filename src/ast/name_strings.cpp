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

constexpr std::uint64_t golden = 0x9E3779B97F4A7C15u;

} // namespace

// Names are short: a name of 4 to 16 bytes is read as two overlapping words,
// which hold all of it; a longer one is folded eight bytes at a time.
NameStrings::Key NameStrings::key_of(std::string_view name) noexcept {
    const char* const text = name.data();
    const std::size_t size = name.size();
    Key key{0, 0, size};
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8) {
            key.first = (key.first ^ load<std::uint64_t>(text + at)) * golden;
        }
        key.last = load<std::uint64_t>(text + size - 8);
    } else if (size >= 4) {
        key.first = load<std::uint32_t>(text);
        key.last = load<std::uint32_t>(text + size - 4);
    } else if (size > 0) {
        key.first = static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[size / 2]) << 8 |
                    static_cast<unsigned char>(text[size - 1]) << 16;
    }
    return key;
}

namespace {

// The high half of a product depends on every bit of its factors. A poor
// spread costs only misses.
std::size_t slot_hash(const NameStrings::Key& key) noexcept {
    return static_cast<std::size_t>((((key.first * golden) ^ key.last ^ key.size) * 0xC2B2AE3D27D4EB4Fu) >> 32);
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
    const Key key = key_of(name);
    Slot& slot = slots_[slot_hash(key) & (slot_count_ - 1)];
    // Up to 16 bytes the key is the whole name, so the slot's earlier
    // occurrence (elsewhere in the text, likely out of cache) is not read.
    const bool same = slot.str.get() != nullptr && slot.key == key && (key.size <= 16 || slot.name == name);
    if (!same) {
        slot.str = str_to_python(name);
        slot.key = key;
        slot.name = name;
    }
    return PyRef::borrow(slot.str.get());
}

} // namespace brelk
