/*
 * Fills a buffer with random bytes from the source chosen at compile time: BCryptGenRandom,
 * arc4random_buf or getrandom.
 */
#include "core/platform/os_random.hpp"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>
#pragma comment(lib, "bcrypt")
#elif defined(__APPLE__)
#include <stdlib.h>
#else
#include <cerrno>
#include <sys/random.h>
#endif

namespace brelk {

bool fill_os_random(void* buffer, std::size_t size) noexcept {
#if defined(_WIN32)
    // The flag requires the null algorithm handle.
    return BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(size),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
#elif defined(__APPLE__)
    arc4random_buf(buffer, size);
    return true;
#else
    auto* out = static_cast<unsigned char*>(buffer);
    // getrandom may deliver fewer bytes than asked, so each pass requests only the rest.
    while (size > 0) {
        const ssize_t got = getrandom(out, size, 0);
        if (got < 0) {
            // A signal came before any byte was written, so ask again.
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
#endif
}

} // namespace brelk
