#pragma once

#include "binding/py_ref.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace brelk {

// Immutable Python objects made from texts, one object per distinct text,
// kept from one read to the next: the str of each name, so that dicts and
// tuples share one key per name, made once and hashed once; the float of
// each number text, since exports repeat a few coordinates thousands of
// times. Two slots to a text: a text that meets two others there only puts
// out the older, so no choice of texts makes a lookup cost more than making
// the object anew, and the table holds few objects. Where lookups mostly
// miss, the table is left alone for a while.
class TextObjects {
public:
    // Makes the object for a text.
    using Make = PyRef (*)(std::string_view text);
    // Whether an object made earlier was made from a text longer than a key
    // holds (whose key it shares). A table that cannot tell takes no such
    // texts: they could never be found, and would put out texts that can.
    using MadeFrom = bool (*)(PyObject* object, std::string_view text);

    // `made_from` may be null.
    TextObjects(Make make, MadeFrom made_from) noexcept : make_(make), made_from_(made_from) {}

    // A new reference to the object made from `text`.
    PyRef get(std::string_view text);

    // The words that stand for a text in a slot: with the size, the whole of
    // a text up to 16 bytes.
    struct Key {
        std::uint64_t first;
        std::uint64_t last;
        std::size_t size;
        bool operator==(const Key&) const = default;
    };

private:
    // A pair of slots fills a 64-byte cache line.
    struct alignas(32) Slot {
        Key key{};
        PyRef object;
    };

    void start_stretch() noexcept;

    Make make_;
    MadeFrom made_from_;
    std::uint32_t lookups_left_ = 1; // the first lookup starts a stretch
    std::uint32_t hits_ = 0;         // in the stretch so far
    bool looking_ = false;
    // Made at the first lookup.
    std::unique_ptr<Slot[]> slots_;
};

} // namespace brelk
