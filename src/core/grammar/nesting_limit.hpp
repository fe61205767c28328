#pragma once

#include <cstddef>

namespace brelk {

// The most stack that one level of a recursion takes, in an optimised build
// and in one without optimisation, whose frames are several times larger.
// Sanitized builds count more, the same for every recursion.
struct StackPerLevel {
    std::size_t optimised;
    std::size_t unoptimised;
};

// How many levels of a recursion fit in what remains of the calling thread's
// stack below the caller, up to a fixed ceiling, leaving room below the
// deepest level for what runs there.
std::size_t levels_that_fit(StackPerLevel per_level) noexcept;

// How deep objects, arrays and structs may nest in a text parsed on the
// calling thread: the levels of the parse that fit.
std::size_t nesting_limit() noexcept;

} // namespace brelk
