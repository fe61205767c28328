#pragma once

#include "ast/name_hash.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelk {

// A map from names to values that iterates in first-insertion order. Small
// maps are searched linearly; larger ones get an open-addressing index keyed
// by a hash seeded from the OS random source, so crafted names cannot turn
// lookups quadratic.
template <class V>
class NameMap {
public:
    struct Entry {
        std::string name;
        V value;
    };

    V* find(std::string_view name) noexcept {
        const std::size_t at = position_of(name);
        return at == npos ? nullptr : &entries_[at].value;
    }
    const V* find(std::string_view name) const noexcept {
        const std::size_t at = position_of(name);
        return at == npos ? nullptr : &entries_[at].value;
    }

    // Adds a name that is known to be absent.
    void insert_new(std::string name, V value) {
        entries_.push_back(Entry{std::move(name), std::move(value)});
        index_last_entry();
    }

    // A name already present keeps its place and takes the new value.
    void insert_or_assign(std::string name, V value) {
        if (V* existing = find(name)) {
            *existing = std::move(value);
        } else {
            insert_new(std::move(name), std::move(value));
        }
    }

    void reserve(std::size_t count) { entries_.reserve(count); }

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Up to this many entries a linear scan beats hashing.
    static constexpr std::size_t linear_limit = 8;

    std::size_t position_of(std::string_view name) const noexcept {
        if (!index_) {
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                if (entries_[i].name == name) return i;
            }
            return npos;
        }
        const std::vector<std::uint32_t>& slots = *index_;
        const std::size_t mask = slots.size() - 1;
        for (std::size_t slot = hash_name(name) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t stored = slots[slot];
            if (stored == 0) return npos;
            if (entries_[stored - 1].name == name) return stored - 1;
        }
    }

    void index_last_entry() {
        if (entries_.size() <= linear_limit) return;
        if (!index_ || entries_.size() * 2 > index_->size()) {
            rebuild_index(index_ ? index_->size() * 2 : 32);
        } else {
            place(entries_.size() - 1);
        }
    }

    void rebuild_index(std::size_t slot_count) {
        if (!index_) index_ = std::make_unique<std::vector<std::uint32_t>>();
        index_->assign(slot_count, 0);
        for (std::size_t i = 0; i < entries_.size(); ++i) place(i);
    }

    // Slots hold entry position + 1, so that 0 marks an empty slot.
    void place(std::size_t position) {
        std::vector<std::uint32_t>& slots = *index_;
        const std::size_t mask = slots.size() - 1;
        std::size_t slot = hash_name(entries_[position].name) & mask;
        while (slots[slot] != 0) slot = (slot + 1) & mask;
        slots[slot] = static_cast<std::uint32_t>(position + 1);
    }

    std::vector<Entry> entries_;
    // Only maps past linear_limit have one; a pointer keeps small maps small.
    std::unique_ptr<std::vector<std::uint32_t>> index_;
};

} // namespace brelk
