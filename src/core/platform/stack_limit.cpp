#include "core/platform/stack_limit.hpp"

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <pthread.h>
#elif defined(__linux__) || defined(__FreeBSD__)
#include <pthread.h>
#if defined(__FreeBSD__)
#include <pthread_np.h>
#endif
#endif

namespace brelk {
namespace {

// The address of a local of this frame: close enough to the caller's.
std::uintptr_t current_frame() noexcept {
#if defined(__GNUC__) || defined(__clang__)
    // The real frame even under AddressSanitizer, which may move locals to
    // the heap to catch their use after return.
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#else
    volatile char marker = 0;
    return reinterpret_cast<std::uintptr_t>(&marker);
#endif
}

// The lowest usable address of the calling thread's stack (stacks grow down
// on every platform we build for), or 0 when unknown.
std::uintptr_t stack_low_end() noexcept {
#if defined(_WIN32)
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    return static_cast<std::uintptr_t>(low);
#elif defined(__APPLE__)
    pthread_t self = pthread_self();
    const auto top = reinterpret_cast<std::uintptr_t>(pthread_get_stackaddr_np(self));
    return top - pthread_get_stacksize_np(self);
#elif defined(__linux__) || defined(__FreeBSD__)
    pthread_attr_t attr;
#if defined(__FreeBSD__)
    pthread_attr_init(&attr);
    if (pthread_attr_get_np(pthread_self(), &attr) != 0) {
#else
    if (pthread_getattr_np(pthread_self(), &attr) != 0) {
#endif
        return 0;
    }
    void* low = nullptr;
    std::size_t size = 0;
    const int failed = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    return failed ? 0 : reinterpret_cast<std::uintptr_t>(low);
#else
    return 0;
#endif
}

} // namespace

StackRoom stack_room() noexcept {
    // A thread's stack never moves, and asking can be slow (glibc reads
    // /proc/self/maps for the main thread), so each thread asks once.
    thread_local const std::uintptr_t low = stack_low_end();
    const std::uintptr_t here = current_frame();
    if (low == 0 || here <= low) return {false, 0};
    return {true, static_cast<std::size_t>(here - low)};
}

} // namespace brelk
