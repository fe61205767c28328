#pragma once

#include "ast/py_ref.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

namespace brelk {

// The str objects for the names of one document (property, struct member
// and vector names), so that the dicts and tuples made from it share one
// object per name: made once, and hashed once by the first dict it keys.
// Direct-mapped: a name that collides only replaces the one before it, so no
// choice of names makes a lookup cost more than making the str anew.
class NameStrings {
public:
    // A new reference to the str holding `name`, which must stay valid as long
    // as this (it points into the document's text).
    PyRef get(std::string_view name);

private:
    static constexpr std::size_t slot_count = 1024;

    struct Slot {
        std::string_view name;
        PyRef str;
    };

    // Made at the first lookup: most documents are never read in full.
    std::unique_ptr<std::array<Slot, slot_count>> slots_;
};

} // namespace brelk
