#include "core/output/json_writer.hpp"

#include "core/output/float_text.hpp"
#include "core/text/unaligned_load.hpp"
#include "core/tree/tree_reading.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brelk {
namespace {

// The writer recurses once per level of objects and of values; deeper
// texts are left to the command's other path.
constexpr std::size_t deepest_objects = 200;
constexpr std::size_t deepest_values = 200;

// Output is handed on once it holds this much.
constexpr std::size_t chunk_size = std::size_t{1} << 16;

// The text written for each float text met. Exports repeat their
// coordinates thousands of times, mostly spelt the same: a text found here is
// neither read nor written again. Two slots to a text, sized by the document;
// a text that meets two others there puts out the older. Texts longer than a
// key are worked out each time.
class FloatTexts {
public:
    FloatTexts(bool shortest, std::size_t document_size)
        : shortest_(shortest), pairs_(pair_count(document_size)), slots_(pairs_ * 2) {}

    // The text of a float node; longest_float_text bytes can be read from
    // its start, so that it is copied in one fixed move.
    std::string_view text(const ParseTree& tree, std::size_t node) {
        const std::string_view source = tree.text_of(node);
        if (source.size() > longest_key || !looking()) {
            made_ = made(float_value(tree, node));
            return made_.view();
        }
        const Key key = key_of(source);
        Slot* const pair = &slots_[slot_of(key) * 2];
        for (Slot* slot = pair; slot != pair + 2; ++slot) {
            if (slot->size != 0 && slot->key == key) {
                ++hits_;
                return {slot->text, slot->size};
            }
        }
        made_ = made(float_value(tree, node));
        pair[1] = pair[0];
        pair[0].key = key;
        pair[0].size = static_cast<std::uint8_t>(made_.size);
        std::memcpy(pair[0].text, made_.chars, made_.size);
        return {pair[0].text, pair[0].size};
    }

private:
    static constexpr std::size_t longest_key = 24;

    // A text of up to 24 bytes in three words and its size: the first eight
    // bytes, the next eight or the last eight, the last eight past sixteen;
    // zeros where a text is shorter.
    struct Key {
        std::uint64_t words[3] = {};
        std::uint64_t size = 0;
        bool operator==(const Key&) const = default;
    };

    // 64 bytes: one to a cache line.
    struct Slot {
        Key key;
        std::uint8_t size = 0; // 0 for a free slot: no text is empty
        char text[31] = {};
    };
    static_assert(longest_float_text <= sizeof(Slot::text));

    // A pair for every 512 bytes of the document, from 16 pairs (2 KiB, made
    // anew for each small file) to 4096 (256 KiB): enough for the distinct
    // coordinates of a large part of a map.
    static std::size_t pair_count(std::size_t document_size) noexcept {
        std::size_t pairs = 16;
        while (pairs < 4096 && pairs * 512 < document_size) pairs *= 2;
        return pairs;
    }

    static Key key_of(std::string_view source) noexcept {
        Key key;
        key.size = source.size();
        const char* const at = source.data();
        if (source.size() < 8) {
            std::memcpy(key.words, at, source.size());
        } else if (source.size() <= 16) {
            key.words[0] = load_unaligned<std::uint64_t>(at);
            key.words[1] = load_unaligned<std::uint64_t>(at + source.size() - 8);
        } else {
            key.words[0] = load_unaligned<std::uint64_t>(at);
            key.words[1] = load_unaligned<std::uint64_t>(at + 8);
            key.words[2] = load_unaligned<std::uint64_t>(at + source.size() - 8);
        }
        return key;
    }

    std::size_t slot_of(const Key& key) const noexcept {
        const std::uint64_t mixed = (key.words[0] ^ key.size) * 0x9E3779B97F4A7C15u ^
                                    key.words[1] * 0xC2B2AE3D27D4EB4Fu ^ key.words[2] * 0x165667B19E3779F9u;
        return static_cast<std::size_t>(mixed >> 40) & (pairs_ - 1);
    }

    // Lookups that mostly miss cost more than working the texts out without
    // looking (coordinates seldom seen twice): after a stretch of lookups
    // that found less than a quarter of their texts, the table is left alone
    // for eight stretches, then tried again.
    static constexpr std::uint32_t stretch = 1024;

    bool looking() noexcept {
        if (--lookups_left_ == 0) {
            looking_ = !looking_ || hits_ >= stretch / 4;
            hits_ = 0;
            lookups_left_ = looking_ ? stretch : stretch * 8;
        }
        return looking_;
    }

    FloatText made(float value) const { return shortest_ ? float32_shortest_text(value) : float32_exact_text(value); }

    bool shortest_;
    std::size_t pairs_;
    std::vector<Slot> slots_;
    bool looking_ = true;
    std::uint32_t hits_ = 0;
    std::uint32_t lookups_left_ = stretch;
    FloatText made_;
};

// The chunk being filled. Each piece asks for room once and is then written
// through a pointer: far cheaper than growing a string a character at a
// time, as most pieces are a few bytes.
class ChunkBuffer {
public:
    explicit ChunkBuffer(ChunkSink& sink)
        : sink_(sink), data_(new char[chunk_size + spare]), at_(data_.get()), end_(at_ + chunk_size + spare) {}

    // At least `count` bytes writable from the returned pointer on; advance
    // past what was written with `done`.
    char* room(std::size_t count) {
        if (static_cast<std::size_t>(end_ - at_) < count) grow(count);
        return at_;
    }
    void done(char* end) noexcept { at_ = end; }

    void put(char c) {
        *room(1) = c;
        ++at_;
    }
    void put(std::string_view text) {
        char* const to = room(text.size());
        std::memcpy(to, text.data(), text.size());
        at_ = to + text.size();
    }

    std::size_t size() const noexcept { return static_cast<std::size_t>(at_ - data_.get()); }

    void flush() {
        if (size() == 0) return;
        // Emptied first: a sink that throws leaves nothing to write twice.
        const std::string_view chunk(data_.get(), size());
        at_ = data_.get();
        sink_.write(chunk);
    }
    void flush_when_full() {
        if (size() >= chunk_size) flush();
    }

private:
    // Pieces past the chunk's size go in without growing, mostly.
    static constexpr std::size_t spare = std::size_t{1} << 12;

    void grow(std::size_t count) {
        const std::size_t used = size();
        const std::size_t capacity = std::max(static_cast<std::size_t>(end_ - data_.get()) * 2, used + count);
        std::unique_ptr<char[]> data(new char[capacity]);
        std::memcpy(data.get(), data_.get(), used);
        data_ = std::move(data);
        at_ = data_.get() + used;
        end_ = data_.get() + capacity;
    }

    ChunkSink& sink_;
    std::unique_ptr<char[]> data_;
    char* at_;
    char* end_;
};

// The bytes a JSON string cannot hold as they are: quotes, backslashes and
// control characters.
constexpr bool must_escape(unsigned char byte) noexcept { return byte < 0x20 || byte == '"' || byte == '\\'; }

struct EscapeTable {
    bool escaped[256];
};
constexpr EscapeTable escape_table = [] {
    EscapeTable table{};
    for (int byte = 0; byte < 256; ++byte) table.escaped[byte] = must_escape(static_cast<unsigned char>(byte));
    return table;
}();

// Which of eight bytes must be escaped, without looking at each: the high
// bit set of a byte below 0x20, or equal to '"' or '\\' (found as a zero after
// an xor). Exact as to whether any byte is marked, and for the first byte
// marked in the order of the word's bits: a borrow only carries into higher
// bytes, which may be marked wrongly, and are never relied on.
std::uint64_t to_escape(std::uint64_t bytes) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const auto zero_in = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
    const std::uint64_t below_space = (bytes - ones * 0x20) & ~bytes & highs;
    return below_space | zero_in(bytes ^ (ones * '"')) | zero_in(bytes ^ (ones * '\\'));
}

// Where the first byte in memory is the word's lowest: then the first byte
// to escape in eight is found from the marks.
constexpr bool little_endian = std::endian::native == std::endian::little;

// One byte as the json module writes it with ensure_ascii=False.
char* put_escaped(char* to, unsigned char byte) noexcept {
    *to++ = '\\';
    switch (byte) {
    case '"':
        *to++ = '"';
        break;
    case '\\':
        *to++ = '\\';
        break;
    case '\n':
        *to++ = 'n';
        break;
    case '\r':
        *to++ = 'r';
        break;
    case '\t':
        *to++ = 't';
        break;
    case '\b':
        *to++ = 'b';
        break;
    case '\f':
        *to++ = 'f';
        break;
    default: {
        constexpr char hex[] = "0123456789abcdef";
        std::memcpy(to, "u00", 3);
        to[3] = hex[byte >> 4];
        to[4] = hex[byte & 0xF];
        to += 5;
    }
    }
    return to;
}

// A string as the json module writes it with ensure_ascii=False: quotes,
// backslashes and control characters escaped, everything else as it is.
// The string lies in a text that ends at `readable_end`: eight bytes are
// read at a time, past the string's end too while the text goes on, and
// copied before they are looked at, so that most strings, which are short,
// cost one step.
void put_string(ChunkBuffer& out, std::string_view text, const char* readable_end) {
    // Room for a piece at a time, each of whose bytes may take six, and the
    // eight copied at once: a long string does not make the chunk grow to
    // six times its size.
    constexpr std::size_t piece = 4096;
    const char* from = text.data();
    const char* const end = from + text.size();
    char* to = out.room(2 + 8 + std::min(text.size(), piece) * 6);
    *to++ = '"';
    while (from != end) {
        const char* const piece_end = from + std::min(static_cast<std::size_t>(end - from), piece);
        while (from != piece_end) {
            const auto left = static_cast<std::size_t>(piece_end - from);
            if (little_endian && (left >= 8 || readable_end - from >= 8)) {
                std::uint64_t bytes = 0;
                std::memcpy(&bytes, from, 8);
                std::memcpy(to, from, 8);
                std::uint64_t marks = to_escape(bytes);
                if (left < 8) marks &= (std::uint64_t{1} << (8 * left)) - 1;
                if (marks == 0) {
                    const std::size_t taken = std::min<std::size_t>(left, 8);
                    from += taken;
                    to += taken;
                    continue;
                }
                const auto clean = static_cast<std::size_t>(std::countr_zero(marks) / 8);
                from += clean;
                to = put_escaped(to + clean, static_cast<unsigned char>(*from++));
            } else {
                const auto byte = static_cast<unsigned char>(*from++);
                if (escape_table.escaped[byte]) {
                    to = put_escaped(to, byte);
                } else {
                    *to++ = static_cast<char>(byte);
                }
            }
        }
        if (from != end) {
            out.done(to);
            to = out.room(1 + 8 + std::min(static_cast<std::size_t>(end - from), piece) * 6);
        }
    }
    *to++ = '"';
    out.done(to);
}

void put_int(ChunkBuffer& out, std::int32_t value) {
    char* to = out.room(11);
    // Widened first: the magnitude of the smallest int32 does not fit one.
    std::int64_t wide = value;
    if (wide < 0) {
        *to++ = '-';
        wide = -wide;
    }
    char digits[10];
    int count = 0;
    auto magnitude = static_cast<std::uint32_t>(wide);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) *to++ = digits[--count];
    out.done(to);
}

// The first eight bytes of a name as a number that orders as the names do,
// so that most comparisons of two names are one comparison. The name lies
// in a text that ends at `readable_end`: eight bytes are read at once while
// the text holds them, and those past the name's end dropped.
std::uint64_t order_key(std::string_view name, const char* readable_end) noexcept {
    unsigned char bytes[8] = {};
    std::memcpy(bytes, name.data(), readable_end - name.data() >= 8 ? 8 : std::min<std::size_t>(name.size(), 8));
    std::uint64_t key = 0;
    for (const unsigned char byte : bytes) key = key << 8 | byte;
    if (name.size() < 8) key &= ~(~std::uint64_t{0} >> (8 * name.size()));
    return key;
}

// An assignment of an object or a struct, to be sorted by name and then by
// its place in the text. A name's assignments then come together, in text
// order.
struct Named {
    std::uint64_t key;
    std::string_view name;
    std::size_t node;
    bool indexed;
    // The last of the statements from `node` on, one after another, that
    // assign the same name: exports assign an indexed name thousands of
    // times in a row, which then sort as one.
    std::size_t last;
};

// An object, not a function: std::sort then compares inline.
struct Before {
    bool operator()(const Named& a, const Named& b) const noexcept {
        if (a.key != b.key) return a.key < b.key;
        if (a.name != b.name) return a.name < b.name;
        return a.node < b.node;
    }
};

// Compact output is the usual one: written by its own instance, with no
// test for line breaks anywhere.
template <bool indented>
class JsonWriter {
public:
    JsonWriter(const ParseTree& tree, const JsonForm& form, ChunkSink& sink)
        : tree_(tree), form_(form), out_(sink), floats_(form.shortest_floats, tree.text.size()) {
        // Room for the statements of most objects: the stacks then grow
        // once or not at all, where a small text costs more in growing them
        // than in writing it.
        named_.reserve(64);
        vectors_.reserve(16);
        children_.reserve(16);
    }

    void write(const std::vector<std::size_t>& objects, std::string_view before, std::string_view after) {
        // An empty view may hold no pointer, which memcpy must not be given.
        if (!before.empty()) out_.put(before);
        write_array(objects);
        if (!after.empty()) out_.put(after);
        out_.flush();
    }

private:
    void write_array(const std::vector<std::size_t>& objects) {
        if (objects.empty()) {
            out_.put("[]");
        } else {
            out_.put('[');
            for (std::size_t i = 0; i < objects.size(); ++i) {
                item(form_.level + 1, i == 0);
                object(objects[i], form_.level + 1);
                out_.flush_when_full();
            }
            line(form_.level);
            out_.put(']');
        }
    }

    // The line break and indentation before a value at this level.
    void line(std::size_t level) {
        if constexpr (!indented) return;
        const std::size_t spaces = static_cast<std::size_t>(form_.indent) * level;
        char* const to = out_.room(1 + spaces);
        *to = '\n';
        std::memset(to + 1, ' ', spaces);
        out_.done(to + 1 + spaces);
    }

    static constexpr std::string_view colon = indented ? ": " : ":";

    void put_float(std::size_t node) {
        const std::string_view text = floats_.text(tree_, node);
        char* const to = out_.room(longest_float_text);
        std::memcpy(to, text.data(), longest_float_text);
        out_.done(to + text.size());
    }

    const char* text_end() const noexcept { return tree_.text.data() + tree_.text.size(); }

    // A string of the document. Most are names and words of 16 bytes or
    // fewer with nothing to escape: those are told from two words and copied
    // in one move, here, where the call is inlined.
    void string(std::string_view text) {
        const char* const from = text.data();
        if (little_endian && text.size() <= 16 && text_end() - from >= 16) {
            const auto first_marks = [](std::size_t bytes) {
                return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
            };
            std::uint64_t words[2] = {};
            std::memcpy(words, from, 16);
            const std::uint64_t marks = (to_escape(words[0]) & first_marks(text.size())) |
                                        (text.size() > 8 ? to_escape(words[1]) & first_marks(text.size() - 8) : 0);
            if (marks == 0) {
                char* const to = out_.room(18);
                *to = '"';
                std::memcpy(to + 1, from, 16);
                to[1 + text.size()] = '"';
                out_.done(to + 2 + text.size());
                return;
            }
        }
        put_string(out_, text, text_end());
    }

    void key(std::string_view name) {
        string(name);
        out_.put(colon);
    }

    // A key the writer names itself, quoted already: nothing in it needs
    // escaping.
    void known_key(std::string_view quoted) {
        out_.put(quoted);
        out_.put(colon);
    }

    // Opens the item of a list or dict at `level`: a comma after the first.
    void item(std::size_t level, bool first) {
        if (!first) out_.put(',');
        line(level);
    }

    // An object's statements are sorted out in one walk: its properties'
    // assignments and its vector lines onto stacks that this object pops
    // before its children are written, and its children onto a stack they
    // push theirs above.
    void object(std::size_t node, std::size_t level) {
        const std::size_t named_base = named_.size();
        const std::size_t vectors_base = vectors_.size();
        const std::size_t children_base = children_.size();
        for_each_statement(tree_, node, [&](std::size_t statement) {
            switch (tree_.nodes[statement].rule) {
            case Rule::object:
                children_.push_back(statement);
                return;
            case Rule::property_assignment_vector:
                vectors_.push_back(statement);
                return;
            default: { // property_assignment, property_assignment_inline_struct
                const std::string_view name = tree_.text_of(statement + 1);
                if (named_.size() > named_base && tree_.nodes[named_.back().last].next == statement &&
                    named_.back().name == name) {
                    named_.back().last = statement;
                    return;
                }
                const bool indexed =
                    tree_.nodes[statement].rule == Rule::property_assignment && has_index(tree_, statement);
                named_.push_back(Named{order_key(name, text_end()), name, statement, indexed, statement});
            }
            }
        });
        out_.put('{');
        line(level + 1);
        known_key("\"type\"");
        string(object_type(tree_, node));
        out_.put(',');
        line(level + 1);
        known_key("\"properties\"");
        properties(named_base, level + 1);
        named_.resize(named_base);
        out_.put(',');
        line(level + 1);
        known_key("\"vector_properties\"");
        vector_properties(vectors_base, level + 1);
        vectors_.resize(vectors_base);
        out_.put(',');
        line(level + 1);
        known_key("\"children\"");
        const std::size_t children_end = children_.size();
        if (children_end == children_base) {
            out_.put("[]");
        } else {
            out_.put('[');
            for (std::size_t i = children_base; i < children_end; ++i) {
                item(level + 2, i == children_base);
                object(children_[i], level + 2);
                out_.flush_when_full();
            }
            children_.resize(children_base);
            line(level + 1);
            out_.put(']');
        }
        line(level);
        out_.put('}');
    }

    // The object's properties from its assignments on the stack from `base`:
    // a name keeps its first assignment, and a name first assigned with an
    // index also every later one, as collect_properties makes them.
    void properties(std::size_t base, std::size_t level) {
        const std::size_t end = named_.size();
        if (end == base) {
            out_.put("{}");
            return;
        }
        std::sort(named_.begin() + static_cast<std::ptrdiff_t>(base), named_.end(), Before{});
        out_.put('{');
        for (std::size_t i = base; i < end;) {
            std::size_t same = i + 1;
            while (same < end && named_[same].name == named_[i].name) ++same;
            item(level + 1, i == base);
            key(named_[i].name);
            if (named_[i].indexed) {
                out_.put('[');
                bool first = true;
                for (std::size_t at = i; at < same; ++at) {
                    const std::size_t last = named_[at].last;
                    for (std::size_t statement = named_[at].node;; statement = tree_.nodes[statement].next) {
                        indexed_entry(statement, level + 2, first);
                        first = false;
                        if (statement == last) break;
                    }
                }
                line(level + 1);
                out_.put(']');
            } else {
                assigned_value(named_[i].node, level + 1);
            }
            out_.flush_when_full();
            i = same;
        }
        line(level);
        out_.put('}');
    }

    // [index or null, value]; an inline struct has no index.
    void indexed_entry(std::size_t statement, std::size_t level, bool first) {
        item(level, first);
        out_.put('[');
        line(level + 1);
        if (tree_.nodes[statement].rule == Rule::property_assignment_inline_struct) {
            out_.put("null,");
            line(level + 1);
            members(statement, level + 1);
        } else {
            const Assignment assignment = property_assignment(tree_, statement);
            if (assignment.index) {
                put_int(out_, *assignment.index);
            } else {
                out_.put("null");
            }
            out_.put(',');
            line(level + 1);
            assigned_value(assignment, level + 1);
        }
        line(level);
        out_.put(']');
    }

    // The value of an object's assignment: a property_assignment, or a
    // property_assignment_inline_struct, which reads like a struct.
    void assigned_value(std::size_t statement, std::size_t level) {
        if (tree_.nodes[statement].rule == Rule::property_assignment_inline_struct) {
            members(statement, level);
        } else {
            assigned_value(property_assignment(tree_, statement), level);
        }
    }

    // A value part that was a line end reads as the empty string.
    void assigned_value(const Assignment& assignment, std::size_t level) {
        if (assignment.value == 0) {
            out_.put("\"\"");
        } else {
            value(assignment.value, level);
        }
    }

    // property_assignment_vector: id property_assignment_float_list, as
    // [name, [numbers]], for the statements on the stack from `base`.
    void vector_properties(std::size_t base, std::size_t level) {
        const std::size_t end = vectors_.size();
        if (end == base) {
            out_.put("[]");
            return;
        }
        for (std::size_t i = base; i < end; ++i) {
            out_.put(i == base ? '[' : ',');
            line(level + 1);
            const std::size_t name = vectors_[i] + 1;
            const std::size_t numbers = tree_.nodes[name].next;
            out_.put('[');
            line(level + 2);
            string(tree_.text_of(name));
            out_.put(',');
            line(level + 2);
            bool first_number = true;
            for (const std::size_t number : tree_.children(numbers)) {
                out_.put(first_number ? '[' : ',');
                first_number = false;
                line(level + 3);
                put_float(number);
            }
            if (first_number) {
                out_.put("[]");
            } else {
                line(level + 2);
                out_.put(']');
            }
            line(level + 1);
            out_.put(']');
            out_.flush_when_full();
        }
        line(level);
        out_.put(']');
    }

    // value: array / struct_ / float / int / reference / reference_path /
    // string
    void value(std::size_t node, std::size_t level) {
        switch (tree_.nodes[node].rule) {
        case Rule::array: {
            bool first = true;
            out_.put('[');
            for (const std::size_t element : tree_.children(node)) {
                item(level + 1, first);
                first = false;
                value(element, level + 1);
            }
            line(level);
            out_.put(']');
            return;
        }
        case Rule::struct_:
            members(node, level);
            return;
        case Rule::float_:
            put_float(node);
            return;
        case Rule::int_:
            put_int(out_, int_value(tree_, node));
            return;
        case Rule::reference:
            reference(node, level);
            return;
        case Rule::string:
            string(tree_.text_of(node));
            return;
        default: {
            const std::string_view word = tree_.text_of(node);
            if (const std::optional<bool> boolean = bare_word_boolean(word)) {
                out_.put(*boolean ? std::string_view("true") : std::string_view("false"));
            } else {
                string(word);
            }
        }
        }
    }

    // reference: id "'" reference_path "'", as {"$reference": {"path", "type"}}.
    void reference(std::size_t node, std::size_t level) {
        const std::string_view text = tree_.text_of(node);
        const std::string_view type = tree_.text_of(node + 1);
        out_.put('{');
        line(level + 1);
        known_key("\"$reference\"");
        out_.put('{');
        line(level + 2);
        known_key("\"path\"");
        string(text.substr(type.size() + 1, text.size() - type.size() - 2));
        out_.put(',');
        line(level + 2);
        known_key("\"type\"");
        string(type);
        line(level + 1);
        out_.put('}');
        line(level);
        out_.put('}');
    }

    // The property_assignment children of a struct_ or an inline struct, as a
    // dict: a name assigned again takes the later value; indexes are dropped.
    void members(std::size_t node, std::size_t level) {
        // Nested structs put theirs after these, and take them off again.
        const std::size_t base = named_.size();
        for (const std::size_t member : tree_.children(node)) {
            if (tree_.nodes[member].rule != Rule::property_assignment) continue;
            const std::string_view name = tree_.text_of(member + 1);
            named_.push_back(Named{order_key(name, text_end()), name, member, false, member});
        }
        const std::size_t end = named_.size();
        if (end == base) {
            out_.put("{}");
            return;
        }
        std::sort(named_.begin() + static_cast<std::ptrdiff_t>(base), named_.end(), Before{});
        out_.put('{');
        bool first = true;
        for (std::size_t i = base; i < end; ++i) {
            if (i + 1 < end && named_[i + 1].name == named_[i].name) continue; // the last one wins
            item(level + 1, first);
            first = false;
            const Assignment member = property_assignment(tree_, named_[i].node);
            key(member.name);
            assigned_value(member, level + 1);
        }
        named_.resize(base);
        line(level);
        out_.put('}');
    }

    const ParseTree& tree_;
    const JsonForm& form_;
    ChunkBuffer out_;
    FloatTexts floats_;
    // Stacks shared by the levels being written, each level above the one
    // that holds it.
    std::vector<Named> named_;
    std::vector<std::size_t> vectors_;
    std::vector<std::size_t> children_;
};

} // namespace

bool json_writable(const ParseTree& tree) {
    if (tree.value_depth > deepest_values) return false;
    // No deeper than it has nodes: a small text needs no walk.
    if (tree.nodes.size() <= deepest_objects) return true;
    // The ends of the objects open at the node being read.
    std::vector<std::size_t> open_ends;
    for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
        while (!open_ends.empty() && open_ends.back() <= node) open_ends.pop_back();
        if (tree.nodes[node].rule != Rule::object) continue;
        open_ends.push_back(tree.nodes[node].next);
        if (open_ends.size() > deepest_objects) return false;
    }
    return true;
}

void write_objects_json(const ParseTree& tree, const JsonForm& form, ChunkSink& sink, std::string_view before,
                        std::string_view after) {
    if (form.indent < 0) {
        JsonWriter<false>(tree, form, sink).write(object_nodes(tree, 0), before, after);
    } else {
        JsonWriter<true>(tree, form, sink).write(object_nodes(tree, 0), before, after);
    }
}

} // namespace brelk
