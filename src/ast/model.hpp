#pragma once

#include "ast/name_map.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brelk {

// A type word and a quoted path, as in StaticMesh'/Game/Rock.Rock'.
struct T3dReference {
    std::string type_;
    std::string path;
};

struct T3dValue;
using ValueMap = NameMap<T3dValue>;

// The value of one property. String and Identifier (quoted text and bare
// word) stay distinct kinds, as do Struct and InlineStruct, although Python
// sees each pair alike.
struct T3dValue {
    using Int = std::int32_t;
    using Float = float;
    using Bool = bool;
    struct String {
        std::string text;
    };
    struct Struct {
        ValueMap members;
    };
    struct InlineStruct {
        ValueMap members;
    };
    // Held through a pointer: in place it would make every value twice as large.
    using Reference = std::unique_ptr<const T3dReference>;
    struct Identifier {
        std::string text;
    };
    using Array = std::vector<T3dValue>;

    std::variant<Int, Float, Bool, String, Struct, InlineStruct, Reference, Identifier, Array> kind;
};

struct IndexedEntry {
    std::optional<std::int32_t> index;
    T3dValue value;
};

// Single: the name was first assigned without an index. Indexed: it was
// first assigned with one, and every later assignment was appended.
struct T3dProperty {
    using Single = T3dValue;
    using Indexed = std::vector<IndexedEntry>;

    std::variant<Single, Indexed> kind;
};

struct VectorProperty {
    std::string name;
    std::vector<float> components;
};

// The properties of one Begin ... End block. A block is kept as its node in
// the parse tree; its properties and vector lines are built when read.
using PropertyMap = NameMap<T3dProperty>;

} // namespace brelk
