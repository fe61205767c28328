#include "core/output/json_writer.hpp"

#include "core/output/float_text.hpp"
#include "core/tree/tree_reading.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brelk {
namespace {

// The writer recurses once per level of objects and of values; deeper
// texts are left to the command's other path.
constexpr std::size_t deepest_objects = 200;
constexpr std::size_t deepest_values = 200;

// Output is handed on once it holds this much.
constexpr std::size_t chunk_size = std::size_t{1} << 16;

// The text of each float met, by its bits: exports repeat their coordinates
// thousands of times, and working out a shortest decimal costs several
// conversions. Grows with the floats of a text, and starts again when full,
// as a text may hold millions.
class FloatTexts {
public:
    explicit FloatTexts(bool shortest) : shortest_(shortest), slots_(256) {}

    std::string_view text(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        std::size_t at = slot_of(bits);
        while (slots_[at].size != 0) {
            if (slots_[at].bits == bits) return {slots_[at].text, slots_[at].size};
            at = (at + 1) & (slots_.size() - 1);
        }
        made_ = shortest_ ? float32_shortest_text(value) : float32_exact_text(value);
        if (made_.size() > sizeof(Slot::text)) return made_;
        Slot& slot = slots_[at];
        slot.bits = bits;
        slot.size = static_cast<std::uint8_t>(made_.size());
        std::memcpy(slot.text, made_.data(), made_.size());
        if (++used_ * 2 > slots_.size()) make_room();
        return made_;
    }

private:
    // 32 bytes: two to a cache line.
    struct Slot {
        std::uint32_t bits = 0;
        std::uint8_t size = 0; // 0 for a free slot: no text is empty
        char text[27] = {};
    };
    static constexpr std::size_t most_slots = std::size_t{1} << 16;

    std::size_t slot_of(std::uint32_t bits) const noexcept {
        return static_cast<std::size_t>((bits * 0x9E3779B1u) >> 8) & (slots_.size() - 1);
    }

    void make_room() {
        std::vector<Slot> old(slots_.size() < most_slots ? slots_.size() * 2 : slots_.size());
        old.swap(slots_);
        used_ = 0;
        if (slots_.size() == old.size()) return; // full size: starts again
        for (const Slot& slot : old) {
            if (slot.size == 0) continue;
            std::size_t at = slot_of(slot.bits);
            while (slots_[at].size != 0) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
            ++used_;
        }
    }

    bool shortest_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::string made_;
};

// A string as the json module writes it with ensure_ascii=False: quotes,
// backslashes and control characters escaped, everything else as it is.
void append_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(text, start, i - start);
        start = i + 1;
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default: {
            constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
        }
    }
    out.append(text, start, text.size() - start);
    out += '"';
}

// One property of an object: its first assignment and, for a name first
// assigned with an index, every later one.
struct Property {
    std::string_view name;
    std::size_t first;
    bool indexed;
    std::vector<std::size_t> later;
};

// The store collect_properties fills. Names are looked up one by one while
// they are few, as most objects hold few, and through a map past that.
class PropertyList {
public:
    struct Held {
        Property* property;
        bool indexed;
        explicit operator bool() const noexcept { return property != nullptr; }
    };

    explicit PropertyList(std::vector<Property>& properties) : properties_(properties) { properties_.clear(); }

    Held add_first(std::string_view name, std::size_t statement, bool indexed) {
        if (Property* held = find(name)) return Held{held, held->indexed};
        properties_.push_back(Property{name, statement, indexed, {}});
        if (!by_name_.empty() || properties_.size() > few) {
            if (by_name_.empty()) {
                for (std::size_t i = 0; i < properties_.size(); ++i) by_name_.emplace(properties_[i].name, i);
            } else {
                by_name_.emplace(name, properties_.size() - 1);
            }
        }
        return Held{nullptr, indexed};
    }

    void add_later(Held held, std::size_t statement) { held.property->later.push_back(statement); }

private:
    static constexpr std::size_t few = 16;

    Property* find(std::string_view name) {
        if (by_name_.empty()) {
            for (Property& property : properties_) {
                if (property.name == name) return &property;
            }
            return nullptr;
        }
        const auto found = by_name_.find(name);
        return found == by_name_.end() ? nullptr : &properties_[found->second];
    }

    std::vector<Property>& properties_;
    std::unordered_map<std::string_view, std::size_t> by_name_;
};

bool by_name(const Property& a, const Property& b) noexcept { return a.name < b.name; }

class JsonWriter {
public:
    JsonWriter(const ParseTree& tree, const JsonForm& form, ChunkSink& sink)
        : tree_(tree), form_(form), sink_(sink), floats_(form.shortest_floats), colon_(form.indent < 0 ? ":" : ": ") {}

    void write(const std::vector<std::size_t>& objects) {
        object_array(objects, form_.level);
        flush();
    }

private:
    void flush() {
        if (out_.empty()) return;
        sink_.write(out_);
        out_.clear();
    }

    void flush_when_full() {
        if (out_.size() >= chunk_size) flush();
    }

    // The line break and indentation before a value at this level.
    void line(std::size_t level) {
        if (form_.indent < 0) return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(form_.indent) * level, ' ');
    }

    void key(std::string_view name) {
        append_string(out_, name);
        out_ += colon_;
    }

    // Opens the item of a list or dict at `level`: a comma after the first.
    void item(std::size_t level, bool first) {
        if (!first) out_ += ',';
        line(level);
    }

    void object_array(const std::vector<std::size_t>& objects, std::size_t level) {
        if (objects.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        for (std::size_t i = 0; i < objects.size(); ++i) {
            item(level + 1, i == 0);
            object(objects[i], level + 1);
            flush_when_full();
        }
        line(level);
        out_ += ']';
    }

    void object(std::size_t node, std::size_t level) {
        out_ += '{';
        line(level + 1);
        key("type");
        append_string(out_, object_type(tree_, node));
        out_ += ',';
        line(level + 1);
        key("properties");
        properties(node, level + 1);
        out_ += ',';
        line(level + 1);
        key("vector_properties");
        vector_properties(node, level + 1);
        out_ += ',';
        line(level + 1);
        key("children");
        object_array(object_nodes(tree_, node), level + 1);
        line(level);
        out_ += '}';
    }

    void properties(std::size_t object, std::size_t level) {
        PropertyList list(properties_);
        collect_properties(tree_, object, list);
        if (properties_.empty()) {
            out_ += "{}";
            return;
        }
        // The list is this object's alone until it is written: children are
        // written after.
        std::sort(properties_.begin(), properties_.end(), by_name);
        out_ += '{';
        for (std::size_t i = 0; i < properties_.size(); ++i) {
            const Property& property = properties_[i];
            item(level + 1, i == 0);
            key(property.name);
            if (property.indexed) {
                out_ += '[';
                indexed_entry(property.first, level + 2, true);
                for (const std::size_t statement : property.later) indexed_entry(statement, level + 2, false);
                line(level + 1);
                out_ += ']';
            } else {
                assigned_value(property.first, level + 1);
            }
            flush_when_full();
        }
        line(level);
        out_ += '}';
    }

    // [index or null, value]; an inline struct has no index.
    void indexed_entry(std::size_t statement, std::size_t level, bool first) {
        item(level, first);
        out_ += '[';
        line(level + 1);
        if (tree_.nodes[statement].rule == Rule::property_assignment_inline_struct) {
            out_ += "null,";
            line(level + 1);
            members(statement, level + 1);
        } else {
            const Assignment assignment = property_assignment(tree_, statement);
            out_ += assignment.index ? std::to_string(*assignment.index) : std::string("null");
            out_ += ',';
            line(level + 1);
            assigned_value(assignment, level + 1);
        }
        line(level);
        out_ += ']';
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
            out_ += "\"\"";
        } else {
            value(assignment.value, level);
        }
    }

    // property_assignment_vector: id property_assignment_float_list, as
    // [name, [numbers]].
    void vector_properties(std::size_t object, std::size_t level) {
        bool first = true;
        for_each_statement(tree_, object, [&](std::size_t statement) {
            if (tree_.nodes[statement].rule != Rule::property_assignment_vector) return;
            out_ += first ? "[" : ",";
            line(level + 1);
            first = false;
            const std::size_t name = statement + 1;
            const std::size_t numbers = tree_.nodes[name].next;
            out_ += '[';
            line(level + 2);
            append_string(out_, tree_.text_of(name));
            out_ += ',';
            line(level + 2);
            bool first_number = true;
            for (const std::size_t number : tree_.children(numbers)) {
                out_ += first_number ? "[" : ",";
                first_number = false;
                line(level + 3);
                out_ += floats_.text(float_value(tree_, number));
            }
            if (first_number) {
                out_ += "[]";
            } else {
                line(level + 2);
                out_ += ']';
            }
            line(level + 1);
            out_ += ']';
            flush_when_full();
        });
        if (first) {
            out_ += "[]";
            return;
        }
        line(level);
        out_ += ']';
    }

    // value: array / struct_ / float / int / reference / reference_path /
    // string
    void value(std::size_t node, std::size_t level) {
        switch (tree_.nodes[node].rule) {
        case Rule::array: {
            bool first = true;
            out_ += '[';
            for (const std::size_t element : tree_.children(node)) {
                item(level + 1, first);
                first = false;
                value(element, level + 1);
            }
            line(level);
            out_ += ']';
            return;
        }
        case Rule::struct_:
            members(node, level);
            return;
        case Rule::float_:
            out_ += floats_.text(float_value(tree_, node));
            return;
        case Rule::int_:
            out_ += std::to_string(int_value(tree_, node));
            return;
        case Rule::reference:
            reference(node, level);
            return;
        case Rule::string:
            append_string(out_, tree_.text_of(node));
            return;
        default: {
            const std::string_view word = tree_.text_of(node);
            if (const std::optional<bool> boolean = bare_word_boolean(word)) {
                out_ += *boolean ? "true" : "false";
            } else {
                append_string(out_, word);
            }
        }
        }
    }

    // reference: id "'" reference_path "'", as {"$reference": {"path", "type"}}.
    void reference(std::size_t node, std::size_t level) {
        const std::string_view text = tree_.text_of(node);
        const std::string_view type = tree_.text_of(node + 1);
        out_ += '{';
        line(level + 1);
        key("$reference");
        out_ += '{';
        line(level + 2);
        key("path");
        append_string(out_, text.substr(type.size() + 1, text.size() - type.size() - 2));
        out_ += ',';
        line(level + 2);
        key("type");
        append_string(out_, type);
        line(level + 1);
        out_ += '}';
        line(level);
        out_ += '}';
    }

    // The property_assignment children of a struct_ or an inline struct, as a
    // dict: a name assigned again takes the later value; indexes are dropped.
    void members(std::size_t node, std::size_t level) {
        // Nested structs put theirs after these, and take them off again.
        const std::size_t base = members_.size();
        for (const std::size_t member : tree_.children(node)) {
            if (tree_.nodes[member].rule != Rule::property_assignment) continue;
            members_.push_back(property_assignment(tree_, member));
        }
        if (members_.size() == base) {
            out_ += "{}";
            return;
        }
        const auto begin = members_.begin() + static_cast<std::ptrdiff_t>(base);
        std::stable_sort(begin, members_.end(),
                         [](const Assignment& a, const Assignment& b) { return a.name < b.name; });
        const std::size_t end = members_.size();
        out_ += '{';
        bool first = true;
        for (std::size_t i = base; i < end; ++i) {
            if (i + 1 < end && members_[i + 1].name == members_[i].name) continue; // the last one wins
            item(level + 1, first);
            first = false;
            const Assignment member = members_[i];
            key(member.name);
            assigned_value(member, level + 1);
        }
        members_.resize(base);
        line(level);
        out_ += '}';
    }

    const ParseTree& tree_;
    const JsonForm& form_;
    ChunkSink& sink_;
    FloatTexts floats_;
    std::string_view colon_;
    std::string out_;
    std::vector<Property> properties_;
    std::vector<Assignment> members_;
};

} // namespace

bool json_writable(const ParseTree& tree) {
    if (tree.value_depth > deepest_values) return false;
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

void write_objects_json(const ParseTree& tree, const JsonForm& form, ChunkSink& sink) {
    JsonWriter(tree, form, sink).write(object_nodes(tree, 0));
}

} // namespace brelk
