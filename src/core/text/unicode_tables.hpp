#pragma once

namespace brelk {

struct CodePointRange {
    char32_t first;
    char32_t last; // inclusive
};

// The generated tables: White_Space, and what failure messages escape.
#include "core/text/unicode_tables.inc"

} // namespace brelk
