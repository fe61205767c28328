#include "core/grammar/node_stack.hpp"

#include "core/platform/large_pages.hpp"

#include <cstdlib>
#include <new>

namespace brelk {

ParseNode* NodeStack::reallocate(ParseNode* nodes, std::size_t capacity) {
    const std::size_t bytes = capacity * sizeof(ParseNode);
    void* const block = std::realloc(nodes, bytes);
    // A failed realloc leaves the block as it was, for the destructor.
    if (block == nullptr) throw std::bad_alloc();
    advise_large_pages(block, bytes);
    return static_cast<ParseNode*>(block);
}

// Out of line: the grammar reserves ahead, so growing is rare.
void NodeStack::grow() {
    // Twice as large and at least 16 more: room for any make_room.
    const std::size_t capacity = capacity_ * 2 + 16;
    nodes_ = reallocate(nodes_, capacity);
    capacity_ = capacity;
}

} // namespace brelk
