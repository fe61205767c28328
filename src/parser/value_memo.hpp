#pragma once

#include "parser/failure_log.hpp"
#include "parser/parse_tree.hpp"

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace brelk {

// What `value` did at a position where a parenthesis opens. A bare word
// swallows commas and parentheses, so when a nested array or struct fails,
// every enclosing level falls back to a bare word that ends at the same
// place, and goes on to parse what follows it again. Without this record,
// values nested inside values are parsed a number of times that multiplies
// with every level.
struct MemoizedValue {
    bool matched;
    std::size_t end;         // position just past the value
    std::size_t extra_depth; // deepest nesting any attempt reached, below the starting depth
    FailureLog::Effect effect;
    std::size_t first_node; // the value's nodes, in the memo's own store
    std::size_t node_count;
};

class ValueMemo {
public:
    const MemoizedValue* find(std::size_t position) const {
        const auto found = entries_.find(position);
        return found == entries_.end() ? nullptr : &found->second;
    }

    // Keeps `nodes[first, nodes.size())`, the value's subtree.
    void store(std::size_t position, MemoizedValue value, const std::vector<ParseNode>& nodes, std::size_t first) {
        value.first_node = nodes_.size();
        value.node_count = nodes.size() - first;
        for (std::size_t i = first; i < nodes.size(); ++i) {
            ParseNode node = nodes[i];
            node.next -= static_cast<TextOffset>(first); // relative to the subtree
            nodes_.push_back(node);
        }
        entries_.insert_or_assign(position, std::move(value));
    }

    // Appends the value's subtree to `nodes`.
    void replay_nodes(const MemoizedValue& value, std::vector<ParseNode>& nodes) const {
        const auto base = static_cast<TextOffset>(nodes.size());
        for (std::size_t i = 0; i < value.node_count; ++i) {
            ParseNode node = nodes_[value.first_node + i];
            node.next += base;
            nodes.push_back(node);
        }
    }

private:
    std::unordered_map<std::size_t, MemoizedValue> entries_;
    std::vector<ParseNode> nodes_;
};

} // namespace brelk
