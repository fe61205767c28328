#include "binding/text_objects.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

namespace brelk {
namespace {

template <class Word>
Word load(const char* at) noexcept {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

constexpr std::uint64_t golden = 0x9E3779B97F4A7C15u;

// Up to 16 bytes the key is the whole text.
constexpr std::size_t key_holds_whole = 16;

// Names and numbers are short: a text of 4 to 16 bytes is read as two
// overlapping words, which hold all of it; a longer one is folded eight
// bytes at a time.
TextObjects::Key key_of(std::string_view text) noexcept {
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    TextObjects::Key key{0, 0, size};
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8) {
            key.first = (key.first ^ load<std::uint64_t>(bytes + at)) * golden;
        }
        key.last = load<std::uint64_t>(bytes + size - 8);
    } else if (size >= 4) {
        key.first = load<std::uint32_t>(bytes);
        key.last = load<std::uint32_t>(bytes + size - 4);
    } else if (size > 0) {
        key.first = static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[0]) |
                                               static_cast<unsigned char>(bytes[size / 2]) << 8 |
                                               static_cast<unsigned char>(bytes[size - 1]) << 16);
    }
    return key;
}

// The slot is the top bits of a product, which depend on every bit of the
// word; the low bits would see only its low bits, and names such as
// "TextureU" and "TextureV" differ in the last byte. A poor spread costs only
// misses.
std::size_t slot_of(const TextObjects::Key& key, unsigned slot_bits) noexcept {
    const std::uint64_t word = (key.first * golden) ^ key.last ^ key.size;
    return static_cast<std::size_t>((word * 0xC2B2AE3D27D4EB4Fu) >> (64 - slot_bits));
}

// Real exports use a few hundred distinct names, and a few hundred number
// texts make most of their numbers. With 512 slots of 32 bytes both tables
// fit a first-level cache; twice as many find a few more numbers, but the
// misses in the larger tables cost more than that saves.
constexpr unsigned slot_bits = 9;
constexpr std::size_t slot_count = std::size_t{1} << slot_bits;

// Lookups that mostly miss cost more than making the objects without looking
// (texts seldom seen twice, such as random coordinates): after a stretch of
// lookups that found less than a quarter of their texts, the table is left
// alone for eight stretches, then tried again.
constexpr std::uint32_t stretch = 1024;
constexpr std::uint32_t fewest_hits = stretch / 4;
constexpr std::uint32_t stretches_left_alone = 8;

} // namespace

void TextObjects::start_stretch() noexcept {
    looking_ = !looking_ || hits_ >= fewest_hits;
    hits_ = 0;
    lookups_left_ = looking_ ? stretch : stretch * stretches_left_alone;
}

PyRef TextObjects::get(std::string_view text) {
    if (text.size() > key_holds_whole && made_from_ == nullptr) return make_(text);
    if (--lookups_left_ == 0) start_stretch();
    if (!looking_) return make_(text);
    if (!slots_) slots_ = std::make_unique<Slot[]>(slot_count);
    const Key key = key_of(text);
    Slot* const pair = &slots_[slot_of(key, slot_bits - 1) * 2];
    for (Slot* slot = pair; slot != pair + 2; ++slot) {
        if (slot->object.get() != nullptr && slot->key == key &&
            (key.size <= key_holds_whole || made_from_(slot->object.get(), text))) {
            ++hits_;
            return PyRef::borrow(slot->object.get());
        }
    }
    // The text put in first goes.
    PyRef made = make_(text);
    pair[1] = std::move(pair[0]);
    pair[0] = Slot{key, std::move(made)};
    return PyRef::borrow(pair[0].object.get());
}

} // namespace brelk
