#pragma once

#include "core/maps/name_hash.hpp"

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace brelk {

// A map from names to values that iterates in first-insertion order. Names
// are views into the parsed text, which must outlive the map. Small
// maps are searched linearly; larger ones get an open-addressing index keyed
// by a hash seeded from the OS random source, so crafted names cannot turn
// lookups quadratic.
template <class V>
class NameMap {
public:
    struct Entry {
        std::string_view name;
        V value;
    };

    const V* find(std::string_view name) const noexcept {
        const std::size_t at = position_of(name, index_ ? hash32(name) : 0);
        return at == npos ? nullptr : &entries_[at].value;
    }

    // The value under `name`, and whether it was just inserted: when the name
    // is absent, make() gives the value to insert. The name is hashed once
    // for both the lookup and the insertion.
    template <class Make>
    std::pair<V*, bool> try_emplace(std::string_view name, Make&& make) {
        const std::uint32_t hash = index_ || entries_.size() >= linear_limit ? hash32(name) : 0;
        const std::size_t at = position_of(name, hash);
        if (at != npos) return {&entries_[at].value, false};
        entries_.push_back(Entry{name, make()});
        index_last_entry(hash);
        return {&entries_.back().value, true};
    }

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Up to this many entries a linear scan beats hashing.
    static constexpr std::size_t linear_limit = 8;

    // An entry's position + 1 (0 marks an empty slot) and the low half of its
    // name's hash, which places it again when the index grows.
    struct Slot {
        std::uint32_t position_plus_one;
        std::uint32_t hash;
    };

    static std::uint32_t hash32(std::string_view name) noexcept { return static_cast<std::uint32_t>(hash_name(name)); }

    // `hash` is hash32(name) whenever the map has an index.
    std::size_t position_of(std::string_view name, std::uint32_t hash) const noexcept {
        if (!index_) {
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                if (entries_[i].name == name) return i;
            }
            return npos;
        }
        const std::vector<Slot>& slots = *index_;
        const std::size_t mask = slots.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const Slot& stored = slots[slot];
            if (stored.position_plus_one == 0) return npos;
            // The hash is compared first: a mismatch then never touches the
            // entry, which in a large map is a cache miss.
            if (stored.hash == hash && entries_[stored.position_plus_one - 1].name == name) {
                return stored.position_plus_one - 1;
            }
        }
    }

    // `hash` is hash32 of the newest entry's name once the map needs an index.
    void index_last_entry(std::uint32_t hash) {
        if (entries_.size() <= linear_limit) return;
        if (!index_ || entries_.size() * 2 > index_->size()) grow_index();
        place(Slot{static_cast<std::uint32_t>(entries_.size()), hash});
    }

    // A new index of twice the size (32 slots for the first) holding every
    // entry but the newest, which the caller places.
    void grow_index() {
        std::vector<Slot> old = index_ ? std::move(*index_) : std::vector<Slot>{};
        index_ = std::make_unique<std::vector<Slot>>(old.empty() ? 32 : old.size() * 2, Slot{0, 0});
        if (old.empty()) {
            for (std::size_t i = 0; i + 1 < entries_.size(); ++i) place(slot_for(i));
        } else {
            // The slots keep their hashes: growing rehashes no name.
            for (const Slot& slot : old) {
                if (slot.position_plus_one != 0) place(slot);
            }
        }
    }

    Slot slot_for(std::size_t position) const noexcept {
        return Slot{static_cast<std::uint32_t>(position + 1), hash32(entries_[position].name)};
    }

    void place(Slot slot_value) {
        std::vector<Slot>& slots = *index_;
        const std::size_t mask = slots.size() - 1;
        std::size_t slot = slot_value.hash & mask;
        while (slots[slot].position_plus_one != 0) slot = (slot + 1) & mask;
        slots[slot] = slot_value;
    }

    std::vector<Entry> entries_;
    // Only maps past linear_limit have one; a pointer keeps small maps small.
    std::unique_ptr<std::vector<Slot>> index_;
};

} // namespace brelk
