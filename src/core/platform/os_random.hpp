#pragma once

#include <cstddef>

namespace brelk {

// Fills the buffer from the operating system's random source. Returns false
// when the source cannot be read.
bool fill_os_random(void* buffer, std::size_t size) noexcept;

} // namespace brelk
