#pragma once

#include "core/grammar/inlining.hpp"
#include "core/grammar/rule.hpp"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace brelk {

// Offsets and node indexes are 32-bit, which keeps a node at 16 bytes.
using TextOffset = std::uint32_t;

// One match of a normal rule. Nodes sit in one array in pre-order: a node's
// children follow it, and `next` is the index just past its last descendant.
// value and object_statement make no node: the node of the alternative that
// matched stands in their place.
struct ParseNode {
    TextOffset start; // byte offsets into the text
    TextOffset end;
    TextOffset next;
    Rule rule;
};
// Growing moves the nodes as bytes.
static_assert(std::is_trivially_copyable_v<ParseNode>);

// The nodes of a parse, added and dropped at the end only. A vector would do,
// but the grammar asks for the count at every rule and drops failed attempts
// constantly: here the count is kept, not worked out from two pointers, and
// dropping is one store.
class NodeStack {
public:
    explicit NodeStack(std::size_t capacity);
    ~NodeStack();

    NodeStack(NodeStack&& other) noexcept : nodes_(other.nodes_), size_(other.size_), capacity_(other.capacity_) {
        other.nodes_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    NodeStack& operator=(NodeStack&&) = delete;
    NodeStack(const NodeStack&) = delete;
    NodeStack& operator=(const NodeStack&) = delete;

    std::size_t size() const noexcept { return size_; }
    ParseNode& operator[](std::size_t index) noexcept { return nodes_[index]; }
    const ParseNode& operator[](std::size_t index) const noexcept { return nodes_[index]; }

    BRELK_ALWAYS_INLINE void push(const ParseNode& node) {
        if (size_ == capacity_) grow();
        nodes_[size_++] = node;
    }

    // Makes room for `count` more nodes (16 at most, which one growth
    // gives), which push_in_room then adds without a check each.
    void make_room(std::size_t count) {
        if (capacity_ - size_ < count) grow();
    }
    void push_in_room(const ParseNode& node) noexcept { nodes_[size_++] = node; }
    // Or the room is filled in place, from room() on, and the nodes written
    // up to `end` are then taken as added.
    ParseNode* room() noexcept { return nodes_ + size_; }
    void take_room_to(const ParseNode* end) noexcept { size_ = static_cast<std::size_t>(end - nodes_); }

    // Drops the nodes from index `count` on.
    void truncate(std::size_t count) noexcept { size_ = count; }

private:
    // The nodes sit in a block of the C heap, advised to large pages, so that
    // growing is a realloc, which can extend a large block in place or move
    // its pages (glibc remaps a block it mapped on its own) instead of
    // copying every node: for a text that outgrows the reserve (one of many
    // short structs), that copy cost up to a sixth of the parse.
    static ParseNode* reallocate(ParseNode* nodes, std::size_t capacity);

    // The block of a tree freed, when the C heap would give it back to the
    // OS, is kept for the next large parse, which then writes to pages
    // already mapped: the OS zeroing fresh pages took a fifth of read_t3d of
    // a 7 MB text, whose nodes fill 29 MB.
    static bool take_kept(ParseNode*& nodes, std::size_t& capacity) noexcept;
    static void keep_or_free(ParseNode* nodes, std::size_t capacity) noexcept;

    void grow();

    ParseNode* nodes_;
    std::size_t size_ = 0;
    std::size_t capacity_;
};

} // namespace brelk
