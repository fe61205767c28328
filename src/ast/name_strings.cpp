#include "ast/name_strings.hpp"

#include "ast/py_convert.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace brelk {
namespace {

// FNV-1a: names are short, and a poor spread costs only misses.
std::uint32_t hash(std::string_view name) noexcept {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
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
