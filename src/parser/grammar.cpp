#include "parser/grammar.hpp"

#include "parser/failure_log.hpp"
#include "parser/nesting_limit.hpp"
#include "parser/unicode.hpp"
#include "parser/utf8.hpp"

#include <cstring>
#include <utility>

namespace brelk {
namespace {

// A parsing expression grammar by recursive descent: one member function per
// rule, named after it, with the rule as its comment. Every rule either
// succeeds, having advanced the position and added its nodes, or fails and
// leaves both as they were.
class Grammar {
public:
    Grammar(std::string_view text, std::size_t nesting_limit) : text_(text), nesting_limit_(nesting_limit) {}

    std::variant<ParseTree, ParseFailure> run() {
        try {
            if (t3d()) return ParseTree{text_, std::move(nodes_)};
            return ParseFailure{failures_.mismatch()};
        } catch (const TooDeep& too_deep) {
            return ParseFailure{NestingTooDeep{too_deep.offset, nesting_limit_}};
        }
    }

private:
    // Thrown where a level past the nesting limit opens; it ends the parse.
    struct TooDeep {
        std::size_t offset;
    };

    // The state a normal rule starts from, to finish() it with.
    struct Attempt {
        std::size_t start;
        std::size_t node;
        std::size_t expected_on_entry;
        Rule rule;
    };

    struct Mark {
        std::size_t position;
        std::size_t node_count;
    };

    // Counts one level of objects, arrays and structs for as long as it lives.
    class Nesting {
    public:
        Nesting(Grammar& grammar, std::size_t opened_at) : grammar_(grammar) {
            if (++grammar_.depth_ > grammar_.nesting_limit_) throw TooDeep{opened_at};
        }
        ~Nesting() { --grammar_.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Grammar& grammar_;
    };

    // --- Normal rules: node and failure bookkeeping -----------------------

    Attempt begin(Rule rule) {
        nodes_.push_back(ParseNode{pos_, pos_, 0, rule});
        return Attempt{pos_, nodes_.size() - 1, failures_.enter(pos_), rule};
    }

    bool finish(const Attempt& attempt, bool matched) {
        if (matched) {
            ParseNode& node = nodes_[attempt.node];
            node.end = pos_;
            node.next = nodes_.size();
            return true;
        }
        pos_ = attempt.start;
        nodes_.resize(attempt.node);
        failures_.fail(attempt.rule, attempt.start, attempt.expected_on_entry);
        return false;
    }

    // --- Sequences, options and repetitions --------------------------------

    Mark mark() const noexcept { return Mark{pos_, nodes_.size()}; }

    void reset(Mark mark) noexcept {
        pos_ = mark.position;
        nodes_.resize(mark.node_count);
    }

    // Matches all of `elements` or nothing.
    template <class Elements>
    bool sequence(Elements&& elements) {
        const Mark start = mark();
        if (elements()) return true;
        reset(start);
        return false;
    }

    template <class Elements>
    bool optional(Elements&& elements) {
        sequence(elements);
        return true;
    }

    template <class Elements>
    bool zero_or_more(Elements&& elements) {
        while (sequence(elements)) {
        }
        return true;
    }

    // --- Characters and built-in matchers ----------------------------------

    bool at_end() const noexcept { return pos_ >= text_.size(); }
    unsigned char peek() const noexcept { return static_cast<unsigned char>(text_[pos_]); }

    bool character(char wanted) noexcept {
        if (at_end() || text_[pos_] != wanted) return false;
        ++pos_;
        return true;
    }

    bool literal(std::string_view wanted) noexcept {
        if (text_.compare(pos_, wanted.size(), wanted) != 0) return false;
        pos_ += wanted.size();
        return true;
    }

    bool digit() noexcept {
        if (at_end() || peek() < '0' || peek() > '9') return false;
        ++pos_;
        return true;
    }

    bool digits() noexcept {
        if (!digit()) return false;
        while (digit()) {
        }
        return true;
    }

    bool sign() noexcept { return character('+') || character('-'); }

    // UNICODE_WHITE_SPACE
    bool unicode_white_space() noexcept {
        if (at_end()) return false;
        const unsigned char byte = peek();
        if (byte < 0x80) {
            if (byte != ' ' && (byte < '\t' || byte > '\r')) return false;
            ++pos_;
            return true;
        }
        const DecodedChar next = decode_utf8(text_, pos_);
        if (!is_white_space(next.code_point)) return false;
        pos_ += next.length;
        return true;
    }

    // UNICODE_WHITE_SPACE*
    bool white_space_any() noexcept {
        while (unicode_white_space()) {
        }
        return true;
    }

    // UNICODE_WHITE_SPACE+
    bool white_space_some() noexcept { return unicode_white_space() && white_space_any(); }

    // LINE_END = "\n" / "\r\n" / "\r"
    bool line_end() noexcept { return character('\n') || literal("\r\n") || character('\r'); }

    // --- Silent rules ------------------------------------------------------

    // BEGIN = "Begin"
    bool BEGIN() noexcept { return literal("Begin"); }

    // END = "End"
    bool END() noexcept { return literal("End"); }

    // WS = " " / "\t" / "\n"
    bool WS() noexcept { return character(' ') || character('\t') || character('\n'); }

    // NON_DIGIT_ID_CHARACTER = [a-z] / [A-Z] / "_"
    static bool is_non_digit_id_character(unsigned char c) noexcept {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    bool NON_DIGIT_ID_CHARACTER() noexcept {
        if (at_end() || !is_non_digit_id_character(peek())) return false;
        ++pos_;
        return true;
    }

    // ID_CHARACTER = [0-9] / NON_DIGIT_ID_CHARACTER
    bool ID_CHARACTER() noexcept { return digit() || NON_DIGIT_ID_CHARACTER(); }

    // REFERENCE_PATH_CHARACTER = !WS !"'" !'"' [U+0000-U+007F]
    bool REFERENCE_PATH_CHARACTER() noexcept {
        if (at_end()) return false;
        const unsigned char c = peek();
        if (c >= 0x80 || c == ' ' || c == '\t' || c == '\n' || c == '\'' || c == '"') return false;
        ++pos_;
        return true;
    }

    // objects = object (UNICODE_WHITE_SPACE+ object)*
    bool objects() {
        return object() && zero_or_more([&] { return white_space_some() && object(); });
    }

    // array_index = "(" int ")"
    bool array_index() {
        return sequence([&] { return character('(') && int_() && character(')'); });
    }

    // struct_properties = property_assignment UNICODE_WHITE_SPACE*
    //                     ("," UNICODE_WHITE_SPACE* property_assignment)*
    bool struct_properties() {
        return sequence([&] {
            return property_assignment() && white_space_any() &&
                   zero_or_more([&] { return character(',') && white_space_any() && property_assignment(); });
        });
    }

    // string_outer = '"' string '"'
    bool string_outer() {
        return sequence([&] { return character('"') && string() && character('"'); });
    }

    // --- Normal rules --------------------------------------------------------

    // t3d = START_OF_INPUT UNICODE_WHITE_SPACE* objects UNICODE_WHITE_SPACE* EOI
    bool t3d() {
        const Attempt attempt = begin(Rule::t3d);
        return finish(attempt, pos_ == 0 && white_space_any() && objects() && white_space_any() && EOI());
    }

    // object = BEGIN UNICODE_WHITE_SPACE+ id (UNICODE_WHITE_SPACE+ object_statements)?
    //          UNICODE_WHITE_SPACE+ END UNICODE_WHITE_SPACE+ id
    bool object() {
        const Attempt attempt = begin(Rule::object);
        // Only a "Begin" and a blank open a level; "Begin=5" is a property.
        if (!(BEGIN() && white_space_some())) return finish(attempt, false);
        const Nesting nesting(*this, attempt.start);
        return finish(attempt, id() &&
                                   optional([&] { return white_space_some() && object_statements(); }) &&
                                   white_space_some() && END() && white_space_some() && id());
    }

    // object_statements = object_statement (UNICODE_WHITE_SPACE+ object_statement)*
    bool object_statements() {
        const Attempt attempt = begin(Rule::object_statements);
        return finish(attempt, object_statement() &&
                                   zero_or_more([&] { return white_space_some() && object_statement(); }));
    }

    // object_statement = object / property_assignment / property_assignment_vector
    //                    / property_assignment_inline_struct
    bool object_statement() {
        const Attempt attempt = begin(Rule::object_statement);
        return finish(attempt, object() || property_assignment() || property_assignment_vector() ||
                                   property_assignment_inline_struct());
    }

    // property_assignment = id array_index? UNICODE_WHITE_SPACE* "="
    //                       (LINE_END / UNICODE_WHITE_SPACE* value)
    bool property_assignment() {
        const Attempt attempt = begin(Rule::property_assignment);
        return finish(attempt, id() && optional([&] { return array_index(); }) && white_space_any() &&
                                   character('=') && (line_end() || (white_space_any() && value())));
    }

    // property_assignment_vector = id UNICODE_WHITE_SPACE+ property_assignment_float_list
    bool property_assignment_vector() {
        const Attempt attempt = begin(Rule::property_assignment_vector);
        return finish(attempt, id() && white_space_some() && property_assignment_float_list());
    }

    // property_assignment_float_list = float UNICODE_WHITE_SPACE*
    //                                  ("," UNICODE_WHITE_SPACE* float)*
    bool property_assignment_float_list() {
        const Attempt attempt = begin(Rule::property_assignment_float_list);
        return finish(attempt, float_() && white_space_any() &&
                                   zero_or_more([&] { return character(',') && white_space_any() && float_(); }));
    }

    // property_assignment_inline_struct = id WS+ property_assignment (WS+ property_assignment)*
    bool property_assignment_inline_struct() {
        const Attempt attempt = begin(Rule::property_assignment_inline_struct);
        const auto ws_some = [&] {
            const bool matched = WS();
            while (WS()) {
            }
            return matched;
        };
        return finish(attempt, id() && ws_some() && property_assignment() &&
                                   zero_or_more([&] { return ws_some() && property_assignment(); }));
    }

    // value = array / struct_ / float / int / reference / reference_path / string_outer
    bool value() {
        const Attempt attempt = begin(Rule::value);
        return finish(attempt, array() || struct_() || float_() || int_() || reference() || reference_path() ||
                                   string_outer());
    }

    // array = "(" value ("," value)* ")"
    bool array() {
        const Attempt attempt = begin(Rule::array);
        if (!character('(')) return finish(attempt, false);
        const Nesting nesting(*this, attempt.start);
        return finish(attempt, value() && zero_or_more([&] { return character(',') && value(); }) &&
                                   character(')'));
    }

    // struct_ = "(" struct_properties ")"
    bool struct_() {
        const Attempt attempt = begin(Rule::struct_);
        if (!character('(')) return finish(attempt, false);
        const Nesting nesting(*this, attempt.start);
        return finish(attempt, struct_properties() && character(')'));
    }

    // reference = id "'" reference_path "'"
    bool reference() {
        const Attempt attempt = begin(Rule::reference);
        return finish(attempt, id() && character('\'') && reference_path() && character('\''));
    }

    // id = ID_CHARACTER+
    bool id() {
        const Attempt attempt = begin(Rule::id);
        const bool matched = ID_CHARACTER();
        while (ID_CHARACTER()) {
        }
        return finish(attempt, matched);
    }

    // int = ("+" / "-")? [0-9]+ !NON_DIGIT_ID_CHARACTER
    bool int_() {
        const Attempt attempt = begin(Rule::int_);
        return finish(attempt, optional([&] { return sign(); }) && digits() &&
                                   (at_end() || !is_non_digit_id_character(peek())));
    }

    // float = ("+" / "-")? [0-9]+ "." [0-9]+ ("e" int)?
    bool float_() {
        const Attempt attempt = begin(Rule::float_);
        return finish(attempt, optional([&] { return sign(); }) && digits() && character('.') && digits() &&
                                   optional([&] { return character('e') && int_(); }));
    }

    // string = (!'"' ANY_CHAR)*
    bool string() {
        const Attempt attempt = begin(Rule::string);
        // A '"' byte is always a whole character in UTF-8, so a byte search
        // stops exactly where the character test would.
        const void* quote = std::memchr(text_.data() + pos_, '"', text_.size() - pos_);
        pos_ = quote ? static_cast<std::size_t>(static_cast<const char*>(quote) - text_.data()) : text_.size();
        return finish(attempt, true);
    }

    // reference_path = REFERENCE_PATH_CHARACTER+
    bool reference_path() {
        const Attempt attempt = begin(Rule::reference_path);
        const bool matched = REFERENCE_PATH_CHARACTER();
        while (REFERENCE_PATH_CHARACTER()) {
        }
        return finish(attempt, matched);
    }

    // EOI: no character remains
    bool EOI() {
        const Attempt attempt = begin(Rule::EOI);
        return finish(attempt, at_end());
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<ParseNode> nodes_;
    FailureLog failures_;
    std::size_t depth_ = 0;
    std::size_t nesting_limit_;
};

} // namespace

std::variant<ParseTree, ParseFailure> parse(std::string_view text) {
    return Grammar(text, nesting_limit()).run();
}

} // namespace brelk
