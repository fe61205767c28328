#include "core/text/line_ends.hpp"

#include <cstring>

namespace brelk {

std::string line_ends_made_lf(std::string_view text) {
    std::string made;
    made.reserve(text.size());
    std::size_t from = 0;
    // CRs are found a block at a time by memchr; what lies between them is
    // copied whole.
    while (from < text.size()) {
        const void* const found = std::memchr(text.data() + from, '\r', text.size() - from);
        if (found == nullptr) break;
        const auto cr = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        made.append(text, from, cr - from);
        made.push_back('\n');
        from = cr + 1;
        // A CR LF is one line end.
        if (from < text.size() && text[from] == '\n') ++from;
    }
    made.append(text, from, text.size() - from);
    return made;
}

} // namespace brelk
