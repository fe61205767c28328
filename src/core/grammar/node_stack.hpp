#pragma once

#include "core/grammar/inlining.hpp"
#include "core/grammar/rule.hpp"
#include "core/platform/large_pages.hpp"

#include <cstddef>
#include <cstdint>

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

// The nodes of a parse, added and dropped at the end only. A vector would do,
// but the grammar asks for the count at every rule and drops failed attempts
// constantly: here the count is kept, not worked out from two pointers, and
// dropping is one store.
class NodeStack {
public:
    explicit NodeStack(std::size_t capacity) : nodes_(allocator().allocate(capacity)), capacity_(capacity) {}
    ~NodeStack() { release(); }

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

    // Drops the nodes from index `count` on.
    void truncate(std::size_t count) noexcept { size_ = count; }

private:
    static LargePageAllocator<ParseNode> allocator() noexcept { return {}; }

    void grow();

    void release() noexcept {
        if (nodes_ != nullptr) allocator().deallocate(nodes_, capacity_);
    }

    ParseNode* nodes_;
    std::size_t size_ = 0;
    std::size_t capacity_;
};

} // namespace brelk
