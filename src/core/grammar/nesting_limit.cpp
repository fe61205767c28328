#include "core/grammar/nesting_limit.hpp"

#include "core/platform/stack_limit.hpp"

#include <algorithm>

namespace brelk {
namespace {

// Deeper than any real export, and shallow enough for Python 3.12's C
// recursion limit (1500) when the values are converted.
constexpr std::size_t max_nesting = 1024;

// Left below the deepest level, for what runs there: throwing out of the
// parse (the unwinder took 2.2 KiB), allocating, making an exception, the
// dynamic linker binding a function at its first call, a signal handler.
constexpr std::size_t stack_reserve = 8 * 1024;

// One level of the parse, measured on x86-64 from the deepest nesting that
// threads of 128 KiB and 512 KiB hold: structs (the costliest) took 320 bytes
// a level with GCC 12 at -O3, 176 with clang 16 (208 in a text that fails,
// parsed a second time with the failure log), and 1040 with GCC at -O0;
// arrays and objects took less. A quarter more is left for other compilers.
constexpr StackPerLevel parse_per_level{384, 1280};

// AddressSanitizer makes frames larger: with clang 16 at -O2 a level of the
// parse took up to 703 bytes (in a text that fails) and one of converting
// 448, about three and a half times what they take without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif
constexpr std::size_t sanitizer_growth = 4;

// GCC and clang say when they optimise; MSVC builds without optimisation
// use the debug runtime.
#if defined(__OPTIMIZE__) || (defined(_MSC_VER) && !defined(_DEBUG))
constexpr bool optimised = true;
#else
constexpr bool optimised = false;
#endif

} // namespace

std::size_t levels_that_fit(StackPerLevel per_level) noexcept {
    const std::size_t bytes_per_level =
        (optimised ? per_level.optimised : per_level.unoptimised) * (sanitized ? sanitizer_growth : 1);
    const StackRoom room = stack_room();
    if (!room.known) return max_nesting;
    if (room.bytes <= stack_reserve) return 0;
    return std::min(max_nesting, (room.bytes - stack_reserve) / bytes_per_level);
}

std::size_t nesting_limit() noexcept { return levels_that_fit(parse_per_level); }

} // namespace brelk
