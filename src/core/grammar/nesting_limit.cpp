#include "core/grammar/nesting_limit.hpp"

#include "core/platform/stack_limit.hpp"

#include <algorithm>

namespace brelk {
namespace {

// Deeper than any real export, and shallow enough for Python 3.12's C
// recursion limit (1500) when the values are converted.
constexpr std::size_t max_nesting = 1024;

// Left for the interpreter and our callers below the deepest level.
constexpr std::size_t stack_reserve = 64 * 1024;

// The most stack that one level takes in any of the recursions over it
// (parse, convert), with room to spare. Sanitizers make
// frames several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t stack_per_level = 8 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t stack_per_level = 8 * 1024;
#else
constexpr std::size_t stack_per_level = 1024;
#endif
#else
constexpr std::size_t stack_per_level = 1024;
#endif

} // namespace

std::size_t nesting_limit() noexcept {
    const StackRoom room = stack_room();
    if (!room.known) return max_nesting;
    if (room.bytes <= stack_reserve) return 0;
    return std::min(max_nesting, (room.bytes - stack_reserve) / stack_per_level);
}

} // namespace brelk
