#include "core/grammar/grammar.hpp"

#include "core/grammar/byte_runs.hpp"
#include "core/grammar/char_classes.hpp"
#include "core/grammar/failure_log.hpp"
#include "core/grammar/failure_memo.hpp"
#include "core/grammar/inlining.hpp"
#include "core/grammar/nesting_limit.hpp"
#include "core/internal_failure.hpp"
#include "core/text/number_conversion.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace brelk {
namespace {

// Thrown where a level past the nesting limit opens; it ends the parse.
struct TooDeep {
    std::size_t offset;
};

// A text is parsed in a fast pass that keeps no failure log. Only when that
// pass fails does a second, tracking pass run: the log changes nothing about
// what matches, so it fails at the same place and records what was expected.
enum class Pass { fast, tracking };

// Whether failed array and struct attempts are recorded and repeated (see
// unless_failed_before). Parsing always keeps the record; a grammar without
// it gives the same results, only slower, and is there to be compared with.
// A value, not a template parameter: two more instances of the grammar made
// GCC inline less of the fast pass (a tenth more instructions).
enum class Memo { on, off };

// Where the float at text[at..size) ends when it has no exponent: an
// optional sign, digits, "." and digits, and no "e" after them. `at` when
// no such float starts there (an exponent is left to the rules).
BRELK_ALWAYS_INLINE std::size_t plain_float_end(const char* text, std::size_t at, std::size_t size) noexcept {
    const std::size_t digits_at = at + static_cast<std::size_t>(text[at] == '+' || text[at] == '-');
    const DecimalRuns runs = decimal_runs(text, digits_at, size);
    const std::size_t end = digits_at + runs.whole + 1 + runs.fraction;
    if (runs.whole == 0 || runs.fraction == 0 || (end < size && text[end] == 'e')) return at;
    return end;
}

// A parsing expression grammar by recursive descent: one member function per
// rule, named after it, with the rule as its comment. Every rule either
// succeeds, having advanced the position and added its nodes, or fails and
// leaves both as they were.
//
// A few functions on the busiest paths are marked always_inline: left to
// itself, GCC's inliner keeps some of them out of line, a different few as
// the code around them changes, and the calls cost up to a tenth of the
// parse. The loop over an object's statements, and the rare paths and rules
// it falls back to, are marked noinline: inlined, they crowd the common
// readings in the loop. Compilers that do not know the attributes ignore
// them.
template <Pass pass>
class Grammar {
public:
    // Real exports make a node every six or seven bytes; reserving ahead
    // saves copying the nodes as they grow.
    Grammar(std::string_view text, std::size_t nesting_limit, Memo memo)
        : text_(text), nodes_(text.size() / 4 + 16), nesting_limit_(nesting_limit), memo_(memo) {}

    // Throws TooDeep past the nesting limit.
    bool matches() { return t3d(); }

    ParseTree tree() && { return ParseTree{text_, std::move(nodes_), deepest_value_, int_out_of_range_matched_}; }

    Mismatch mismatch() const { return failures_.mismatch(); }

private:
    // The state a normal rule starts from, to finish() it with.
    struct Attempt {
        std::size_t start;
        std::size_t node;
        std::size_t expected_on_entry;
        Rule rule;
        bool makes_node;
    };

    struct Mark {
        std::size_t position;
        std::size_t node_count;
    };

    enum class Level { object, value };

    // Counts one level of objects, arrays and structs for as long as it lives.
    class Nesting {
    public:
        Nesting(Grammar& grammar, std::size_t opened_at, Level level) : grammar_(grammar), level_(level) {
            if (++grammar_.depth_ > grammar_.nesting_limit_) throw TooDeep{opened_at};
            grammar_.deepest_ = std::max(grammar_.deepest_, grammar_.depth_);
            if (level == Level::object) {
                ++grammar_.objects_open_;
            } else {
                grammar_.deepest_value_ = std::max(grammar_.deepest_value_, grammar_.depth_ - grammar_.objects_open_);
            }
        }
        ~Nesting() {
            --grammar_.depth_;
            if (level_ == Level::object) --grammar_.objects_open_;
        }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Grammar& grammar_;
        Level level_;
    };

    // Texts are at most max_text_size bytes, which keeps offsets and node
    // indexes in range.
    static TextOffset offset(std::size_t value) noexcept { return static_cast<TextOffset>(value); }

    // In the fast pass a rule that cannot match at the next character is not
    // even attempted; only the tracking pass needs its failure recorded.
    static bool hopeless(bool can_match) noexcept { return pass == Pass::fast && !can_match; }

    // --- Normal rules: node and failure bookkeeping -----------------------

    Attempt begin(Rule rule) {
        nodes_.push(ParseNode{offset(pos_), offset(pos_), 0, rule});
        const std::size_t expected_on_entry = pass == Pass::tracking ? failures_.enter(pos_) : 0;
        return Attempt{pos_, nodes_.size() - 1, expected_on_entry, rule, true};
    }

    // For value and object_statement, which only choose among alternatives:
    // the one node under them would say all theirs does, so they make none
    // and their child takes their place. They fail and are recorded like any
    // other normal rule.
    Attempt begin_choice(Rule rule) {
        const std::size_t expected_on_entry = pass == Pass::tracking ? failures_.enter(pos_) : 0;
        return Attempt{pos_, nodes_.size(), expected_on_entry, rule, false};
    }

    BRELK_ALWAYS_INLINE bool finish(const Attempt& attempt, bool matched) {
        if (matched) {
            if (!attempt.makes_node) return true;
            ParseNode& node = nodes_[attempt.node];
            node.end = offset(pos_);
            node.next = offset(nodes_.size());
            return true;
        }
        pos_ = attempt.start;
        drop_nodes_from(attempt.node);
        if constexpr (pass == Pass::tracking) failures_.fail(attempt.rule, attempt.start, attempt.expected_on_entry);
        return false;
    }

    // Leaf rules (id, int, float without an exponent, string, reference_path,
    // EOI) have no normal rule inside them, so they need no Attempt: their
    // node is added whole once they have matched, and a failure is recorded
    // as what enter() and fail() would have recorded around it.
    BRELK_ALWAYS_INLINE bool leaf(Rule rule, std::size_t start, bool matched) {
        if (matched) {
            nodes_.push(ParseNode{offset(start), offset(pos_), offset(nodes_.size() + 1), rule});
            return true;
        }
        pos_ = start;
        if constexpr (pass == Pass::tracking) failures_.fail(rule, start, failures_.enter(start));
        return false;
    }

    void drop_nodes_from(std::size_t count) noexcept { nodes_.truncate(count); }

    // --- Sequences, options and repetitions --------------------------------

    Mark mark() const noexcept { return Mark{pos_, nodes_.size()}; }

    void reset(Mark mark) noexcept {
        pos_ = mark.position;
        drop_nodes_from(mark.node_count);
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

    bool next_is(char wanted) const noexcept { return !at_end() && text_[pos_] == wanted; }
    bool next_in(CharClass wanted) const noexcept { return !at_end() && in_class(peek(), wanted); }

    // The length of the run of bytes of a class at `at`. The fast pass
    // measures it many bytes at a time (byte_runs.hpp); the tracking pass a
    // byte at a time from the class table, so that wherever the two passes
    // are compared, the block-wise runs are checked against the table.
    template <CharClass wanted, std::size_t (*fast_run)(const char*, std::size_t, std::size_t)>
    BRELK_ALWAYS_INLINE std::size_t run_at(std::size_t at) const noexcept {
        if constexpr (pass == Pass::fast) return fast_run(text_.data(), at, text_.size());
        return class_run(text_.data(), at, text_.size(), wanted);
    }
    std::size_t blank_run_at(std::size_t at) const noexcept { return run_at<ascii_white_space, blank_run>(at); }
    std::size_t id_run_at(std::size_t at) const noexcept { return run_at<id_character, id_run>(at); }
    std::size_t digit_run_at(std::size_t at) const noexcept { return run_at<digit, digit_run>(at); }
    std::size_t path_run_at(std::size_t at) const noexcept { return run_at<reference_path_character, path_run>(at); }
    // The same out of line, where runs are rarely measured (the rules, the
    // rare paths): GCC stops inlining once the file has grown by a set
    // share, and these copies had used up room that the common readings
    // then lacked (any code added to them left a run there out of line).
    BRELK_NOINLINE std::size_t rare_id_run_at(std::size_t at) const noexcept { return id_run_at(at); }
    BRELK_NOINLINE std::size_t rare_path_run_at(std::size_t at) const noexcept { return path_run_at(at); }
    std::size_t ws_run_at(std::size_t at) const noexcept { return run_at<ws, ws_run>(at); }

    bool character(char wanted) noexcept {
        if (at_end() || text_[pos_] != wanted) return false;
        ++pos_;
        return true;
    }

    // Taking the array keeps the length a constant, so the compare inlines.
    template <std::size_t size_with_nul>
    bool literal(const char (&wanted)[size_with_nul]) noexcept {
        constexpr std::size_t size = size_with_nul - 1;
        if (text_.size() - pos_ < size || std::memcmp(text_.data() + pos_, wanted, size) != 0) return false;
        pos_ += size;
        return true;
    }

    // [0-9]+
    BRELK_ALWAYS_INLINE bool digits() noexcept {
        const std::size_t run = digit_run_at(pos_);
        pos_ += run;
        return run > 0;
    }

    bool sign() noexcept { return character('+') || character('-'); }

    // UNICODE_WHITE_SPACE
    bool unicode_white_space() noexcept {
        if (at_end()) return false;
        const unsigned char byte = peek();
        if (byte < 0x80) {
            if (!in_class(byte, ascii_white_space)) return false;
            ++pos_;
            return true;
        }
        return white_space_beyond_ascii();
    }

    // UNICODE_WHITE_SPACE at a byte beyond ASCII. Rare, so out of line.
    BRELK_NOINLINE bool white_space_beyond_ascii() noexcept {
        const DecodedChar next = decode_utf8(text_, pos_);
        if (!is_white_space(next.code_point)) return false;
        pos_ += next.length;
        return true;
    }

    // UNICODE_WHITE_SPACE*. Most calls meet no blank at all (between a
    // number and its comma, say): every ASCII byte above the blank is no
    // white space, so one compare tells them, inline; a run is skipped out
    // of line.
    BRELK_ALWAYS_INLINE bool white_space_any() noexcept {
        if (at_end()) return true;
        if (const unsigned char next = peek(); next > ' ' && next < 0x80) return true;
        return skip_white_space_run();
    }

    // Runs of ASCII blanks, by far the most common, are skipped in one loop.
    BRELK_NOINLINE bool skip_white_space_run() noexcept {
        do {
            pos_ += blank_run_at(pos_);
        } while (!at_end() && peek() >= 0x80 && unicode_white_space());
        return true;
    }

    // UNICODE_WHITE_SPACE+
    bool white_space_some() noexcept { return unicode_white_space() && white_space_any(); }

    // UNICODE_WHITE_SPACE+ between statements: a line end and the next
    // line's indentation, nearly always, measured inline with the run of id
    // characters after it (the next statement's name), which ends at
    // `name_end`, from one block where it holds both. The runs tell nearly
    // everything without a byte of the text read on its own: a name after
    // the blanks starts with an ASCII byte, and where no ASCII blank comes
    // first, only a byte beyond ASCII may still be white space.
    BRELK_ALWAYS_INLINE bool blanks_between_statements(std::size_t& name_end) noexcept {
        if (at_end()) return false;
        const BlanksAndName runs = blanks_and_name(text_.data(), pos_, text_.size());
        if (runs.blanks > 0) {
            pos_ += runs.blanks;
            name_end = pos_ + runs.name;
            if (runs.name > 0 || at_end() || peek() < 0x80) return true;
            skip_white_space_run();
        } else if (peek() < 0x80 || !white_space_some()) {
            return false;
        }
        name_end = pos_ + rare_id_run_at(pos_);
        return true;
    }

    // LINE_END = "\n" / "\r\n" / "\r"
    // Nearly always called before a value, so one byte rules it out.
    bool line_end() noexcept {
        if (at_end() || peek() > '\r') return false;
        return character('\n') || literal("\r\n") || character('\r');
    }

    // --- Silent rules ------------------------------------------------------

    // BEGIN = "Begin"
    bool BEGIN() noexcept { return literal("Begin"); }

    // END = "End"
    bool END() noexcept { return literal("End"); }

    // WS = " " / "\t" / "\n"
    bool WS() noexcept { return character(' ') || character('\t') || character('\n'); }

    // NON_DIGIT_ID_CHARACTER, ID_CHARACTER and REFERENCE_PATH_CHARACTER are
    // single-character classes: see char_classes.hpp.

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
        if (hopeless(next_is('B'))) return false;
        if constexpr (pass == Pass::fast) return object_in_fast_pass();
        const Attempt attempt = begin(Rule::object);
        // Only a "Begin" and a blank open a level; "Begin=5" is a property.
        if (!(BEGIN() && white_space_some())) return finish(attempt, false);
        const Nesting nesting(*this, attempt.start, Level::object);
        return finish(attempt, id() && optional([&] { return white_space_some() && object_statements(); }) &&
                                   white_space_some() && END() && white_space_some() && id());
    }

    // object as the fast pass reads it: the Begin line's blanks and type
    // word inline, its two nodes added in room made once, and the "End" line
    // taken where object_statements found it (object_end_follows). Every
    // object pays for this, so it makes no Attempt: failing, it puts the
    // position and the nodes back as finish would.
    bool object_in_fast_pass() {
        const Mark start = mark();
        // Only a "Begin" and a blank open a level; "Begin=5" is a property.
        if (!(BEGIN() && one_blank_or_white_space_some())) return undo(start);
        const Nesting nesting(*this, start.position, Level::object);
        const std::size_t type_end = pos_ + id_run_at(pos_);
        if (type_end == pos_) return undo(start);
        nodes_.make_room(2);
        const std::size_t node = nodes_.size();
        nodes_.push_in_room(ParseNode{offset(start.position), 0, 0, Rule::object});
        push_leaf(Rule::id, pos_, type_end);
        pos_ = type_end;
        // The optional statements, where an "End" line after the blanks fails
        // the first statement unattempted.
        const Mark before = mark();
        if (one_blank_or_white_space_some()) {
            if (next_is('E') && object_end_follows()) {
                end_line_.blanks_start = before.position;
                reset(before);
            } else if (!object_statements()) {
                reset(before);
            }
        }
        // The statements stopped before the blanks and "End" line that
        // object_end_follows has already read.
        if (pos_ == end_line_.blanks_start) {
            nodes_.make_room(1);
            push_leaf(Rule::id, end_line_.name_start, end_line_.name_end);
            pos_ = end_line_.name_end;
        } else if (!(white_space_some() && END() && white_space_some() && id())) {
            return undo(start);
        }
        close_node(node);
        return true;
    }

    // UNICODE_WHITE_SPACE+ on a Begin line: nearly always one blank before
    // the type word, and before the first inline property, which two bytes
    // tell (no ASCII byte above the blank is white space).
    BRELK_ALWAYS_INLINE bool one_blank_or_white_space_some() noexcept {
        if (text_.size() - pos_ > 1 && text_[pos_] == ' ') {
            if (const auto after = static_cast<unsigned char>(text_[pos_ + 1]); after > ' ' && after < 0x80) {
                ++pos_;
                return true;
            }
        }
        return white_space_some();
    }

    // object_statements = object_statement (UNICODE_WHITE_SPACE+ object_statement)*
    BRELK_NOINLINE bool object_statements() {
        const Attempt attempt = begin(Rule::object_statements);
        if constexpr (pass == Pass::fast) {
            // One place reads the statements, which the compiler then
            // inlines: the first has no blanks before it.
            for (std::size_t count = 0;; ++count) {
                const Mark before = mark();
                std::size_t name_end = 0;
                if (count == 0) {
                    name_end = pos_ + id_run_at(pos_);
                } else {
                    if (!blanks_between_statements(name_end)) return finish(attempt, true);
                    // The "End" line that closes the object, seen here, where
                    // the blanks before it begin (see object_in_fast_pass).
                    if (name_end - pos_ == 3 && next_is('E') && object_end_follows()) {
                        end_line_.blanks_start = before.position;
                        reset(before);
                        return finish(attempt, true);
                    }
                }
                if (!statement_not_at_end(name_end)) {
                    reset(before);
                    return finish(attempt, count > 0);
                }
            }
        }
        return finish(attempt,
                      object_statement() && zero_or_more([&] { return white_space_some() && object_statement(); }));
    }

    // object_statement = object / property_assignment / property_assignment_vector
    //                    / property_assignment_inline_struct
    bool object_statement() {
        const Attempt attempt = begin_choice(Rule::object_statement);
        if constexpr (pass == Pass::fast) {
            // Only a "B" can start an object (next_is('B') stands for object
            // when false), and vector lines and "End" lines would fail a
            // property_assignment attempt only after reading the name and the
            // blanks after it: both are told from a peek instead. An "End"
            // line, which ends every object, fails all four.
            if (next_is('E') && object_end_follows()) return finish(attempt, false);
            return finish(attempt, statement_not_at_end(pos_ + rare_id_run_at(pos_)));
        }
        return finish(attempt, object() || property_assignment() || property_assignment_vector() ||
                                   property_assignment_inline_struct());
    }

    // object_statement in the fast pass, where no "End" line follows (see
    // object_end_follows). Each alternative leaves the position and the
    // nodes as they were when it fails. An object, the first alternative,
    // goes first: the common reading would only fail on its "Begin" line,
    // and one byte tells every other statement.
    // `name_end` is where the run of id characters from the position ends.
    BRELK_ALWAYS_INLINE bool statement_not_at_end(std::size_t name_end) {
        return (name_end - pos_ == 5 && next_is('B') && object()) || common_statement(name_end) ||
               (assignment_sign_follows() && property_assignment()) || property_assignment_vector() ||
               property_assignment_inline_struct();
    }

    // --- The common statements, read straight through (fast pass) ---------

    // Exports repeat a few statement shapes: vector lines of decimal numbers,
    // and properties whose value is a number, a quoted string, a reference,
    // a bare word or a struct of numbers, strings and references. The fast
    // pass reads those here, without the rules' attempts and choices, and
    // makes the very nodes the rules make. Anything else (an exponent, a
    // blank or an index inside a struct, a byte beyond ASCII, an array, a
    // line end after "=") puts the position and the nodes back, and the
    // rules read the statement.
    // Stands for: object_statement, when true. Each reading says why the
    // alternatives before the one it takes cannot match.
    // The statement's name ends at `id_end`: not kept in id_run_, as the
    // rules measure it again only when this fails, which is rare.
    BRELK_ALWAYS_INLINE bool common_statement(std::size_t id_end) {
        if (id_end == pos_ || id_end == text_.size()) return false;
        const char after = text_[id_end];
        // The most nodes a statement makes outside its structs' members and
        // its fourth float on: a property, its id, an index and a reference
        // (3), or a vector line, its id, its list and three floats.
        nodes_.make_room(6);
        if (after == '=' || after == '(') return common_property(id_end);
        if (after == ' ' || after == '\t') return common_vector_line(id_end);
        return false;
    }

    // What the struct values of one statement opened, applied to the
    // grammar's nesting records only once the statement is taken.
    struct CommonStructs {
        std::size_t levels = 0;     // the deepest, counted from the statement
        std::size_t last_start = 0; // where the last one began
    };

    // property_assignment = id array_index? "=" value, with no blank before
    // the value and the value read by common_value.
    // An object cannot match: after "Begin" it needs a blank, and here the
    // id is followed by "(" or "=".
    bool common_property(std::size_t id_end) {
        const Mark start = mark();
        const std::size_t node = open_node(Rule::property_assignment);
        push_leaf(Rule::id, pos_, id_end);
        pos_ = id_end;
        CommonStructs structs;
        if (next_is('(') && !common_index()) return undo(start);
        if (!character('=') || !common_value<false>(structs, 0)) return undo(start);
        close_node(node);
        if (structs.levels > 0) {
            deepest_ = std::max(deepest_, depth_ + structs.levels);
            deepest_value_ = std::max(deepest_value_, depth_ + structs.levels - objects_open_);
            furthest_struct_ = std::max(furthest_struct_, structs.last_start);
        }
        return true;
    }

    // array_index = "(" int ")"
    bool common_index() {
        ++pos_;
        if (at_end() || !common_number(true) || nodes_[nodes_.size() - 1].rule != Rule::int_) return false;
        return character(')');
    }

    // value, when it is a float without exponent, a short int, a string, a
    // reference, a struct as common_struct reads it, or, outside a struct,
    // a bare word. `level` counts the structs around the value. The value
    // of a statement is an instance of its own, which the compiler inlines
    // there: only the members of structs pay for the recursion.
    template <bool in_struct>
    bool common_value(CommonStructs& structs, std::size_t level) {
        if (at_end()) return false;
        const unsigned char next = peek();
        switch (next) {
        case '"':
            return string_outer();
        case '(':
            if (const std::size_t name_end = struct_member_name_end(); name_end != 0) {
                return common_struct(structs, level, name_end);
            }
            return false;
        case '+':
        case '-':
            return common_number(true);
        default:
            break;
        }
        // A boolean. "F" and "T" differ in two bits only, so that one
        // compare rules out nearly every other value.
        if constexpr (!in_struct) {
            if ((next & ~0x12u) == ('F' & ~0x12u)) {
                if (const std::size_t length = boolean_length(); length != 0) {
                    path_run_ = {pos_, pos_ + length};
                    push_leaf(Rule::reference_path, pos_, pos_ + length);
                    pos_ += length;
                    return true;
                }
            }
        }
        if (in_class(next, digit)) {
            if (common_number(true)) return true;
            // Where a letter follows the digits, float and int both fail
            // and the value is a reference or a bare word, as in
            // Item=2DLoftSIDE; otherwise the rules read the number.
            if (!letter_after_digits()) return false;
        }
        // A line end makes the assignment's other form, and a blank (maybe
        // beyond ASCII) goes before the value: both left to the rules.
        if (next == '\n' || next == '\r' || next >= 0x80 || in_class(next, ascii_white_space)) return false;
        // A reference's type word is a run of id characters followed by
        // "'". Id characters are path characters too, and "'" is none: a
        // bare word is the run of id characters and the run of path
        // characters that may go on after it.
        const std::size_t start = pos_;
        std::size_t word_end = start + id_run_at(start);
        if (word_end < text_.size() && text_[word_end] == '\'' && word_end > start && common_reference(word_end)) {
            return true;
        }
        // A bare word in a struct runs over its "," and ")": the struct
        // fails, which the rules work out (or struct_as_bare_word, for the
        // statement's own struct).
        if (in_struct) return false;
        if (word_end < text_.size() &&
            in_class(static_cast<unsigned char>(text_[word_end]), reference_path_character)) {
            word_end += path_run_at(word_end);
        }
        if (word_end == start) return false;
        path_run_ = {start, word_end};
        push_leaf(Rule::reference_path, start, word_end);
        pos_ = word_end;
        return true;
    }

    // How long the bare word "True" or "False" at the position is, or 0 for
    // any other value: a quarter of the property values of a UE2 map are
    // booleans, told so by a compare rather than by the runs of a bare word
    // (common_value), which end at the same place when neither a path
    // character nor a reference's "'" follows the word.
    std::size_t boolean_length() const noexcept {
        const char* const at = text_.data() + pos_;
        const std::size_t left = text_.size() - pos_;
        std::size_t length = 0;
        if (left > 4 && std::memcmp(at, "True", 4) == 0) {
            length = 4;
        } else if (left > 5 && std::memcmp(at, "False", 5) == 0) {
            length = 5;
        } else {
            return 0;
        }
        const auto after = static_cast<unsigned char>(at[length]);
        return after == '\'' || in_class(after, reference_path_character) ? 0 : length;
    }

    // Whether a letter follows the digits at the position. Rare, so out of
    // line.
    BRELK_NOINLINE bool letter_after_digits() const noexcept {
        const std::size_t digits_end = pos_ + digit_run_at(pos_);
        return digits_end < text_.size() &&
               in_class(static_cast<unsigned char>(text_[digits_end]), non_digit_id_character);
    }

    // The value of a property whose struct, at `struct_node`, failed at a
    // member's value, when that value is a bare word, as in a brush's
    // MainScale=(SheerAxis=SHEER_ZX):
    // the word runs over the ")", so the struct fails, and the value is the
    // bare word that starts at the "(". Taken only where the struct surely
    // fails: after the member's word, past any white space, neither "," nor
    // ")" follows. The structs opened up to the word were opened by the
    // rules' attempt too, and are recorded as for a struct taken. Rare, so
    // out of line.
    BRELK_NOINLINE bool struct_as_bare_word(std::size_t struct_node) {
        // The struct's members, each closed (its `next` set) but the last,
        // which holds its id and what was read of its value.
        std::size_t member = struct_node + 1;
        while (member < nodes_.size() && nodes_[member].next != 0) member = nodes_[member].next;
        if (member + 1 >= nodes_.size()) return false;
        const std::size_t value = nodes_[member + 1].end + std::size_t{1};
        // Any other first byte fails common_value before its bare word; a
        // digit, when a letter follows it, is left to the rules.
        if (value >= text_.size()) return false;
        const auto first = static_cast<unsigned char>(text_[value]);
        if (first == '"' || first == '(' || first == '+' || first == '-' || first >= 0x80 || in_class(first, digit) ||
            in_class(first, ascii_white_space)) {
            return false;
        }
        const std::size_t word_end = value + rare_path_run_at(value);
        if (word_end == value) return false;
        pos_ = word_end;
        white_space_any();
        if (next_is(',') || next_is(')')) return false;
        pos_ = nodes_[struct_node].start;
        drop_nodes_from(struct_node);
        const std::size_t end = pos_ + rare_path_run_at(pos_);
        path_run_ = {pos_, end};
        push_leaf(Rule::reference_path, pos_, end);
        pos_ = end;
        return true;
    }

    // common_value in a struct, where most members are numbers: those are
    // read here, inline, and the rest out of line.
    BRELK_ALWAYS_INLINE bool common_member_value(CommonStructs& structs, std::size_t level) {
        if (at_end()) return false;
        if (const unsigned char next = peek(); in_class(next, digit) || next == '+' || next == '-') {
            return common_number(true);
        }
        return common_value<true>(structs, level);
    }

    // float / int, as value and the float list read them: a float when
    // digits, "." and digits follow, but not an exponent (left to the
    // rules); else, where `int_allowed`, an int when no letter follows the
    // digits, its range checked as int_ checks it.
    BRELK_ALWAYS_INLINE bool common_number(bool int_allowed) {
        const std::size_t start = pos_;
        std::size_t at = start;
        if (text_[at] == '+' || text_[at] == '-') ++at;
        const DecimalRuns runs = decimal_runs(text_.data(), at, text_.size());
        if (runs.whole == 0) return false;
        at += runs.whole;
        if (runs.fraction > 0) {
            at += 1 + runs.fraction;
            if (at < text_.size() && text_[at] == 'e') return false;
            push_leaf(Rule::float_, start, at);
            pos_ = at;
            return true;
        }
        if (!int_allowed) return false;
        if (at < text_.size() && in_class(static_cast<unsigned char>(text_[at]), non_digit_id_character)) return false;
        if (at - start > max_short_integer) note_int_range(start, at);
        push_leaf(Rule::int_, start, at);
        pos_ = at;
        return true;
    }

    // reference = id "'" reference_path "'", where the id runs from the
    // position to a "'" at `id_end`. The path must end at the next "'",
    // which is found from the position on (second_quote_at), so that where
    // the reference ends does not wait for the runs of its id and its path,
    // which only confirm it.
    BRELK_ALWAYS_INLINE bool common_reference(std::size_t id_end) {
        const std::size_t start = pos_;
        const std::size_t close = second_quote_at(text_.data(), start, text_.size());
        const std::size_t path_end = id_end + 1 + path_run_at(id_end + 1);
        if (path_end != close || close == id_end + 1 || close == text_.size()) return false;
        const std::size_t node = open_node(Rule::reference);
        push_leaf(Rule::id, start, id_end);
        push_leaf(Rule::reference_path, id_end + 1, close);
        pos_ = close + 1;
        close_node(node);
        return true;
    }

    // struct_ = "(" struct_properties ")", with members "id=value" between
    // commas and no blank anywhere, read where a name and "=" follow the
    // "(": the array, the alternative before it, cannot match there (see
    // struct_member_follows). Only a parenthesis read for the first time is
    // taken, as unless_failed_before would run it, and only within the
    // nesting limit. The first member's name ends at `name_end`, as
    // struct_member_name_end found.
    bool common_struct(CommonStructs& structs, std::size_t level, std::size_t name_end) {
        const std::size_t start = pos_;
        if (start <= furthest_struct_ || depth_ + level + 1 > nesting_limit_) return false;
        structs.levels = std::max(structs.levels, level + 1);
        structs.last_start = start;
        const std::size_t node = open_node(Rule::struct_);
        ++pos_;
        for (;;) {
            // A member, its id and a reference (3), or a struct's own node.
            nodes_.make_room(5);
            const std::size_t member = open_node(Rule::property_assignment);
            push_leaf(Rule::id, pos_, name_end);
            pos_ = name_end + 1;
            if (!common_member_value(structs, level + 1)) return level == 0 && struct_as_bare_word(node);
            close_node(member);
            if (!character(',')) break;
            // Most member names are one letter (X=, Y=, Z=): an "=" after
            // a first id character tells them without measuring a run.
            const bool one_character =
                text_.size() - pos_ > 1 && text_[pos_ + 1] == '=' && in_class(peek(), id_character);
            name_end = one_character ? pos_ + 1 : pos_ + id_run_at(pos_);
            if (name_end == pos_ || name_end == text_.size() || text_[name_end] != '=') return false;
        }
        if (!character(')')) return false;
        close_node(node);
        return true;
    }

    // property_assignment_vector = id UNICODE_WHITE_SPACE+ property_assignment_float_list
    // property_assignment_float_list = float UNICODE_WHITE_SPACE* ("," UNICODE_WHITE_SPACE* float)*
    // with ASCII blanks, and floats without an exponent. An object could
    // only open at an id "Begin" (left to the rules); a property_assignment
    // needs "(" or "=" where the number starts. A letter there starts a
    // brush polygon's "Pan U=0 V=0", which only
    // property_assignment_inline_struct can read: no vector line starts so.
    // The list is read in one straight run where it has the shape UnrealEd
    // gives a brush's vector lines (brush_float_list_end), else float by
    // float; the statement's own three nodes go in the room made ahead
    // (see common_statement) once the list is read.
    bool common_vector_line(std::size_t id_end) {
        const std::size_t start = pos_;
        if (id_end - start == 5 && std::memcmp(text_.data() + start, "Begin", 5) == 0) return false;
        const char* const text = text_.data();
        const std::size_t size = text_.size();
        // Where UnrealEd padded the name, the list's start is known without
        // the run of blanks, so that loading its floats need not wait for it.
        // The padding is checked in the 16 bytes from the name's start.
        std::size_t list_start = start + padded_name_size;
        if (id_end >= list_start || size - start < 16 || !blanks_to_padded_name_end(text + start, id_end - start)) {
            list_start = id_end + blank_run_at(id_end);
        }
        // A brush's list first: its first byte, a sign, rules out the inline
        // struct without a look of its own.
        const std::size_t first_node = nodes_.size();
        std::size_t end = brush_float_list_end(list_start, first_node);
        if (end == 0) {
            if (list_start == size) return false;
            if (in_class(static_cast<unsigned char>(text[list_start]), non_digit_id_character)) {
                return common_inline_struct(id_end);
            }
            end = float_list_end(list_start, first_node);
            if (end == 0) return false;
        }
        const std::size_t end_node = nodes_.size();
        nodes_[first_node] = ParseNode{offset(start), offset(end), offset(end_node), Rule::property_assignment_vector};
        nodes_[first_node + 1] = ParseNode{offset(start), offset(id_end), offset(first_node + 2), Rule::id};
        nodes_[first_node + 2] =
            ParseNode{offset(list_start), offset(end), offset(end_node), Rule::property_assignment_float_list};
        pos_ = end;
        return true;
    }

    // The float list of a brush's vector line at `at`: three floats as
    // is_brush_float has them, with a "," after the first two and neither
    // "," nor "e" after the third, read in one straight run. Their nodes go
    // after the three of the statement, from `first_node` on. Where the list
    // ends, or 0.
    BRELK_ALWAYS_INLINE std::size_t brush_float_list_end(std::size_t at, std::size_t first_node) noexcept {
        constexpr std::size_t step = brush_float_size + 1;
        const char* const text = text_.data();
        if (text_.size() - at < 2 * step + 16 || !is_brush_float(text + at) || text[at + step - 1] != ',' ||
            !is_brush_float(text + at + step) || text[at + 2 * step - 1] != ',' ||
            !is_brush_float(text + at + 2 * step) || text[at + 3 * step - 1] == ',' || text[at + 3 * step - 1] == 'e') {
            return 0;
        }
        ParseNode* const node = nodes_.room() + 3;
        const auto float_node = [&](std::size_t index) {
            const std::size_t start = at + index * step;
            return ParseNode{offset(start), offset(start + brush_float_size), offset(first_node + 4 + index),
                             Rule::float_};
        };
        node[0] = float_node(0);
        node[1] = float_node(1);
        node[2] = float_node(2);
        nodes_.take_room_to(node + 3);
        return at + 3 * step - 1;
    }

    // The float list at `at`, of floats without an exponent, their nodes as
    // brush_float_list_end adds them: where it ends, or 0 with the nodes as
    // they were. Position and nodes are kept in locals: a node's rule is a
    // byte, and as far as the compiler knows a store of one may alter any
    // member, which it would then load again after each node.
    BRELK_NOINLINE std::size_t float_list_end(std::size_t at, std::size_t first_node) {
        const char* const text = text_.data();
        const std::size_t size = text_.size();
        const auto fail = [&] {
            drop_nodes_from(first_node);
            return std::size_t{0};
        };
        ParseNode* node = nodes_.room() + 3;
        for (std::size_t floats = 0;; ++floats) {
            // The room holds three floats; a fourth on takes its nodes so far
            // and makes room for one more.
            if (floats >= 3) {
                nodes_.take_room_to(node);
                nodes_.make_room(1);
                node = nodes_.room();
            }
            // A "," not followed by a float ends the list before it.
            const std::size_t end = at < size ? plain_float_end(text, at, size) : at;
            if (end == at) return fail();
            *node = ParseNode{offset(at), offset(end), offset(first_node + 4 + floats), Rule::float_};
            ++node;
            at = end;
            if (floats == 0 && !ascii_blanks_end(text, at, size)) return fail();
            if (at == size || text[at] != ',') break;
            ++at;
            if (!ascii_blanks_end(text, at, size)) return fail();
        }
        nodes_.take_room_to(node);
        return at;
    }

    // UNICODE_WHITE_SPACE* at `at`, moved past, when its run is all ASCII: a
    // byte beyond ASCII after it may be more white space, left to the rules.
    // Between numbers there is mostly no blank, which one byte tells.
    BRELK_ALWAYS_INLINE bool ascii_blanks_end(const char* text, std::size_t& at, std::size_t size) const noexcept {
        if (at == size) return true;
        if (const auto next = static_cast<unsigned char>(text[at]); next > ' ') return next < 0x80;
        at += blank_run_at(at);
        return at == size || static_cast<unsigned char>(text[at]) < 0x80;
    }

    // Nodes made straight, without an Attempt, in room made ahead.
    std::size_t open_node(Rule rule) {
        nodes_.push_in_room(ParseNode{offset(pos_), 0, 0, rule});
        return nodes_.size() - 1;
    }
    void close_node(std::size_t node) noexcept {
        nodes_[node].end = offset(pos_);
        nodes_[node].next = offset(nodes_.size());
    }
    void push_leaf(Rule rule, std::size_t start, std::size_t end) {
        nodes_.push_in_room(ParseNode{offset(start), offset(end), offset(nodes_.size() + 1), rule});
    }
    bool undo(Mark start) noexcept {
        reset(start);
        return false;
    }

    // Whether "End", blanks, and a name starting with a letter follow, and
    // after the name neither "(" nor, past any white space, "=".
    // Stands for: all four alternatives of object_statement failing. No
    // statement starts so: an object needs a "B"; a property_assignment, a
    // "(" or "=" after "End"; a property_assignment_vector, a number after
    // the blanks; and a property_assignment_inline_struct, an array index or
    // "=" after the name.
    // Every object ends at one, so it is read with few branches: the blanks
    // after the name by their ASCII run, unless a byte beyond ASCII follows.
    bool object_end_follows() noexcept {
        if (text_.size() - pos_ < 5 || std::memcmp(text_.data() + pos_, "End", 3) != 0) return false;
        std::size_t at = pos_ + 3;
        if (text_[at] != ' ' && text_[at] != '\t') return false;
        do {
            ++at;
        } while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t'));
        if (at == text_.size() || !in_class(static_cast<unsigned char>(text_[at]), non_digit_id_character))
            return false;
        const std::size_t name_start = at;
        at += id_run_at(at);
        const std::size_t name_end = at;
        if (at < text_.size()) {
            if (text_[at] == '(') return false;
            at += blank_run_at(at);
            if (at < text_.size() && static_cast<unsigned char>(text_[at]) >= 0x80) {
                const std::size_t start = std::exchange(pos_, at);
                skip_white_space_run();
                at = std::exchange(pos_, start);
            }
            if (at < text_.size() && text_[at] == '=') return false;
        }
        end_line_ = {std::string_view::npos, name_start, name_end};
        return true;
    }

    // Whether an id follows, and after it "(" or blanks and "=".
    // Stands for: property_assignment, when false (it cannot match then, and
    // would open no level). A non-ASCII character after the blanks may be
    // white space, so it counts as a possible "=".
    BRELK_NOINLINE bool assignment_sign_follows() {
        std::size_t at = id_run_end();
        if (at == pos_ || at == text_.size()) return false;
        if (text_[at] == '(') return true;
        while (at < text_.size() && in_class(static_cast<unsigned char>(text_[at]), ascii_white_space)) ++at;
        return at < text_.size() && (text_[at] == '=' || static_cast<unsigned char>(text_[at]) >= 0x80);
    }

    // Where the run of id characters from the position ends. Alternatives of
    // one statement all start with the same id, so the run is kept.
    std::size_t id_run_end() noexcept {
        if (id_run_.start != pos_) {
            id_run_ = {pos_, pos_ + rare_id_run_at(pos_)};
        }
        return id_run_.end;
    }

    // property_assignment = id array_index? UNICODE_WHITE_SPACE* "="
    //                       (LINE_END / UNICODE_WHITE_SPACE* value)
    bool property_assignment() {
        if (hopeless(next_in(id_character))) return false;
        const Attempt attempt = begin(Rule::property_assignment);
        return finish(attempt, id() && optional([&] { return array_index(); }) && white_space_any() && character('=') &&
                                   (line_end() || (white_space_any() && value())));
    }

    // property_assignment_vector = id UNICODE_WHITE_SPACE+ property_assignment_float_list
    BRELK_NOINLINE bool property_assignment_vector() {
        if (hopeless(next_in(id_character))) return false;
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
    BRELK_NOINLINE bool property_assignment_inline_struct() {
        if (hopeless(next_in(id_character))) return false;
        if constexpr (pass == Pass::fast) {
            if (const std::size_t id_end = id_run_end(); id_end > pos_ && common_inline_struct(id_end)) return true;
        }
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

    // property_assignment_inline_struct as a brush polygon's "Pan U=-112 V=0"
    // has it, read straight through, its id ending at `id_end`: members
    // "id=number" (common_number), which property_assignment reads so too.
    // The members end where no property_assignment can start: no id follows
    // the blanks, or one that neither "=", "(" nor blanks and "=" (or a byte
    // beyond ASCII, maybe white space) follow. Any other member puts the
    // position and the nodes back, and the rule reads the statement.
    BRELK_NOINLINE bool common_inline_struct(std::size_t id_end) {
        const std::size_t start = pos_;
        const Mark before = mark();
        nodes_.make_room(2);
        const std::size_t node = open_node(Rule::property_assignment_inline_struct);
        push_leaf(Rule::id, start, id_end);
        pos_ = id_end;
        for (bool first = true;; first = false) {
            const std::size_t blanks_start = pos_;
            const std::size_t at = blanks_start + ws_run_at(blanks_start);
            // Most member names are one letter (U=, V=), told without a run.
            const bool one_character = text_.size() - at > 1 && text_[at + 1] == '=' &&
                                       in_class(static_cast<unsigned char>(text_[at]), id_character);
            const std::size_t name_end = one_character ? at + 1 : at + id_run_at(at);
            if (at == blanks_start || name_end == at || name_end == text_.size()) {
                return first ? undo(before) : end_inline_struct(node, blanks_start);
            }
            if (text_[name_end] != '=') {
                if (text_[name_end] == '(') return undo(before);
                const std::size_t sign_at = name_end + blank_run_at(name_end);
                if (sign_at < text_.size() &&
                    (text_[sign_at] == '=' || static_cast<unsigned char>(text_[sign_at]) >= 0x80)) {
                    return undo(before);
                }
                return first ? undo(before) : end_inline_struct(node, blanks_start);
            }
            nodes_.make_room(3);
            pos_ = at;
            const std::size_t member = open_node(Rule::property_assignment);
            push_leaf(Rule::id, at, name_end);
            pos_ = name_end + 1;
            if (at_end() || !common_number(true)) return undo(before);
            close_node(member);
        }
    }

    // The inline struct at `node` ends before the blanks at `blanks_start`.
    bool end_inline_struct(std::size_t node, std::size_t blanks_start) noexcept {
        pos_ = blanks_start;
        close_node(node);
        return true;
    }

    // value = array / struct_ / float / int / reference / reference_path / string_outer
    bool value() {
        const Attempt attempt = begin_choice(Rule::value);
        if constexpr (pass == Pass::fast) return finish(attempt, value_alternatives_that_can_start());
        return finish(attempt, unless_failed_before(Rule::array, &Grammar::array) ||
                                   unless_failed_before(Rule::struct_, &Grammar::struct_) || float_() || int_() ||
                                   reference() || reference_path() || string_outer());
    }

    // value's alternatives in their order, less those that cannot start with
    // the next character: the fast pass needs no record of their failures.
    // Stands for, by the next character:
    // - "(": array (unless struct_member_follows rules it out), struct_,
    //   reference_path; float, int, reference and string_outer cannot start;
    // - '"': string_outer; no other alternative takes a quote first;
    // - "+" or "-": float, int, reference_path; an array or struct needs "(",
    //   a reference an id character, a string a quote;
    // - a digit: float, int, reference, reference_path;
    // - anything else: reference, reference_path (a number needs a digit or
    //   a sign first).
    bool value_alternatives_that_can_start() {
        if (at_end()) return false;
        switch (peek()) {
        case '(':
            return (!struct_member_follows() && unless_failed_before(Rule::array, &Grammar::array)) ||
                   unless_failed_before(Rule::struct_, &Grammar::struct_) || reference_path();
        case '"':
            return string_outer();
        case '+':
        case '-':
            return float_() || int_() || reference_path();
        default:
            if (next_in(digit) && (float_() || int_())) return true;
            return reference() || reference_path();
        }
    }

    // Runs `rule` (array or struct_) at a parenthesis, or repeats the failure
    // it had there before without running it. Only a parenthesis read a
    // second time is looked up or recorded: a text read forwards, as nearly
    // every text is, pays nothing for this.
    bool unless_failed_before(Rule rule, bool (Grammar::*attempt)()) {
        if (!next_is('(')) return (this->*attempt)();
        std::size_t& furthest = rule == Rule::array ? furthest_array_ : furthest_struct_;
        if (pos_ > furthest) {
            furthest = pos_;
            return (this->*attempt)();
        }
        if (memo_ == Memo::off) return (this->*attempt)();
        const std::size_t key = FailureMemo::key(pos_, rule == Rule::array);
        // Repeated at any depth, unless that depth would take its nesting past
        // the limit: then it runs, to stop where it stops.
        if (const FailedAttempt* failed = failure_memo_.find(key);
            failed != nullptr && depth_ + failed->extra_depth <= nesting_limit_) {
            deepest_ = std::max(deepest_, depth_ + failed->extra_depth);
            if constexpr (pass == Pass::tracking) failures_.apply(failed->effect);
            return false;
        }
        const std::size_t outer_deepest = std::exchange(deepest_, depth_);
        const FailureLog::Snapshot before = failures_.snapshot();
        const bool matched = (this->*attempt)();
        if (!matched) {
            FailedAttempt failed{deepest_ - depth_, {}};
            if constexpr (pass == Pass::tracking) failed.effect = failures_.effect_since(before);
            failure_memo_.store(key, failed);
        }
        deepest_ = std::max(outer_deepest, deepest_);
        return matched;
    }

    // array = "(" value ("," value)* ")"
    bool array() {
        const Attempt attempt = begin(Rule::array);
        if (!character('(')) return finish(attempt, false);
        const Nesting nesting(*this, attempt.start, Level::value);
        return finish(attempt, value() && zero_or_more([&] { return character(',') && value(); }) && character(')'));
    }

    // Whether a name and "=" follow the "(" at the position, as in a struct.
    // Stands for: array, when true. No array can start so: its first value
    // would be a bare word running over the "=", or a number or a reference
    // stopped by it, and after any of them the array needs a "," or ")". It
    // would open no level inside either, so the fast pass skips it without
    // changing what it reports.
    bool struct_member_follows() const noexcept { return struct_member_name_end() != 0; }

    // Where the "=" after that name is, or 0 when none follows. Most structs
    // start with a one-letter member name (X=), which needs no run.
    std::size_t struct_member_name_end() const noexcept {
        if (text_.size() - pos_ > 2 && text_[pos_ + 2] == '=' &&
            in_class(static_cast<unsigned char>(text_[pos_ + 1]), id_character)) {
            return pos_ + 2;
        }
        const std::size_t at = pos_ + 1 + id_run_at(pos_ + 1);
        return at > pos_ + 1 && at < text_.size() && text_[at] == '=' ? at : 0;
    }

    // struct_ = "(" struct_properties ")"
    bool struct_() {
        if (hopeless(next_is('('))) return false;
        const Attempt attempt = begin(Rule::struct_);
        if (!character('(')) return finish(attempt, false);
        const Nesting nesting(*this, attempt.start, Level::value);
        return finish(attempt, struct_properties() && character(')'));
    }

    // reference = id "'" reference_path "'"
    bool reference() {
        if (hopeless(next_in(id_character))) return false;
        const Attempt attempt = begin(Rule::reference);
        return finish(attempt, id() && character('\'') && reference_path() && character('\''));
    }

    // id = ID_CHARACTER+
    bool id() {
        const std::size_t start = pos_;
        pos_ = id_run_end();
        return leaf(Rule::id, start, pos_ > start);
    }

    // int = ("+" / "-")? [0-9]+ !NON_DIGIT_ID_CHARACTER
    bool int_() {
        const std::size_t start = pos_;
        sign();
        if (!leaf(Rule::int_, start, digits() && !next_in(non_digit_id_character))) return false;
        if (pos_ - start > max_short_integer) note_int_range(start, pos_);
        return true;
    }

    // Records an int matched from `start` to `end` that may not fit 32 bits
    // (the tree is then checked, see ParseTree). Rare, so out of line.
    BRELK_NOINLINE void note_int_range(std::size_t start, std::size_t end) {
        if (!int_fits(text_.substr(start, end - start))) int_out_of_range_matched_ = true;
    }

    // float = ("+" / "-")? [0-9]+ "." [0-9]+ ("e" int)?
    BRELK_ALWAYS_INLINE bool float_() {
        const std::size_t start = pos_;
        sign();
        const bool matched = digits() && character('.') && digits();
        if (!matched || !next_is('e')) return leaf(Rule::float_, start, matched);
        // An exponent's int is a node inside the float's.
        const std::size_t node = nodes_.size();
        nodes_.push(ParseNode{offset(start), 0, 0, Rule::float_});
        optional([&] { return character('e') && int_(); });
        nodes_[node].end = offset(pos_);
        nodes_[node].next = offset(nodes_.size());
        return true;
    }

    // string = (!'"' ANY_CHAR)*
    // The fast pass measures the run in blocks (byte_runs.hpp), the
    // tracking pass with the C library's search, so that the two are
    // compared wherever the passes are.
    bool string() {
        const std::size_t start = pos_;
        if constexpr (pass == Pass::fast) {
            pos_ += quote_free_run(text_.data(), pos_, text_.size());
        } else {
            pos_ += words::quote_free_run(text_.data(), pos_, text_.size());
        }
        return leaf(Rule::string, start, true);
    }

    // reference_path = REFERENCE_PATH_CHARACTER+
    bool reference_path() {
        const std::size_t start = pos_;
        if (start < path_run_.start || start >= path_run_.end) {
            path_run_ = {start, start + rare_path_run_at(start)};
        }
        pos_ = path_run_.end;
        return leaf(Rule::reference_path, start, pos_ > start);
    }

    // EOI: no character remains
    bool EOI() { return leaf(Rule::EOI, pos_, at_end()); }

    std::string_view text_;
    std::size_t pos_ = 0;
    NodeStack nodes_;
    FailureLog failures_;
    std::size_t depth_ = 0;
    // How many of the open levels are objects, and the deepest nesting of
    // arrays and structs inside one property that any attempt reached.
    std::size_t objects_open_ = 0;
    std::size_t deepest_value_ = 0;
    bool int_out_of_range_matched_ = false;
    std::size_t deepest_ = 0; // the deepest nesting reached, for the failure memo
    FailureMemo failure_memo_;
    std::size_t furthest_array_ = 0; // where the furthest array attempt began
    std::size_t furthest_struct_ = 0;
    struct Run {
        std::size_t start;
        std::size_t end;
    };
    // The last run of path characters scanned. A bare word swallows commas and
    // parentheses, so every level of a failed nested array or struct tries
    // one starting inside the same run; knowing where the run ends keeps
    // that from rescanning the rest of the line once per level.
    Run path_run_{0, 0};
    Run id_run_{std::string_view::npos, 0}; // the last run of id characters scanned
    // The "End" line that object_statements last stopped at: where the
    // white space before it begins, and its name.
    struct EndLine {
        std::size_t blanks_start;
        std::size_t name_start;
        std::size_t name_end;
    };
    EndLine end_line_{std::string_view::npos, 0, 0};
    std::size_t nesting_limit_;
    Memo memo_;
};

void check_size(std::string_view text) {
    if (text.size() > max_text_size) throw InternalFailure("texts longer than 2 GiB are not supported");
}

// The fast pass, then the tracking pass only if the fast one failed. The fast
// pass leaves out attempts that its look-aheads rule out; should one of them
// ever rule out an attempt that matches, the tracking pass, which makes every
// attempt, matches where the fast one failed, and the call fails loudly
// rather than give another result.
std::variant<ParseTree, ParseFailure> parse_in_two_passes(std::string_view text, Memo memo) {
    check_size(text);
    const std::size_t limit = nesting_limit();
    try {
        Grammar<Pass::fast> fast(text, limit, memo);
        if (fast.matches()) return std::move(fast).tree();
        Grammar<Pass::tracking> tracking(text, limit, memo);
        if (tracking.matches()) throw InternalFailure("the fast pass failed a text that the tracking pass matches");
        return ParseFailure{tracking.mismatch()};
    } catch (const TooDeep& too_deep) {
        return ParseFailure{NestingTooDeep{too_deep.offset, limit}};
    }
}

} // namespace

std::variant<ParseTree, ParseFailure> parse(std::string_view text) { return parse_in_two_passes(text, Memo::on); }

std::variant<ParseTree, ParseFailure> parse_in_tracking_pass(std::string_view text) {
    check_size(text);
    const std::size_t limit = nesting_limit();
    try {
        Grammar<Pass::tracking> tracking(text, limit, Memo::on);
        if (tracking.matches()) return std::move(tracking).tree();
        return ParseFailure{tracking.mismatch()};
    } catch (const TooDeep& too_deep) {
        return ParseFailure{NestingTooDeep{too_deep.offset, limit}};
    }
}

std::variant<ParseTree, ParseFailure> parse_without_failure_memo(std::string_view text) {
    return parse_in_two_passes(text, Memo::off);
}

} // namespace brelk
