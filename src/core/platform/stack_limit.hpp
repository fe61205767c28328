#pragma once

#include <cstddef>

namespace brelk {

// Bytes of the calling thread's stack that lie below the caller's frame, or
// no value when the platform does not tell.
struct StackRoom {
    bool known;
    std::size_t bytes;
};

StackRoom stack_room() noexcept;

} // namespace brelk
