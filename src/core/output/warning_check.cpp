#include "core/output/warning_check.hpp"

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace brelk {
namespace {

bool unbalanced(std::string_view word) noexcept {
    std::ptrdiff_t depth = 0;
    for (const char c : word) {
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth < 0) {
            return true;
        }
    }
    return depth != 0;
}

bool is_word_character(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The length of the blank at `at`, or 0 if none stands there.
std::size_t blank_at(std::string_view text, std::size_t at) noexcept {
    const DecodedChar decoded = decode_utf8(text, at);
    return is_white_space(decoded.code_point) ? decoded.length : 0;
}

// Whether the character that ends just before `at` is a blank.
bool blank_before(std::string_view text, std::size_t at) noexcept {
    std::size_t start = at - 1;
    while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return blank_at(text, start) == at - start;
}

// The words of "End", a blank or the start of the text before it, blanks,
// then letters, digits and underscores up to a blank or the end of the
// text, in text order and without overlapping: a superset of the Ends that
// close objects, wherever they stand.
class EndWords {
public:
    explicit EndWords(std::string_view text) noexcept : text_(text) {}

    // The next word, or nothing (a null data pointer) past the last.
    std::string_view next() noexcept {
        for (std::size_t at = text_.find("End", from_); at != std::string_view::npos; at = text_.find("End", at + 1)) {
            if (at > 0 && !blank_before(text_, at)) continue;
            std::size_t word = at + 3;
            const std::size_t blanks_from = word;
            while (word < text_.size()) {
                const std::size_t blank = blank_at(text_, word);
                if (blank == 0) break;
                word += blank;
            }
            if (word == blanks_from) continue;
            std::size_t end = word;
            while (end < text_.size() && is_word_character(text_[end])) ++end;
            if (end == word || (end < text_.size() && blank_at(text_, end) == 0)) continue;
            from_ = end;
            return text_.substr(word, end - word);
        }
        from_ = text_.size();
        return {};
    }

private:
    std::string_view text_;
    std::size_t from_ = 0;
};

} // namespace

bool might_warn(const ParseTree& tree) {
    EndWords ends(tree.text);
    // The objects open at the node being read, each closed by the next
    // End word in turn.
    std::vector<std::size_t> open;
    const auto closes = [&](std::size_t object) {
        const std::string_view word = ends.next();
        return word.data() != nullptr && word == tree.text_of(object + 1);
    };
    for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
        while (!open.empty() && tree.nodes[open.back()].next <= node) {
            if (!closes(open.back())) return true;
            open.pop_back();
        }
        const Rule rule = tree.nodes[node].rule;
        if (rule == Rule::object) {
            open.push_back(node);
        } else if ((rule == Rule::string || rule == Rule::reference_path) && unbalanced(tree.text_of(node))) {
            return true;
        } else if (rule == Rule::reference_path && tree.text_of(node).starts_with('=')) {
            // A bare word that starts with "=", an "=" typed twice.
            return true;
        }
    }
    while (!open.empty()) {
        if (!closes(open.back())) return true;
        open.pop_back();
    }
    return ends.next().data() != nullptr;
}

} // namespace brelk
