#pragma once

#include "core/grammar/parse_tree.hpp"

#include <cstddef>
#include <string_view>

namespace brelk {

// How the objects of a tree are written as JSON.
struct JsonForm {
    // The shortest decimal of each 32-bit float, or the double that holds it
    // exactly.
    bool shortest_floats = true;
    // Spaces per level, each value on a line of its own; negative for
    // compact output, with nothing between tokens.
    int indent = -1;
    // The level in the document of the objects' array.
    std::size_t level = 0;
};

// Takes the output a chunk at a time. It may throw: writing stops there.
class ChunkSink {
public:
    virtual void write(std::string_view chunk) = 0;

protected:
    ChunkSink() = default;
    ~ChunkSink() = default;
    ChunkSink(const ChunkSink&) = default;
    ChunkSink& operator=(const ChunkSink&) = default;
};

// Whether write_objects_json writes every value of this tree: objects and
// values nest no deeper than the writer goes, as it recurses with them.
bool json_writable(const ParseTree& tree);

// Writes the top-level objects of a tree as a JSON array: each object as
// {"type", "properties", "vector_properties", "children"}, properties and
// struct members with their names sorted, in chunks of about 64 KiB, with
// `before` ahead of the array and `after` behind it: the whole of a small
// text's output then goes in one chunk.
void write_objects_json(const ParseTree& tree, const JsonForm& form, ChunkSink& sink, std::string_view before = {},
                        std::string_view after = {});

} // namespace brelk
