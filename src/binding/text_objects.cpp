#include "binding/text_objects.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

namespace brelk {
namespace {

// Lookups that mostly miss cost more than making the objects without looking
// (texts seldom seen twice, such as random coordinates): after a stretch of
// lookups that found less than a quarter of their texts, the table is left
// alone for eight stretches, then tried again.
constexpr std::uint32_t stretch = 1024;
constexpr std::uint32_t fewest_hits = stretch / 4;
constexpr std::uint32_t stretches_left_alone = 8;

} // namespace

void TextObjects::start_stretch(bool was_looking) noexcept {
    // Every lookup of a looking stretch that found nothing counted a miss.
    const std::uint32_t hits = stretch - misses_;
    const bool look = !was_looking || hits >= fewest_hits;
    misses_ = 0;
    looking_left_ = look ? stretch : 0;
    idle_left_ = look ? 0 : stretch * stretches_left_alone;
}

// Also the table's first lookup, which makes the table.
PyRef TextObjects::look_up(std::string_view text) {
    if (text.size() > key_holds_whole && made_from_ == nullptr) return make_(text);
    if (!slots_) slots_ = std::make_unique<Slot[]>(slot_count);
    if (looking_left_ != 0) {
        if (--looking_left_ == 0) start_stretch(true);
    } else if (--idle_left_ == 0) {
        start_stretch(false);
    }
    if (looking_left_ == 0) return make_(text);
    const Key key = key_of(text);
    Slot* const pair = pair_of(key);
    for (Slot* slot = pair; slot != pair + 2; ++slot) {
        if (slot->key == key && (key.size <= key_holds_whole || made_from_(slot->object.get(), text))) {
            return PyRef::borrow(slot->object.get());
        }
    }
    ++misses_;
    // The text put in first goes.
    PyRef made = make_(text);
    pair[1] = std::move(pair[0]);
    pair[0] = Slot{key, std::move(made)};
    return PyRef::borrow(pair[0].object.get());
}

} // namespace brelk
