#include "core/grammar/node_stack.hpp"

#include <cstring>

namespace brelk {

// Out of line: the grammar reserves ahead, so growing is rare.
void NodeStack::grow() {
    // Twice as large and at least 16 more: room for any make_room.
    const std::size_t capacity = capacity_ * 2 + 16;
    ParseNode* const nodes = allocator().allocate(capacity);
    if (size_ > 0) std::memcpy(nodes, nodes_, size_ * sizeof(ParseNode));
    release();
    nodes_ = nodes;
    capacity_ = capacity;
}

} // namespace brelk
