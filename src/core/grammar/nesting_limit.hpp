#pragma once

#include <cstddef>

namespace brelk {

// How deep objects, arrays and structs may nest in a text parsed on the
// calling thread. Parsing and converting recurse once per level, so the limit
// is the smaller of a fixed ceiling and what the thread's remaining stack can
// hold.
std::size_t nesting_limit() noexcept;

} // namespace brelk
