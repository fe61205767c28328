#pragma once

#include <cstddef>

namespace brelk {

// Asks the OS to back a large buffer with large pages where it can. Freshly
// mapped memory faults in a page at a time on first touch; for the parse tree
// of a multi-megabyte text those faults cost about a quarter of the parse.
// Only a hint: nothing changes where the OS has no such request. The advice
// covers every page the buffer touches, so that a block malloc mapped on its
// own (its header shares the first page) stays one mapping, which realloc
// can move without copying; on the pages of neighbouring memory it does no
// harm.
void advise_large_pages(void* data, std::size_t bytes) noexcept;

} // namespace brelk
