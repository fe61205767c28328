#pragma once

#include "binding/py_ref.hpp"
#include "core/text/unaligned_load.hpp"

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

    // A new reference to the object made from `text`. Inline for the common
    // case, a short text found in the table: most lookups are.
    PyRef get(std::string_view text) {
        if (const Slot* const found = find(text)) return PyRef::borrow(found->object.get());
        return look_up(text);
    }

    // The object made from `text`, lent from the table where it holds it,
    // until the next lookup, which could put it out.
    Lent lend(std::string_view text) {
        if (const Slot* const found = find(text)) return Lent::borrowed(found->object.get());
        return look_up(text);
    }

    // Calls use(object) with the object made from `text`, borrowed for the
    // call: where the table holds it, its own reference serves, which spares
    // taking and dropping one (two function calls under the stable ABI)
    // around a use that takes its own, such as a dict key or a tuple item.
    // `use` must not look up this table, which could put the object out.
    template <class Use>
    decltype(auto) with(std::string_view text, Use&& use) {
        if (const Slot* const found = find(text)) return use(found->object.get());
        const PyRef made = look_up(text);
        return use(made.get());
    }

    // The words that stand for a text in a slot: with the size, the whole of
    // a text up to 16 bytes.
    struct Key {
        std::uint64_t first;
        std::uint64_t last;
        std::size_t size;
        bool operator==(const Key&) const = default;
    };

private:
    // A size that no text has marks a free slot, so that a lookup compares
    // keys only.
    static constexpr std::size_t free_size = ~std::size_t{0};

    // A pair of slots fills a 64-byte cache line.
    struct alignas(32) Slot {
        Key key{0, 0, free_size};
        PyRef object;
    };

    // Up to 16 bytes the key is the whole text.
    static constexpr std::size_t key_holds_whole = 16;

    static constexpr std::uint64_t golden = 0x9E3779B97F4A7C15u;

    // Names and numbers are short: a text of 4 to 16 bytes is read as two
    // overlapping words, which hold all of it; a longer one is folded eight
    // bytes at a time.
    static Key key_of(std::string_view text) noexcept {
        const char* const bytes = text.data();
        const std::size_t size = text.size();
        Key key{0, 0, size};
        if (size > key_holds_whole) {
            for (std::size_t at = 0; at + 8 < size; at += 8) {
                key.first = (key.first ^ load_unaligned<std::uint64_t>(bytes + at)) * golden;
            }
            key.last = load_unaligned<std::uint64_t>(bytes + size - 8);
        } else if (size >= 8) {
            key.first = load_unaligned<std::uint64_t>(bytes);
            key.last = load_unaligned<std::uint64_t>(bytes + size - 8);
        } else if (size >= 4) {
            key.first = load_unaligned<std::uint32_t>(bytes);
            key.last = load_unaligned<std::uint32_t>(bytes + size - 4);
        } else if (size > 0) {
            key.first = static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[0]) |
                                                   static_cast<unsigned char>(bytes[size / 2]) << 8 |
                                                   static_cast<unsigned char>(bytes[size - 1]) << 16);
        }
        return key;
    }

    // Real exports use a few hundred distinct names, and a few hundred number
    // texts make most of their numbers. With 512 slots of 32 bytes both tables
    // fit a first-level cache; twice as many find a few more numbers, but the
    // misses in the larger tables cost more than that saves.
    static constexpr unsigned slot_bits = 9;
    static constexpr std::size_t slot_count = std::size_t{1} << slot_bits;

    // The first of the two slots of a key: the top bits of a product, which
    // depend on every bit of the word; the low bits would see only its low
    // bits, and names such as "TextureU" and "TextureV" differ in the last
    // byte. A poor spread costs only misses.
    Slot* pair_of(const Key& key) const noexcept {
        const std::uint64_t word = (key.first * golden) ^ key.last ^ key.size;
        return &slots_[static_cast<std::size_t>((word * 0xC2B2AE3D27D4EB4Fu) >> (64 - (slot_bits - 1))) * 2];
    }

    // The slot of a short text in the table, or null. A slot, not its
    // object: the caller's test of a slot chosen by the compares below is
    // known to pass, where one of the object would be made again. The last
    // lookup of a stretch is left to look_up(), which starts the next.
    const Slot* find(std::string_view text) noexcept {
        if (text.size() > key_holds_whole || looking_left_ <= 1) return nullptr;
        const Key key = key_of(text);
        const Slot* const pair = pair_of(key);
        const Slot* const found = pair[0].key == key ? pair : pair[1].key == key ? pair + 1 : nullptr;
        if (found == nullptr) return nullptr;
        --looking_left_;
        return found;
    }

    PyRef look_up(std::string_view text);
    void start_stretch(bool was_looking) noexcept;

    Make make_;
    MadeFrom made_from_;
    // Lookups left in a stretch that looks in the table (0 in one that
    // leaves it alone), and in one that leaves it alone. The first lookup
    // starts a stretch.
    std::uint32_t looking_left_ = 0;
    std::uint32_t idle_left_ = 1;
    // Texts not found in the stretch so far: counting these, not the hits,
    // spares the common case a count.
    std::uint32_t misses_ = 0;
    // Made at the first lookup, before any stretch looks in it.
    std::unique_ptr<Slot[]> slots_;
};

} // namespace brelk
