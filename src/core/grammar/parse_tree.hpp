#pragma once

#include "core/grammar/node_stack.hpp"
#include "core/grammar/rule.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace brelk {

// A text makes fewer than two nodes per byte, so the grammar takes texts up
// to half the 32-bit range of offsets and node indexes.
constexpr std::size_t max_text_size = std::numeric_limits<TextOffset>::max() / 2;

struct ParseTree {
    std::string_view text;
    NodeStack nodes; // nodes[0] is the t3d node
    // At least the deepest nesting of arrays and structs inside one
    // property: what building and converting a property recurse through.
    std::size_t value_depth = 0;
    // Whether some attempt matched an int that does not fit 32 bits (it may
    // not be in the tree: the attempt around it may have failed).
    bool int_out_of_range_matched = false;

    // A node lies inside the text, so the view needs no bounds check.
    std::string_view text_of(std::size_t node) const noexcept {
        return {text.data() + nodes[node].start, nodes[node].end - nodes[node].start};
    }

    // Iterates the direct children of a node.
    class Children {
    public:
        Children(const ParseTree& tree, std::size_t parent) noexcept
            : nodes_(tree.nodes), first_(parent + 1), end_(tree.nodes[parent].next) {}

        class iterator {
        public:
            iterator(const NodeStack& nodes, std::size_t at) noexcept : nodes_(&nodes), at_(at) {}
            std::size_t operator*() const noexcept { return at_; }
            iterator& operator++() noexcept {
                at_ = (*nodes_)[at_].next;
                return *this;
            }
            bool operator!=(const iterator& other) const noexcept { return at_ != other.at_; }

        private:
            const NodeStack* nodes_;
            std::size_t at_;
        };

        iterator begin() const noexcept { return {nodes_, first_}; }
        iterator end() const noexcept { return {nodes_, end_}; }

    private:
        const NodeStack& nodes_;
        std::size_t first_;
        std::size_t end_;
    };

    Children children(std::size_t node) const noexcept { return {*this, node}; }

    std::size_t child_count(std::size_t node) const noexcept {
        std::size_t count = 0;
        for ([[maybe_unused]] const std::size_t child : children(node)) ++count;
        return count;
    }
};

} // namespace brelk
