#pragma once

#include <string>
#include <string_view>

namespace brelk {

// The text with every CR LF and every lone CR made LF, as Python's text mode
// reads a file. Works on UTF-8 bytes as well as on text: neither CR nor LF
// is ever part of a longer UTF-8 sequence.
std::string line_ends_made_lf(std::string_view text);

} // namespace brelk
