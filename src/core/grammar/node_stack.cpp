#include "core/grammar/node_stack.hpp"

#include "core/platform/large_pages.hpp"

#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace brelk {
namespace {

// glibc maps a large block on its own and unmaps it when it is freed, but
// once it has freed such a block of up to 32 MiB it takes blocks of that size
// from its heap, which keeps freed memory up to twice that: so only a larger
// node array came in fresh pages at every parse. No more than 64 MiB is kept,
// the most glibc keeps. A parse takes the block only when it asks for a
// quarter of it or more, so that a small tree holds no large block.
constexpr std::size_t kept_from = std::size_t{32} << 20;
constexpr std::size_t kept_up_to = std::size_t{64} << 20;

struct KeptBlock {
    std::mutex mutex;
    ParseNode* nodes = nullptr;
    std::size_t capacity = 0;
};

// Never destroyed: a tree may outlive the statics of the module.
KeptBlock& kept_block() {
    static KeptBlock* const kept = new KeptBlock;
    return *kept;
}

} // namespace

NodeStack::NodeStack(std::size_t capacity) : capacity_(capacity) {
    if (!take_kept(nodes_, capacity_)) nodes_ = reallocate(nullptr, capacity);
}

NodeStack::~NodeStack() { keep_or_free(nodes_, capacity_); }

bool NodeStack::take_kept(ParseNode*& nodes, std::size_t& capacity) noexcept {
    // Most parses, which no kept block serves, take no lock.
    if (capacity * sizeof(ParseNode) < kept_from / 4) return false;
    KeptBlock& kept = kept_block();
    const std::lock_guard lock(kept.mutex);
    if (kept.nodes == nullptr || kept.capacity < capacity || kept.capacity / 4 > capacity) return false;
    nodes = kept.nodes;
    capacity = kept.capacity;
    kept.nodes = nullptr;
    kept.capacity = 0;
    return true;
}

void NodeStack::keep_or_free(ParseNode* nodes, std::size_t capacity) noexcept {
    const std::size_t bytes = capacity * sizeof(ParseNode);
    if (nodes != nullptr && bytes > kept_from && bytes <= kept_up_to) {
        KeptBlock& kept = kept_block();
        const std::lock_guard lock(kept.mutex);
        // The larger of the two serves more texts.
        if (kept.capacity < capacity) {
            std::swap(nodes, kept.nodes);
            std::swap(capacity, kept.capacity);
        }
    }
    std::free(nodes);
}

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
