#pragma once

#include <cstring>

namespace brelk {

// The word at `at`, wherever it lies: texts are compared and hashed a word at
// a time, at any offset. memcpy is what the standard allows for that, and
// compilers make it one load.
template <class Word>
Word load_unaligned(const char* at) noexcept {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

} // namespace brelk
