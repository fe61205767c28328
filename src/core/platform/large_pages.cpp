#include "core/platform/large_pages.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace brelk {

void advise_large_pages(void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Below a couple of large pages the advice cannot pay for itself.
    constexpr std::size_t worthwhile = std::size_t{4} << 20;
    if (bytes < worthwhile) return;
    // madvise takes whole pages: every one the buffer touches.
    const long page_size = sysconf(_SC_PAGESIZE);
    if (page_size <= 0) return;
    const auto page = static_cast<std::uintptr_t>(page_size);
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = start & ~(page - 1);
    const std::uintptr_t last = (start + bytes + page - 1) & ~(page - 1);
    // A refusal (no transparent huge pages, say) leaves ordinary pages.
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    // macOS and the BSDs offer no such advice for ordinary allocations, and
    // Windows grants large pages only to privileged processes.
    (void)data;
    (void)bytes;
#endif
}

} // namespace brelk
