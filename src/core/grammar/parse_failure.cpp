/*
 * Turns a failed parse into a one-line message and works out the line and column of a byte offset.
 * render_failure picks the render overload for the kind of failure held, and both overloads get
 * their position from line_column. A mismatch also quotes the failing line, which is decoded one
 * character at a time, escaped and encoded as UTF-8 again. Nothing is kept between calls, and the
 * offsets only make sense with the very text that was parsed.
 */
#include "core/grammar/parse_failure.hpp"

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <variant>

namespace brelk {
namespace {

// The lead byte marks the length and each later byte carries six bits. U+240D takes the three-byte
// branch: 0xE0 | 2, 0x80 | 0x10 and 0x80 | 0x0D give E2 90 8D.
void append_utf8(std::string& out, char32_t code_point) {
    const auto byte = [&out](char32_t bits) { out += static_cast<char>(bits); };
    if (code_point < 0x80) {
        byte(code_point);
    } else if (code_point < 0x800) {
        byte(0xC0 | (code_point >> 6));
        byte(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        byte(0xE0 | (code_point >> 12));
        byte(0x80 | ((code_point >> 6) & 0x3F));
        byte(0x80 | (code_point & 0x3F));
    } else {
        byte(0xF0 | (code_point >> 18));
        byte(0x80 | ((code_point >> 12) & 0x3F));
        byte(0x80 | ((code_point >> 6) & 0x3F));
        byte(0x80 | (code_point & 0x3F));
    }
}

// One character of a quoted text in a message; the first rule that fits wins.
void append_escaped(std::string& out, char32_t code_point) {
    switch (code_point) {
    case U'\0':
        out += "\\0";
        return;
    case U'\t':
        out += "\\t";
        return;
    case U'\n':
        out += "\\n";
        return;
    case U'\r':
        out += "\\r";
        return;
    case U'"':
        out += "\\\"";
        return;
    case U'\\':
        out += "\\\\";
        return;
    default:
        break;
    }
    // The quote and the backslash lie in this range too, so the switch has to deal with them
    // first.
    if (code_point >= 0x20 && code_point <= 0x7E) {
        out += static_cast<char>(code_point);
    } else if (is_escaped_in_messages(code_point)) {
        // Eight hex digits hold any 32-bit value, so to_chars cannot run out of room and its error
        // code needs no check.
        char digits[8];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(code_point), 16).ptr;
        out += "\\u{";
        out.append(digits, end);
        out += '}';
    } else {
        append_utf8(out, code_point);
    }
}

// The line that holds `offset`, quoted. Its line breaks are dropped, unless
// the failure sits on one: then they are shown as ␍ and ␊, so the reader
// sees what was found there.
void append_failing_line(std::string& out, std::string_view text, std::size_t offset) {
    // The search stops before `offset`, so a failure on a "\n" belongs to the line which that
    // break ends. In "ab\ncd", offset 2 gives "ab\n" and offset 3 gives "cd".
    const std::size_t previous_break = text.substr(0, offset).rfind('\n');
    const std::size_t start = previous_break == std::string_view::npos ? 0 : previous_break + 1;
    const std::size_t next_break = text.find('\n', offset);
    const std::size_t end = next_break == std::string_view::npos ? text.size() : next_break + 1;
    const std::string_view line = text.substr(start, end - start);
    // A failure at the end of the text has an offset equal to its size, so the size is tested
    // before the character is read.
    const bool show_breaks = offset < text.size() && (text[offset] == '\r' || text[offset] == '\n');

    out += '"';
    for (std::size_t at = 0; at < line.size();) {
        const DecodedChar c = decode_utf8(line, at);
        at += c.length;
        if (c.code_point == U'\r' || c.code_point == U'\n') {
            if (show_breaks) append_escaped(out, c.code_point == U'\r' ? U'\u240D' : U'\u240A');
        } else {
            append_escaped(out, c.code_point);
        }
    }
    out += '"';
}

std::string render(std::string_view text, const Mismatch& mismatch) {
    const LineColumn position = line_column(text, mismatch.offset);
    std::string message = "ParseFailure { variant: Mismatch { positives: [";
    for (std::size_t i = 0; i < mismatch.positives.size(); ++i) {
        if (i > 0) message += ", ";
        message += rule_name(mismatch.positives[i]);
    }
    // No rule of the grammar runs inside a negative predicate, so none is
    // ever reported as unexpected.
    message += "], negatives: [] }, location: At(";
    // This offset counts bytes while the column counts characters, so the two drift apart after
    // any multi-byte character.
    message += std::to_string(mismatch.offset);
    message += "), line_col: At((";
    message += std::to_string(position.line);
    message += ", ";
    message += std::to_string(position.column);
    message += ")), path: None, line: ";
    append_failing_line(message, text, mismatch.offset);
    message += ", continued_line: None, parse_attempts: None }";
    return message;
}

std::string render(std::string_view text, const NestingTooDeep& too_deep) {
    const LineColumn position = line_column(text, too_deep.offset);
    return "Nesting too deep: more than " + std::to_string(too_deep.limit) +
           " levels of objects, arrays and structs, at line " + std::to_string(position.line) + ", column " +
           std::to_string(position.column) + " (offset " + std::to_string(too_deep.offset) + ")";
}

} // namespace

LineColumn line_column(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    LineColumn position{1, 1};
    for (std::size_t at = 0; at < before.size();) {
        const DecodedChar c = decode_utf8(before, at);
        at += c.length;
        if (c.code_point == U'\n') {
            ++position.line;
            position.column = 1;
        } else if (c.code_point == U'\r' && at < before.size() && before[at] == '\n') {
            // "\r\n" is one line break: the "\n" that follows counts it.
        } else {
            ++position.column;
        }
    }
    return position;
}

std::string render_failure(std::string_view text, const ParseFailure& failure) {
    // A new kind in the variant needs its own render overload, or this call does not compile.
    return std::visit([text](const auto& kind) { return render(text, kind); }, failure.kind);
}

} // namespace brelk
