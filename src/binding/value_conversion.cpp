#include "binding/value_conversion.hpp"

#include "binding/boundary.hpp"
#include "binding/process_state.hpp"
#include "binding/t3d_classes.hpp"
#include "binding/text_objects.hpp"
#include "core/grammar/inlining.hpp"
#include "core/text/number_conversion.hpp"
#include "core/text/unaligned_load.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace brelk {
namespace {

// One level of nested structs or arrays. Conversion recurses with the
// nesting, so a deep enough value would overflow the C stack; the
// interpreter's recursion limit turns that into RecursionError instead.
// A document whose values nest no deeper than `unguarded_depth` counts no
// levels: the reads check the stack's room for the document's depth first
// (t3d_classes.cpp), and a level counted is two calls into the interpreter,
// each reading the thread state.
class NestingGuard {
public:
    static constexpr std::size_t unguarded_depth = 16;

    explicit NestingGuard(bool counted) : counted_(counted) {
        if (counted_ && Py_EnterRecursiveCall(" while converting a T3D value") != 0) throw PythonErrorSet();
    }
    ~NestingGuard() {
        if (counted_) Py_LeaveRecursiveCall();
    }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    bool counted_;
};

// Lists are made at their final size and filled by position.
PyRef new_list(std::size_t size) { return PyRef::steal(check_new(PyList_New(static_cast<Py_ssize_t>(size)))); }

// PyList_SetItem takes the item over, and fails only for what is no list or
// a position past its end, which a list made here at its size, filled by
// position, never meets: its result is not looked at (a compare and a
// branch for each item of every list).
void set_list_item(const PyRef& list, std::size_t position, PyRef item) noexcept {
    static_cast<void>(PyList_SetItem(list.get(), static_cast<Py_ssize_t>(position), item.release()));
}

// The same for an item lent for the call, of which the list takes a
// reference of its own.
void set_lent_list_item(const PyRef& list, std::size_t position, PyObject* item) noexcept {
    Py_INCREF(item);
    static_cast<void>(PyList_SetItem(list.get(), static_cast<Py_ssize_t>(position), item));
}

// One call, where making the tuple and setting its items would be three:
// every vector line and indexed entry makes a pair.
PyRef pair(PyObject* first, PyObject* second) { return PyRef::steal(check_new(PyTuple_Pack(2, first, second))); }

// The list of what make(statement) gives for each statement of one rule in
// an object.
template <class Make>
BRELK_ALWAYS_INLINE PyRef statements_to_python(const ParseTree& tree, std::size_t object, Rule rule, Make&& make) {
    const StatementsOfRule statements(tree, object, rule);
    PyRef list = new_list(statements.size());
    for (std::size_t i = 0; i < statements.size(); ++i) set_list_item(list, i, make(statements[i]));
    return list;
}

PyRef new_dict() { return PyRef::steal(check_new(PyDict_New())); }

// Whether a str was made from `text`: its UTF-8 form is that text.
bool str_holds(PyObject* str, std::string_view text) {
    Py_ssize_t size = 0;
    const char* const utf8 = check(PyUnicode_AsUTF8AndSize(str, &size));
    return std::string_view(utf8, static_cast<std::size_t>(size)) == text;
}

// Widened exactly: 0.1 stays 0.10000000149011612, the value actually stored.
PyRef float_text_to_python(std::string_view text) {
    return PyRef::steal(check_new(PyFloat_FromDouble(static_cast<double>(convert_float(text)))));
}

// The tables, made at their first use. The state is asked for once per
// conversion: each ask is a call.
TextObjects& shared_names(ProcessState& state) {
    TextObjects*& names = state.names;
    if (names == nullptr) names = new TextObjects(str_to_python, str_holds);
    return *names;
}

TextObjects& shared_floats(ProcessState& state) {
    // A number text longer than a key is rare: it is converted anew each
    // time, and passes the table by.
    TextObjects*& floats = state.floats;
    if (floats == nullptr) floats = new TextObjects(float_text_to_python, nullptr);
    return *floats;
}

// The first names of one object's properties, each with its str (a key of
// the dict, so borrowed from there) and the value the dict holds for it, in
// room on the stack. Most objects have a few names, and those are compared
// in turn, by their text. Past them the names are looked up by the str's own
// hash, which the str caches and which is seeded per process, so that no
// choice of names makes the probes long; names of equal hashes are told
// apart by their text.
class FirstNames {
public:
    struct Name {
        // The text's bytes and size, not a string_view, whose constructor
        // would zero the room of every name each time an object is read.
        const char* text_data;
        std::size_t text_size;
        PyObject* key;
        PyObject* value;
        bool indexed;
        Py_hash_t hash; // once the names are looked up by hash

        std::string_view text() const noexcept { return {text_data, text_size}; }
    };

    // Most objects hold fewer names than this.
    static constexpr std::size_t capacity = 32;

    static Py_hash_t hash_of(PyObject* key) { return check(PyObject_Hash(key)); }

    FirstNames() noexcept = default;
    FirstNames(const FirstNames&) = delete;
    FirstNames& operator=(const FirstNames&) = delete;

    bool full() const noexcept { return count_ == capacity; }
    const Name* begin() const noexcept { return names_; }
    const Name* end() const noexcept { return names_ + count_; }

    // Whether find() and add() need the hash of the name's str, which is
    // then given as `hash` (else 0).
    bool by_hash() const noexcept { return count_ > compared_in_turn; }

    // The entry of `name`, or null if it has none.
    const Name* find(std::string_view name, Py_hash_t hash) const noexcept {
        if (!by_hash()) {
            for (const Name& given : *this) {
                if (given.text() == name) return &given;
            }
            return nullptr;
        }
        for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
            const std::uint8_t position = index_[at];
            if (position == 0) return nullptr;
            const Name& given = names_[position - 1];
            if (given.hash == hash && given.text() == name) return &given;
        }
    }

    // Adds a name that find() did not find, while not full.
    void add(const Name& name) {
        const bool was_by_hash = by_hash();
        names_[count_++] = name;
        if (was_by_hash) {
            index(count_);
        } else if (by_hash()) {
            // From now on the names are looked up by hash.
            std::fill_n(index_, index_size, std::uint8_t{0});
            for (std::size_t position = 1; position <= count_; ++position) {
                names_[position - 1].hash = hash_of(names_[position - 1].key);
                index(position);
            }
        }
    }

private:
    static constexpr std::size_t compared_in_turn = 8;
    // Half full at most, so that a probe soon meets a free slot.
    static constexpr std::size_t index_size = capacity * 2;
    static constexpr std::size_t mask = index_size - 1;

    void index(std::size_t position) noexcept {
        std::size_t at = static_cast<std::size_t>(names_[position - 1].hash) & mask;
        while (index_[at] != 0) at = (at + 1) & mask;
        index_[at] = static_cast<std::uint8_t>(position);
    }

    Name names_[capacity];
    // Positions + 1 of the names, by hash; 0 marks a free slot. Filled once
    // the names are past those compared in turn.
    std::uint8_t index_[index_size];
    std::size_t count_ = 0;
};

IntObjects& shared_ints(ProcessState& state) {
    IntObjects*& ints = state.ints;
    if (ints == nullptr) ints = new IntObjects();
    return *ints;
}

// Makes the Python form of the values of one document.
class Converter {
public:
    explicit Converter(const ParseTree& tree) : Converter(tree, process_state()) {}
    Converter(const ParseTree& tree, ProcessState& state)
        : tree_(tree), names_(shared_names(state)), floats_(shared_floats(state)), ints_(shared_ints(state)),
          levels_counted_(tree.value_depth > NestingGuard::unguarded_depth) {}

    // The str of a name, shared by every dict that has the name.
    PyRef name(std::string_view text) const { return names_.get(text); }

    // Calls use(key) with the str of a name, lent by the table for the call
    // (see TextObjects::with).
    template <class Use>
    decltype(auto) with_name(std::string_view text, Use&& use) const {
        return names_.with(text, use);
    }

    void set_dict_item(const PyRef& dict, std::string_view name, const Lent& value) const {
        names_.with(name, [&](PyObject* key) { check(PyDict_SetItem(dict.get(), key, value.get())); });
    }

    // value: array / struct_ / float / int / reference / reference_path / string
    PyRef value(std::size_t node) const {
        switch (tree_.nodes[node].rule) {
        case Rule::array:
            return array(node);
        case Rule::struct_:
            return members(node);
        case Rule::float_:
            return floats_.get(tree_.text_of(node));
        case Rule::int_:
            return ints_.get(int_value(tree_, node));
        case Rule::reference:
            return wrap_reference(tree_, node);
        case Rule::string:
            return str_to_python(tree_.text_of(node));
        default:
            return bare_word(tree_.text_of(node));
        }
    }

    // The same, for a container that takes its own reference: a number is
    // lent from its table.
    Lent lent_value(std::size_t node) const {
        switch (tree_.nodes[node].rule) {
        case Rule::float_:
            return floats_.lend(tree_.text_of(node));
        case Rule::int_:
            return ints_.lend(int_value(tree_, node));
        default:
            return value(node);
        }
    }

    // The value of an object's assignment: a property_assignment, or a
    // property_assignment_inline_struct, which reads like a struct.
    PyRef assigned_value(std::size_t statement) const {
        if (tree_.nodes[statement].rule == Rule::property_assignment_inline_struct) return members(statement);
        return assigned_value(property_assignment(tree_, statement));
    }
    Lent lent_assigned_value(std::size_t statement) const {
        if (tree_.nodes[statement].rule == Rule::property_assignment_inline_struct) return members(statement);
        return lent_assigned_value(property_assignment(tree_, statement));
    }

    PyRef property(const PropertyAssignments& property) const {
        if (!property.indexed) return assigned_value(property.first);
        PyRef list = new_list(1 + property.later.size());
        set_list_item(list, 0, indexed_entry(property.first));
        for (std::size_t i = 0; i < property.later.size(); ++i) {
            set_list_item(list, i + 1, indexed_entry(property.later[i]));
        }
        return list;
    }

    // The list of a name first assigned with an index, holding that entry
    // and those of the assignments of the name that follow it up to `end`,
    // with nothing between them (an array written out, such as a terrain's
    // bitmap: hundreds of entries). The list is made at the size of that run,
    // so that its entries are set by position, where appending each would
    // take a call more; `after` is set to the statement past the run.
    BRELK_NOINLINE PyRef indexed_entries(std::size_t first, std::size_t end, std::size_t& after) const {
        const std::string_view name = tree_.text_of(first + 1);
        std::size_t count = 1;
        after = tree_.nodes[first].next;
        for (; after != end && is_assignment_of(after, name); after = tree_.nodes[after].next) ++count;
        PyRef list = new_list(count);
        std::size_t statement = first;
        for (std::size_t position = 0; position < count; ++position, statement = tree_.nodes[statement].next) {
            set_list_item(list, position, indexed_entry(statement));
        }
        return list;
    }

    // (index or None, value); an inline struct has no index.
    PyRef indexed_entry(std::size_t statement) const {
        if (tree_.nodes[statement].rule == Rule::property_assignment_inline_struct) {
            return pair(Py_None, members(statement).get());
        }
        const Assignment assignment = property_assignment(tree_, statement);
        const Lent index = assignment.index ? ints_.lend(*assignment.index) : Lent::borrowed(Py_None);
        return pair(index.get(), lent_assigned_value(assignment).get());
    }

    // property_assignment_vector: id property_assignment_float_list
    BRELK_ALWAYS_INLINE PyRef vector_property(std::size_t node) const {
        const std::size_t name = node + 1;
        const PyRef components = float_list(tree_.nodes[name].next);
        return names_.with(tree_.text_of(name), [&](PyObject* key) { return pair(key, components.get()); });
    }

private:
    // Whether a statement assigns `name`, with an index or not. The names
    // of a run are equal, so they are compared to the end: a word at a
    // time, inline, where memcmp would be a call for each.
    bool is_assignment_of(std::size_t statement, std::string_view name) const noexcept {
        const Rule rule = tree_.nodes[statement].rule;
        if (rule != Rule::property_assignment && rule != Rule::property_assignment_inline_struct) return false;
        const std::string_view given = tree_.text_of(statement + 1);
        const std::size_t size = name.size();
        if (given.size() != size) return false;
        if (size < 8) return given == name;
        for (std::size_t at = 0; at + 8 < size; at += 8) {
            if (load_unaligned<std::uint64_t>(given.data() + at) != load_unaligned<std::uint64_t>(name.data() + at))
                return false;
        }
        return load_unaligned<std::uint64_t>(given.data() + size - 8) ==
               load_unaligned<std::uint64_t>(name.data() + size - 8);
    }

    // property_assignment_float_list: float+. A float without an exponent
    // is one node, so the list's nodes are its floats, one after another,
    // until one has an exponent (whose int is a node inside the float's).
    // The nodes, the text and the table are held in locals: as far as the
    // compiler knows, each call into CPython may change the members.
    BRELK_ALWAYS_INLINE PyRef float_list(std::size_t node) const {
        const ParseNode* const nodes = &tree_.nodes[0];
        const char* const text = tree_.text.data();
        TextObjects& floats = floats_;
        const std::size_t first = node + 1;
        const std::size_t end = nodes[node].next;
        PyRef list = new_list(end - first);
        for (std::size_t component = first; component != end; ++component) {
            const ParseNode& number = nodes[component];
            if (number.next != component + 1) return float_list_from(node, list.get(), component);
            floats.with({text + number.start, number.end - number.start},
                        [&](PyObject* lent) { set_lent_list_item(list, component - first, lent); });
        }
        return list;
    }

    // The floats of a list from `component`, the first with an exponent, on,
    // after those read before it into `read`, which has room for more. Each
    // float is looked up once, as the table counts its lookups.
    BRELK_NOINLINE PyRef float_list_from(std::size_t node, PyObject* read, std::size_t component) const {
        const std::size_t end = tree_.nodes[node].next;
        const std::size_t read_count = component - (node + 1);
        std::size_t count = read_count;
        for (std::size_t at = component; at != end; at = tree_.nodes[at].next) ++count;
        PyRef list = new_list(count);
        for (std::size_t position = 0; position < read_count; ++position) {
            set_lent_list_item(list, position, check(PyList_GetItem(read, static_cast<Py_ssize_t>(position))));
        }
        std::size_t position = read_count;
        for (std::size_t at = component; at != end; at = tree_.nodes[at].next) {
            set_list_item(list, position++, floats_.get(tree_.text_of(at)));
        }
        return list;
    }

    // array: value+
    PyRef array(std::size_t node) const {
        const NestingGuard guard(levels_counted_);
        PyRef list = new_list(tree_.child_count(node));
        std::size_t position = 0;
        for (const std::size_t element : tree_.children(node)) set_list_item(list, position++, value(element));
        return list;
    }

    // The property_assignment children of a struct_ or an inline struct, as a
    // dict: a name assigned again keeps its place and takes the later value,
    // and indexes are dropped.
    PyRef members(std::size_t node) const {
        const NestingGuard guard(levels_counted_);
        PyRef dict = new_dict();
        for (const std::size_t member : tree_.children(node)) {
            if (tree_.nodes[member].rule != Rule::property_assignment) continue;
            const Assignment assignment = property_assignment(tree_, member);
            set_dict_item(dict, assignment.name, lent_assigned_value(assignment));
        }
        return dict;
    }

    // A value part that was a line end reads as the empty string.
    PyRef assigned_value(const Assignment& assignment) const {
        return assignment.value != 0 ? value(assignment.value) : str_to_python({});
    }
    Lent lent_assigned_value(const Assignment& assignment) const {
        return assignment.value != 0 ? lent_value(assignment.value) : str_to_python({});
    }

    static PyRef bare_word(std::string_view word) {
        if (const std::optional<bool> boolean = bare_word_boolean(word)) return PyRef::steal(PyBool_FromLong(*boolean));
        return str_to_python(word);
    }

    const ParseTree& tree_;
    TextObjects& names_;
    TextObjects& floats_;
    IntObjects& ints_;
    // Whether the levels of nested values are counted (NestingGuard).
    bool levels_counted_;
};

} // namespace

PyRef str_to_python(std::string_view text) {
    return PyRef::steal(check_new(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))));
}

PyRef properties_to_python(const SharedDocument& document, std::size_t object) {
    // Whether a name is new is asked of a table of the first names, which is
    // cheaper than asking the dict; past them, of the dict, since a table for
    // thousands of names would cost more in cache misses than it saves. The
    // lists of names first assigned with an index are remembered there, since
    // a value's list cannot be told from them by looking. The entries of an
    // indexed name mostly follow one another, so the name just seen is
    // compared first, which spares making and hashing its key again.
    struct DictStore {
        struct Held {
            PyObject* value; // borrowed from the dict
            bool indexed;
            explicit operator bool() const noexcept { return value != nullptr; }
        };

        // A constructor, not aggregate initialisation, which would zero the
        // room of the names first.
        DictStore(const Converter& used, std::size_t end) : converter(used), dict(new_dict()), statements_end(end) {}

        const Converter& converter;
        PyRef dict;
        std::size_t statements_end;
        // The statements up to here went into an indexed name's list with
        // the first of their run (Converter::indexed_entries).
        std::size_t run_end = 0;
        FirstNames first_names;
        // Made once the first names are full, past which it is asked: most
        // objects never get there, and an empty set still costs a few stores
        // to make and a call to clear when it goes.
        std::optional<std::unordered_set<PyObject*>> indexed_lists;
        std::string_view last_name;
        Held last_held{nullptr, false};

        Held add_first(std::string_view name, std::size_t statement, bool indexed) {
            if (statement < run_end) return Held{nullptr, false};
            if (last_held.value != nullptr && name == last_name) return last_held;
            const Held held = find_or_add(name, statement, indexed);
            last_name = name;
            last_held = held ? held : Held{last_added, indexed};
            return held;
        }

        Held find_or_add(std::string_view name, std::size_t statement, bool indexed) {
            if (!first_names.full()) {
                const Py_hash_t hash = first_names.by_hash() ? converter.with_name(name, FirstNames::hash_of) : 0;
                if (const FirstNames::Name* given = first_names.find(name, hash)) {
                    return Held{given->value, given->indexed};
                }
                // The key is taken from the names' table once the value is
                // made, lent for the setting: making the value may look names
                // up, which can put a key out of the table, so a key taken
                // before would have to be held (a reference taken and
                // dropped, two calls).
                const Lent value = value_of(statement, indexed);
                PyObject* key = nullptr;
                converter.with_name(name, [&](PyObject* lent_key) {
                    check(PyDict_SetItem(dict.get(), lent_key, value.get()));
                    key = lent_key; // held by the dict from now on
                });
                last_added = value.get();
                first_names.add({name.data(), name.size(), key, last_added, indexed, hash});
                if (first_names.full()) {
                    indexed_lists.emplace();
                    for (const FirstNames::Name& given : first_names) {
                        if (given.indexed) indexed_lists->insert(given.value);
                    }
                }
                return Held{nullptr, indexed};
            }
            const PyRef key = converter.name(name);
            if (PyObject* held = PyDict_GetItemWithError(dict.get(), key.get())) {
                return Held{held, indexed_lists->contains(held)};
            }
            if (PyErr_Occurred() != nullptr) throw PythonErrorSet();
            const Lent value = value_of(statement, indexed);
            check(PyDict_SetItem(dict.get(), key.get(), value.get()));
            last_added = value.get();
            if (indexed) indexed_lists->insert(last_added);
            return Held{nullptr, indexed};
        }
        void add_later(Held held, std::size_t statement) {
            const PyRef entry = converter.indexed_entry(statement);
            check(PyList_Append(held.value, entry.get()));
        }

        // The value of a name's first assignment.
        Lent value_of(std::size_t statement, bool indexed) {
            if (indexed) return converter.indexed_entries(statement, statements_end, run_end);
            return converter.lent_assigned_value(statement);
        }

        // The value put in the dict last, borrowed from there.
        PyObject* last_added = nullptr;
    };
    const ObjectStatements statements = object_statements(document->tree, object);
    if (statements.empty()) return new_dict();
    const Converter converter(document->tree);
    DictStore store(converter, statements.end);
    collect_properties(document->tree, object, store);
    return std::move(store.dict);
}

PyRef property_to_python(const SharedDocument& document, const PropertyAssignments& property) {
    return Converter(document->tree).property(property);
}

PyRef vector_properties_to_python(const SharedDocument& document, std::size_t object) {
    const Converter converter(document->tree);
    return statements_to_python(document->tree, object, Rule::property_assignment_vector,
                                [&](std::size_t vector) { return converter.vector_property(vector); });
}

PyRef children_to_python(const SharedDocument& document, std::size_t object) {
    return statements_to_python(document->tree, object, Rule::object,
                                [&](std::size_t child) { return wrap_object(document, child); });
}

PyRef top_level_objects_to_python(const SharedDocument& document) {
    // t3d: a few children, objects among them: counted, then made, which
    // allocates nothing besides the list.
    const ParseTree& tree = document->tree;
    std::size_t count = 0;
    for (const std::size_t child : tree.children(0)) count += tree.nodes[child].rule == Rule::object ? 1 : 0;
    PyRef list = new_list(count);
    std::size_t position = 0;
    for (const std::size_t child : tree.children(0)) {
        if (tree.nodes[child].rule == Rule::object) set_list_item(list, position++, wrap_object(document, child));
    }
    return list;
}

} // namespace brelk
