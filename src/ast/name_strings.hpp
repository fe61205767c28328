#pragma once

#include "ast/py_ref.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brelk {

// The str objects for the names of one document (property, struct member
// and vector names), so that the dicts and tuples made from it share one
// object per name: made once, and hashed once by the first dict it keys.
// Direct-mapped: a name that collides only replaces the one before it, so no
// choice of names makes a lookup cost more than making the str anew.
class NameStrings {
public:
    // Sized for a text of `text_size` bytes: small texts hold few names, and
    // the table is cleared for every document read.
    explicit NameStrings(std::size_t text_size) noexcept;

    // A new reference to the str holding `name`, which must stay valid as long
    // as this (it points into the document's text).
    PyRef get(std::string_view name);

    // The words that stand for a name in a slot: with the size, the whole of
    // a name up to 16 bytes.
    struct Key {
        std::uint64_t first;
        std::uint64_t last;
        std::size_t size;
        bool operator==(const Key&) const = default;
    };

private:
    struct Slot {
        Key key{};
        std::string_view name;
        PyRef str;
    };

    static Key key_of(std::string_view name) noexcept;

    std::size_t slot_count_;
    // Made at the first lookup: most documents are never read in full.
    std::vector<Slot> slots_;
};

} // namespace brelk
