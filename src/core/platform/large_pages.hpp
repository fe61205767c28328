#pragma once

#include <cstddef>
#include <memory>

namespace brelk {

// Asks the OS to back a large buffer with large pages where it can. Freshly
// mapped memory faults in a page at a time on first touch; for the parse tree
// of a multi-megabyte text those faults cost about a quarter of the parse.
// Only a hint: nothing changes where the OS has no such request.
void advise_large_pages(void* data, std::size_t bytes) noexcept;

// The standard allocator, advising large pages for every block it hands out,
// so that the node stack keeps the advice when it grows.
template <class T>
struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() noexcept = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        T* block = std::allocator<T>().allocate(count);
        advise_large_pages(block, count * sizeof(T));
        return block;
    }
    void deallocate(T* block, std::size_t count) noexcept { std::allocator<T>().deallocate(block, count); }

    template <class U>
    bool operator==(const LargePageAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace brelk
