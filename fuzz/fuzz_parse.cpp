// Fuzzes the core: parses and builds a text and, when the parse fails,
// renders the message. Besides not crashing, every input must satisfy:
// - a failure renders as one line of valid UTF-8 that names the failure's
//   offset, which lies inside the text, and (for UTF-8 input) the line and
//   column of that offset;
// - parsing is repeatable: a second parse gives the same outcome;
// - the fast pass and the tracking pass agree: the tracking pass alone
//   matches exactly the texts the fast pass matches, with the same tree;
// - a tree whose parse noted no int out of range holds none (the note may
//   differ between the passes, as it is taken in attempts that fail too);
// - the record of failed array and struct attempts changes nothing: without
//   it the parse gives the same tree or failure (checked on texts with few
//   parentheses, since without it the time grows exponentially with them);
// - every object reads, its property index finds every name it holds, and its
//   values nest no deeper than the parse recorded for the whole text;
// - nothing throws except the one failure of well-formed text, an integer
//   out of the 32-bit range.
#include "core/grammar/grammar.hpp"
#include "core/grammar/parse_failure.hpp"
#include "core/internal_failure.hpp"
#include "core/text/number_conversion.hpp"
#include "core/tree/tree_reading.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using brelk::NestingTooDeep;
using brelk::ParseFailure;

[[noreturn]] void fail(const char* property, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz_parse: %s%s%.*s\n", property, detail.empty() ? "" : ": ",
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

void require(bool holds, const char* property, std::string_view detail = {}) {
    if (!holds) fail(property, detail);
}

bool is_continuation(char byte) noexcept { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Strict UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        char32_t code_point = lead;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code_point = lead & 0x07u;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code_point = lead & 0x0Fu;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code_point = lead & 0x1Fu;
        } else if (lead >= 0x80) {
            return false;
        }
        if (text.size() - at < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if (!is_continuation(text[at + i])) return false;
            code_point = (code_point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
        }
        if (length == 3 && (code_point < 0x800 || (code_point >= 0xD800 && code_point <= 0xDFFF))) return false;
        if (length == 4 && (code_point < 0x10000 || code_point > 0x10FFFF)) return false;
        at += length;
    }
    return true;
}

// The numbers, separated by ", ", that follow the first `label` in
// `message`. Labels come before the quoted text, so the text cannot fake one.
std::vector<std::size_t> numbers_after(std::string_view message, std::string_view label) {
    const auto is_digit = [&](std::size_t at) {
        return at < message.size() && message[at] >= '0' && message[at] <= '9';
    };
    const std::size_t label_at = message.find(label);
    require(label_at != std::string_view::npos, "the message names a position", message);
    std::vector<std::size_t> numbers;
    for (std::size_t at = label_at + label.size();; at += 2) {
        require(is_digit(at), "the message names a position", message);
        std::size_t value = 0;
        for (; is_digit(at); ++at) value = value * 10 + static_cast<std::size_t>(message[at] - '0');
        numbers.push_back(value);
        if (message.substr(at, 2) != ", " || !is_digit(at + 2)) return numbers;
    }
}

struct Position {
    std::size_t offset;
    std::size_t line;
    std::size_t column;
};

// Where the message says the failure is.
Position stated_position(std::string_view message, const ParseFailure& failure) {
    if (std::holds_alternative<NestingTooDeep>(failure.kind)) {
        return {numbers_after(message, "(offset ").at(0), numbers_after(message, " at line ").at(0),
                numbers_after(message, ", column ").at(0)};
    }
    const std::vector<std::size_t> line_column = numbers_after(message, "line_col: At((");
    require(line_column.size() == 2, "the message names a line and a column", message);
    return {numbers_after(message, "location: At(").at(0), line_column[0], line_column[1]};
}

std::size_t failure_offset(const ParseFailure& failure) {
    return std::visit([](const auto& kind) { return kind.offset; }, failure.kind);
}

// Line and column of a character boundary in valid UTF-8, counted plainly:
// lines end at "\n" (so "\r\n" ends one too), columns count characters.
Position expected_position(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == '\n') ++line, line_start = i + 1;
    }
    std::size_t column = 1;
    for (std::size_t i = line_start; i < before.size(); ++i) column += is_continuation(before[i]) ? 0 : 1;
    return {offset, line, column};
}

void check_failure(std::string_view text, const ParseFailure& failure) {
    const std::string message = brelk::render_failure(text, failure);
    require(message.find_first_of("\r\n") == std::string::npos, "the message is one line", message);
    require(is_valid_utf8(message), "the message is valid UTF-8", message);

    const std::size_t offset = failure_offset(failure);
    require(offset <= text.size(), "the failure lies inside the text", message);
    const Position stated = stated_position(message, failure);
    require(stated.offset == offset, "the message names the failure's offset", message);
    if (is_valid_utf8(text)) {
        require(offset == text.size() || !is_continuation(text[offset]), "the failure lies on a character boundary",
                message);
        const Position expected = expected_position(text, offset);
        require(stated.line == expected.line && stated.column == expected.column,
                "the message names the offset's line and column", message);
    }
}

// Reads every value under a node the way conversion does; none may throw.
void read_values(const brelk::ParseTree& tree, std::size_t node) {
    for (std::size_t at = node; at < tree.nodes[node].next; ++at) {
        switch (tree.nodes[at].rule) {
        case brelk::Rule::float_:
            (void)brelk::float_value(tree, at);
            at = tree.nodes[at].next - 1; // its exponent is read with it
            break;
        case brelk::Rule::int_:
            (void)brelk::int_value(tree, at);
            break;
        case brelk::Rule::property_assignment:
            (void)brelk::property_assignment(tree, at);
            break;
        case brelk::Rule::reference_path:
            (void)brelk::bare_word_boolean(tree.text_of(at));
            break;
        default:
            break;
        }
    }
}

// Reads every object of the tree: each name of its property index leads back
// to its own entry, and every value reads.
void check_objects(const brelk::ParseTree& tree) {
    std::vector<std::size_t> pending = brelk::object_nodes(tree, 0);
    require(!pending.empty(), "a text that parses holds an object");
    while (!pending.empty()) {
        const std::size_t object = pending.back();
        pending.pop_back();
        const brelk::PropertyIndex index = brelk::property_index(tree, object);
        for (const auto& entry : index) {
            require(index.find(entry.name) == &entry.value, "a name finds its own entry", entry.name);
        }
        (void)brelk::object_type(tree, object);
        require(brelk::value_depth(tree, object) <= tree.value_depth,
                "an object's values nest no deeper than the text's");
        brelk::for_each_statement(tree, object, [&](std::size_t statement) {
            if (tree.nodes[statement].rule != brelk::Rule::object) read_values(tree, statement);
        });
        for (const std::size_t child : brelk::object_nodes(tree, object)) pending.push_back(child);
    }
}

// The outcome of a parse, in a form two parses can be compared by: every
// field of the tree and of every node, or the failure's message.
std::string outcome(std::string_view text, const brelk::ParseResult& result) {
    if (const auto* failure = std::get_if<ParseFailure>(&result)) return brelk::render_failure(text, *failure);
    const auto& tree = std::get<brelk::ParseTree>(result);
    std::string described = "value depth " + std::to_string(tree.value_depth) + ';';
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        const brelk::ParseNode& node = tree.nodes[i];
        described += ' ' + std::to_string(static_cast<int>(node.rule)) + ':' + std::to_string(node.start) + '-' +
                     std::to_string(node.end) + '>' + std::to_string(node.next);
    }
    return described;
}

// Beyond this many parentheses, a parse without the failure memo may take
// too long for the fuzzer: each level of failing structs and arrays makes
// the levels inside it run again (measured: 32 take 40 ms, 40 take 220 ms).
constexpr std::ptrdiff_t most_parentheses_without_memo = 16;

// The note of an int out of range is what makes parse_t3d look for one in
// the tree: a tree without the note must hold none. An exponent is read with
// its float, as parse_t3d reads it.
void check_int_note(const brelk::ParseResult& result) {
    const auto* tree = std::get_if<brelk::ParseTree>(&result);
    if (tree == nullptr || tree->int_out_of_range_matched) return;
    for (std::size_t node = 0; node < tree->nodes.size();) {
        const brelk::ParseNode& at = tree->nodes[node];
        if (at.rule == brelk::Rule::float_) {
            node = at.next;
            continue;
        }
        if (at.rule == brelk::Rule::int_) {
            require(brelk::convert_int(tree->text_of(node)).range == brelk::IntRange::in_range,
                    "a tree whose parse noted no int out of range holds none", tree->text_of(node));
        }
        ++node;
    }
}

void check_passes_agree(std::string_view text) {
    const brelk::ParseResult fast = brelk::parse(text);
    const std::string expected = outcome(text, fast);
    check_int_note(fast);
    const brelk::ParseResult tracking = brelk::parse_in_tracking_pass(text);
    require(outcome(text, tracking) == expected, "the tracking pass agrees with the fast pass", expected);
    check_int_note(tracking);
    if (std::count(text.begin(), text.end(), '(') <= most_parentheses_without_memo) {
        const brelk::ParseResult without_memo = brelk::parse_without_failure_memo(text);
        require(outcome(text, without_memo) == expected, "a parse without the failure memo agrees with one with it",
                expected);
        check_int_note(without_memo);
    }
}

void check(std::string_view text) {
    const brelk::ParseResult result = brelk::parse_t3d(text);
    if (const auto* failure = std::get_if<ParseFailure>(&result)) {
        check_failure(text, *failure);
    } else {
        check_objects(std::get<brelk::ParseTree>(result));
    }
    require(outcome(text, brelk::parse_t3d(text)) == outcome(text, result), "a second parse gives the same outcome");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        check_passes_agree(text);
        check(text);
    } catch (const brelk::InternalFailure& failure) {
        const std::string_view what = failure.what();
        require(what.find("cannot be converted to a 32-bit integer") != std::string_view::npos,
                "only an integer out of range fails well-formed text", what);
    } catch (const std::exception& error) {
        fail("an exception escaped", error.what());
    } catch (...) {
        fail("an exception escaped", "not a std::exception");
    }
    return 0;
}
