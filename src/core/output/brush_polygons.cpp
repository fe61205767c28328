/*
 * Reads a brush's polygons from a T3D parse tree and writes them as OBJ records. Reading walks
 * from the brush or its list to Polygon blocks and their statements, gathering all vertices in one
 * flat array and the texture, normal and mapping per polygon. One polygon outside the plain cases
 * ends the whole read without a result. Writing places each polygon in the world and puts its face
 * line last, because faces count back from the latest records.
 */
#include "core/output/brush_polygons.hpp"

#include "core/text/number_conversion.hpp"
#include "core/tree/tree_reading.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

// The numbers must come out as the command's Python path computes them, one
// rounding per operation: no fused multiply-add (CMakeLists.txt turns it off
// for GCC, which has no pragma for it).
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif

namespace brelk {
namespace {

// The order from normal to texture_v matters: read_polygon subtracts normal from a kind to index
// its axes, so origin becomes 1 and texture_v 3.
enum class Line { other, vertex, normal, origin, texture_u, texture_v };

// Only text is folded, so lower must already be in lower case.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
    }
    return true;
}

// No other character lowers to ASCII letters of these words, so folding
// ASCII alone reads names as lowering them in full does.
Line line_kind(std::string_view name) noexcept {
    // The exact comparison is a shortcut for the usual spelling; the folding one alone would give
    // the same answer.
    if (name == "Vertex" || equals_ignoring_ascii_case(name, "vertex")) return Line::vertex;
    if (equals_ignoring_ascii_case(name, "normal")) return Line::normal;
    if (equals_ignoring_ascii_case(name, "origin")) return Line::origin;
    if (equals_ignoring_ascii_case(name, "textureu")) return Line::texture_u;
    if (equals_ignoring_ascii_case(name, "texturev")) return Line::texture_v;
    return Line::other;
}

bool ascii(std::string_view text) noexcept {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// A Pan member as a number: integers and decimals count, anything else is 0.
double pan_number(const ParseTree& tree, std::size_t value) noexcept {
    // Node index 0 stands for an assignment without a value.
    if (value == 0) return 0.0;
    switch (tree.nodes[value].rule) {
    case Rule::float_:
        return static_cast<double>(float_value(tree, value));
    case Rule::int_:
        return static_cast<double>(int_value(tree, value));
    default:
        return 0.0;
    }
}

struct Pan {
    double u = 0.0;
    double v = 0.0;
};

// The U and V of a struct's members (the last assignment of each wins).
Pan pan_of_members(const ParseTree& tree, std::size_t node) noexcept {
    Pan pan;
    for (const std::size_t member : tree.children(node)) {
        // The children also include nodes that are not members, such as the name of an inline
        // struct's statement.
        if (tree.nodes[member].rule != Rule::property_assignment) continue;
        const Assignment assignment = property_assignment(tree, member);
        if (assignment.name == "U") pan.u = pan_number(tree, assignment.value);
        if (assignment.name == "V") pan.v = pan_number(tree, assignment.value);
    }
    return pan;
}

// Pan of a polygon's first assignment of it; an indexed one is a list, and a
// value other than a struct no pan.
Pan pan_of(const ParseTree& tree, std::size_t statement) noexcept {
    // An inline struct carries its members as children of the statement itself; the other form has
    // them one level down, under the value node.
    if (tree.nodes[statement].rule == Rule::property_assignment_inline_struct) return pan_of_members(tree, statement);
    const Assignment assignment = property_assignment(tree, statement);
    if (assignment.index || assignment.value == 0 || tree.nodes[assignment.value].rule != Rule::struct_) return {};
    return pan_of_members(tree, assignment.value);
}

// The text of a Texture's first assignment, as str() gives it; nothing for
// values written otherwise (booleans, decimals, arrays, structs, lists).
bool texture_of(const ParseTree& tree, std::size_t statement, std::string& texture) {
    // False makes read_polygon refuse the polygon; it does not mean that the polygon is
    // untextured.
    if (tree.nodes[statement].rule != Rule::property_assignment) return false;
    const Assignment assignment = property_assignment(tree, statement);
    if (assignment.index) return false;
    // A Texture written without a value still counts as a texture, with an empty name that
    // append_material writes as None.
    if (assignment.value == 0) {
        texture.clear();
        return true;
    }
    const std::size_t value = assignment.value;
    switch (tree.nodes[value].rule) {
    case Rule::reference_path:
        // A bare word that reads as a boolean is not a texture name, so it must be turned away
        // before the shared text case below.
        if (bare_word_boolean(tree.text_of(value))) return false;
        [[fallthrough]];
    case Rule::string:
    case Rule::reference:
        texture.assign(tree.text_of(value));
        break;
    case Rule::int_:
        texture = std::to_string(int_value(tree, value));
        break;
    default:
        return false;
    }
    // A bare word from a CR LF text ends in CR, which is no part of a name.
    if (!texture.empty() && texture.back() == '\r') texture.pop_back();
    return ascii(texture);
}

bool finite(const double* numbers, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(numbers[i])) return false;
    }
    return true;
}

// Reads one Polygon into the brush; false where the general reading must.
bool read_polygon(const ParseTree& tree, std::size_t polygon, BrushPolygons& brush, NumberTexts& numbers) {
    // Vertices go straight into brush.vertices as they are met, while the other facts collect in
    // locals. The polygon itself is appended at the end, once every check has passed.
    BrushPolygon read;
    const std::size_t first_vertex = brush.vertices.size();
    double axes[4][3] = {}; // normal, origin, texture U, texture V
    bool seen[4] = {};
    bool ok = true;
    std::size_t texture_statement = 0;
    std::size_t pan_statement = 0;
    for_each_statement(tree, polygon, [&](std::size_t statement) {
        // The walk goes on after a refusal, so this flag turns the remaining statements into
        // no-ops.
        if (!ok) return;
        const Rule rule = tree.nodes[statement].rule;
        if (rule == Rule::property_assignment || rule == Rule::property_assignment_inline_struct) {
            // The node right after a statement is its first child, the name.
            const std::string_view name = tree.text_of(statement + 1);
            // 0 means none found yet, so the first assignment wins. These two names are matched
            // with their exact case, unlike the vector lines below.
            if (texture_statement == 0 && name == "Texture") texture_statement = statement;
            if (pan_statement == 0 && name == "Pan") pan_statement = statement;
            return;
        }
        if (rule != Rule::property_assignment_vector) return;
        const Line kind = line_kind(tree.text_of(statement + 1));
        if (kind == Line::other) return;
        // The name's next sibling is the node whose children are the vector's components.
        const std::size_t components = tree.nodes[statement + 1].next;
        double values[3] = {};
        std::size_t count = 0;
        for (const std::size_t component : tree.children(components)) {
            // Checked before storing, so a fourth component cannot write past values.
            if (count == 3) {
                ok = false; // warned about
                return;
            }
            // Each number is rounded to float first and only then widened, so later double
            // arithmetic starts from the float's value.
            values[count++] = static_cast<double>(numbers.value(tree.text_of(component)));
        }
        // A line with fewer than three components, or with an infinity or nan, refuses the whole
        // polygon.
        if (count != 3 || !finite(values, 3)) {
            ok = false;
            return;
        }
        if (kind == Line::vertex) {
            brush.vertices.insert(brush.vertices.end(), values, values + 3);
            return;
        }
        // Vertex lines have returned above and other lines earlier still, so axis is between 0 and
        // 3.
        const int axis = static_cast<int>(kind) - static_cast<int>(Line::normal);
        if (seen[axis]) return; // the first of each counts
        seen[axis] = true;
        std::memcpy(axes[axis], values, sizeof values);
    });
    // Three doubles make a vertex: 12 more numbers in the array mean 4 vertices. Fewer than three
    // vertices cannot form a face, and the polygon is refused.
    read.vertex_count = (brush.vertices.size() - first_vertex) / 3;
    if (ok && read.vertex_count < 3) ok = false;
    if (ok && texture_statement != 0) {
        read.has_texture = true;
        ok = texture_of(tree, texture_statement, read.texture);
    }
    if (!ok) {
        // Takes back the vertices this polygon had already added, leaving those of earlier
        // polygons.
        brush.vertices.resize(first_vertex);
        return false;
    }
    if (seen[0]) {
        read.has_normal = true;
        std::memcpy(read.normal, axes[0], sizeof read.normal);
    }
    // A mapping needs the origin and both texture axes. Pan is optional and counts as zero when
    // absent.
    if (seen[1] && seen[2] && seen[3]) {
        const Pan pan = pan_statement != 0 ? pan_of(tree, pan_statement) : Pan{};
        const double* origin = axes[1];
        const double* u = axes[2];
        const double* v = axes[3];
        read.has_mapping = true;
        // The texture coordinate (p - origin) . u + pan is stored as p . u plus a constant, four
        // numbers per axis. With origin (10, 0, 0), u (1, 0, 0) and a pan of 5 the constant is -5,
        // so a vertex at x = 10 gets 5.
        const double mapping[8] = {
            u[0], u[1], u[2], pan.u - (origin[0] * u[0] + origin[1] * u[1] + origin[2] * u[2]),
            v[0], v[1], v[2], pan.v - (origin[0] * v[0] + origin[1] * v[1] + origin[2] * v[2]),
        };
        std::memcpy(read.mapping, mapping, sizeof mapping);
        // The vectors were checked as they were read, but Pan was not, so a pan that is not finite
        // shows up here.
        if (!finite(read.mapping, 8)) return false;
    }
    brush.polygons.push_back(std::move(read));
    return true;
}

bool is_word(const ParseTree& tree, std::size_t object, std::string_view exact, std::string_view lower) {
    const std::string_view type = object_type(tree, object);
    return type == exact || equals_ignoring_ascii_case(type, lower);
}

void append_material(std::string_view name, std::string& out) {
    if (name.empty()) {
        out += "None";
        return;
    }
    // OBJ names end at white space: runs of it become one "_", and none is
    // left at either end.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); };
    bool any = false;
    std::size_t at = 0;
    while (at < name.size()) {
        while (at < name.size() && blank(name[at])) ++at;
        const std::size_t start = at;
        while (at < name.size() && !blank(name[at])) ++at;
        if (at == start) break;
        // The separator goes before each word but the first, so trailing blanks leave nothing
        // behind: " Wall  Brick " becomes "Wall_Brick".
        if (any) out += '_';
        out.append(name.substr(start, at - start));
        any = true;
    }
}

// Negative OBJ indices count back from the latest record, -1 being the last. A textured polygon
// has one vt per vertex, so both share the same number, while its single normal is always -1. For
// back = 3 this gives "-3/-3/-1", "-3//-1" without a mapping, and plain "-3" with neither.
void append_corner(std::size_t back, bool textured, bool with_normal, std::string& out) {
    char number[24];
    char* at = number + sizeof number;
    // Digits are produced last to first, so they fill the buffer from its end. The loop body runs
    // at least once.
    do {
        *--at = static_cast<char>('0' + back % 10);
        back /= 10;
    } while (back != 0);
    const std::string_view digits(at, static_cast<std::size_t>(number + sizeof number - at));
    out += '-';
    out += digits;
    if (textured) {
        out += "/-";
        out += digits;
    } else if (with_normal) {
        out += '/';
    }
    if (with_normal) out += "/-1";
}

// The world coordinates of one polygon's vertices, three to a vertex.
void place(const double* local, std::size_t count, const ObjPlacement& placement, bool moved_only, double* world) {
    // With moved_only the matrix is not read: y and z trade places and the offset is added. Local
    // (1, 2, 3) with offset (10, 20, 30) lands at (11, 23, 32).
    const double(&m)[3][3] = placement.linear;
    const double* o = placement.offset;
    for (std::size_t k = 0; k < count; ++k) {
        const double x = local[3 * k];
        const double y = local[3 * k + 1];
        const double z = local[3 * k + 2];
        if (moved_only) {
            world[3 * k] = x + o[0];
            world[3 * k + 1] = z + o[1];
            world[3 * k + 2] = y + o[2];
        } else {
            world[3 * k] = m[0][0] * x + m[0][1] * y + m[0][2] * z + o[0];
            world[3 * k + 1] = m[1][0] * x + m[1][1] * y + m[1][2] * z + o[1];
            world[3 * k + 2] = m[2][0] * x + m[2][1] * y + m[2][2] * z + o[2];
        }
    }
}

// Writes the records, or stops with false at the first number that is not
// finite when moved_only (which the general way then writes).
bool write_records(const BrushPolygons& brush, const ObjPlacement& placement, bool moved_only, std::string& out) {
    // One buffer serves all polygons; resize keeps its capacity from one to the next.
    std::vector<double> world;
    bool material_set = false;
    // This views the texture of a polygon in brush, which stays unchanged for the whole call.
    std::string_view material;
    const double* local = brush.vertices.data();
    const double(&n)[3][3] = placement.normals;
    for (const BrushPolygon& polygon : brush.polygons) {
        const std::size_t count = polygon.vertex_count;
        world.resize(3 * count);
        place(local, count, placement, moved_only, world.data());
        bool with_normal = false;
        double normal[3] = {};
        if (polygon.has_normal) {
            const double x = polygon.normal[0];
            const double y = polygon.normal[1];
            const double z = polygon.normal[2];
            const double turned[3] = {
                n[0][0] * x + n[0][1] * y + n[0][2] * z,
                n[1][0] * x + n[1][1] * y + n[1][2] * z,
                n[2][0] * x + n[2][1] * y + n[2][2] * z,
            };
            const double length = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2]);
            // A normal of length zero has no direction and would divide by zero, so the polygon is
            // written without one.
            if (length != 0.0) {
                with_normal = true;
                // OBJ's Y is up: the world's Z.
                normal[0] = turned[0] / length + 0.0;
                normal[1] = turned[2] / length + 0.0;
                normal[2] = turned[1] / length + 0.0;
            }
        }
        // Earlier polygons may already be in out at this point; write_brush_obj cuts them off
        // again.
        if (moved_only && !(finite(world.data(), world.size()) && finite(normal, 3))) return false;
        // A usemtl line appears only when the material changes. Untextured polygons at the start
        // get none, since material_set begins false; after a textured one they get "usemtl None".
        if (polygon.has_texture != material_set || (material_set && polygon.texture != material)) {
            material_set = polygon.has_texture;
            material = polygon.texture;
            out += "usemtl ";
            if (material_set) {
                append_material(material, out);
            } else {
                out += "None";
            }
            out += '\n';
        }
        for (std::size_t k = 0; k < count; ++k) {
            out += "v ";
            append_fixed4(world[3 * k], out);
            out += ' ';
            append_fixed4(world[3 * k + 1], out);
            out += ' ';
            append_fixed4(world[3 * k + 2], out);
            out += '\n';
        }
        if (polygon.has_mapping) {
            const double* t = polygon.mapping;
            const double scale = placement.texel_scale;
            // Texture coordinates come from the local vertices, not the placed ones, so moving or
            // turning a brush leaves its texture attached.
            for (std::size_t k = 0; k < count; ++k) {
                const double x = local[3 * k];
                const double y = local[3 * k + 1];
                const double z = local[3 * k + 2];
                // Image rows run down, OBJ's v runs up.
                const double u = (x * t[0] + y * t[1] + z * t[2] + t[3]) * scale + 0.0;
                const double v = -(x * t[4] + y * t[5] + z * t[6] + t[7]) * scale + 0.0;
                if (moved_only && !(std::isfinite(u) && std::isfinite(v))) return false;
                out += "vt ";
                append_fixed4(u, out);
                out += ' ';
                append_fixed4(v, out);
                out += '\n';
            }
        }
        if (with_normal) {
            out += "vn ";
            append_fixed4(normal[0], out);
            out += ' ';
            append_fixed4(normal[1], out);
            out += ' ';
            append_fixed4(normal[2], out);
            out += '\n';
        }
        out += 'f';
        // Vertices are listed in their written order unless the placement is backwards, which
        // reverses the winding. A plain triangle is "f -3 -2 -1", and backwards "f -1 -2 -3".
        for (std::size_t k = 0; k < count; ++k) {
            out += ' ';
            append_corner(placement.backwards ? k + 1 : count - k, polygon.has_mapping, with_normal, out);
        }
        out += '\n';
        // Polygons share one vertex array without gaps, so the next one starts right after this
        // one's numbers.
        local += 3 * count;
    }
    return true;
}

} // namespace

// A cache with one possible slot per text, 4096 in all, in front of convert_float. Coordinates
// repeat often within a map, and a hit costs one hash and a comparison.
float NumberTexts::value(std::string_view text) {
    constexpr std::size_t slot_bits = 12;
    // Text too long for a slot's key is converted each time and leaves the cache alone.
    if (text.size() > sizeof Slot::words) return convert_float(text);
    if (slots_.empty()) slots_.resize(std::size_t{1} << slot_bits);
    // The zero fill matters: bytes past the end of a short text must be equal for equal texts.
    std::uint64_t words[2] = {};
    std::memcpy(words, text.data(), text.size());
    const std::uint64_t hash = (words[0] * 0x9E3779B97F4A7C15u) ^ (words[1] * 0xC2B2AE3D27D4EB4Fu) ^ text.size();
    // The top 12 bits choose the slot, since multiplication carries the influence of all lower
    // bits upwards.
    Slot& slot = slots_[static_cast<std::size_t>(hash >> (64 - slot_bits))];
    // The full text and its size are compared, so two texts that share a slot only evict each
    // other and never swap values.
    if (slot.size != text.size() || slot.words[0] != words[0] || slot.words[1] != words[1]) {
        slot.words[0] = words[0];
        slot.words[1] = words[1];
        slot.size = text.size();
        slot.value = convert_float(text);
    }
    return slot.value;
}

// All or nothing: a single refused polygon gives nullopt for the whole brush. A brush with no
// polygons is still a result, just an empty one.
std::optional<BrushPolygons> read_brush_polygons(const ParseTree& tree, std::size_t object, bool poly_list,
                                                 NumberTexts& numbers) {
    BrushPolygons brush;
    const auto read_list = [&](std::size_t list) {
        for (const std::size_t polygon : object_nodes(tree, list)) {
            if (!is_word(tree, polygon, "Polygon", "polygon")) continue;
            if (!read_polygon(tree, polygon, brush, numbers)) return false;
        }
        return true;
    };
    // With poly_list the object is itself the list; otherwise each PolyList child is read, in
    // order, into the same brush.
    if (poly_list) {
        if (!read_list(object)) return std::nullopt;
        return brush;
    }
    for (const std::size_t child : object_nodes(tree, object)) {
        if (is_word(tree, child, "PolyList", "polylist") && !read_list(child)) return std::nullopt;
    }
    return brush;
}

void write_brush_obj(const BrushPolygons& brush, const ObjPlacement& placement, std::string& out) {
    // Remembers where this brush begins, so that an abandoned first attempt can be cut off without
    // touching what the caller had already written.
    const std::size_t start = out.size();
    if (placement.moved_only && write_records(brush, placement, true, out)) return;
    // Only a number that is not finite reads otherwise the general way (0 *
    // inf is nan).
    out.resize(start);
    // The result needs no check: every early return in write_records requires moved_only.
    write_records(brush, placement, false, out);
}

// Appends value with four decimals, rounding its exact binary value with ties to even. 0.03125 is
// 312.5 ten-thousandths and gives "0.0312", while 0.09375 is 937.5 and gives "0.0938". The work is
// done in integers on the bits of the double.
void append_fixed4(double value, std::string& out) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent == 0x7ff) {
        // A nan is written without its sign, an infinity with it.
        out += fraction != 0 ? "nan" : negative ? "-inf" : "inf";
        return;
    }
    // |value| = mantissa * 2^-shift, so |value| * 10^4 = mantissa * 625 *
    // 2^(4 - shift), which fits 64 bits below 2^49.
    const std::uint64_t mantissa = exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    // For 0.5 the exponent field is 1022, so shift is 49 and 2^52 * 625 >> 49 gives 5000 units,
    // written "0.5000".
    const int shift = (exponent == 0 ? 1074 : 1075 - exponent) - 4;
    if (shift < 0) {
        // Beyond any map: the C library's own, correctly rounded.
        char text[400];
        const int size = std::snprintf(text, sizeof text, "%.4f", value);
        for (int i = 0; i < size; ++i) {
            const char c = text[i];
            out += (c >= '0' && c <= '9') || c == '-' ? c : '.'; // whatever the locale's point
        }
        return;
    }
    // The mantissa is below 2^53 and 625 below 2^10, so the product stays under 2^63.
    const std::uint64_t scaled = mantissa * 625;
    std::uint64_t units = 0;
    // Kept apart because half below would shift by -1.
    if (shift == 0) {
        units = scaled;
    } else if (shift < 64) {
        units = scaled >> shift;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        // rest is what the shift dropped. Above half rounds up; exactly half rounds up only when
        // units is odd.
        if (rest > half || (rest == half && (units & 1) != 0)) ++units;
    } // else below half a unit: 0
    // Written from the last digit back, into room for 2^63 and a sign.
    char text[24];
    char* at = text + sizeof text;
    // Four decimals are written even when units has fewer digits, and the loop after the point
    // adds at least one more: 12 units become "0.0012".
    for (int digit = 0; digit < 4; ++digit, units /= 10) *--at = static_cast<char>('0' + units % 10);
    *--at = '.';
    do {
        *--at = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units != 0);
    // The sign comes from the bit, not the rounded digits, so -0.00001 is written "-0.0000".
    if (negative) *--at = '-';
    out.append(at, static_cast<std::size_t>(text + sizeof text - at));
}

} // namespace brelk
