#pragma once

#include "core/grammar/parse_tree.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brelk {

// One polygon of a brush, in the brush's own space, as brelk obj writes it.
struct BrushPolygon {
    std::size_t vertex_count = 0; // its vertices follow the previous polygon's
    bool has_normal = false;
    double normal[3] = {};
    // The texture mapping (ux, uy, uz, u0, vx, vy, vz, v0): a point p has
    // the texel coordinates (p·U + u0, p·V + v0).
    bool has_mapping = false;
    double mapping[8] = {};
    bool has_texture = false;
    std::string texture; // as written, ASCII only
};

struct BrushPolygons {
    std::vector<double> vertices; // x, y, z of each vertex of each polygon
    std::vector<BrushPolygon> polygons;
};

// The values of the number texts of vector lines, kept over the brushes of
// one text: a map repeats its coordinates between neighbouring polygons and
// brushes, and a lookup costs a tenth of a conversion.
class NumberTexts {
public:
    float value(std::string_view text);

private:
    struct Slot {
        std::uint64_t words[2] = {};
        std::size_t size = 0; // 0 for a free slot: no number text is empty
        float value = 0.0f;
    };
    std::vector<Slot> slots_;
};

// The polygons of a Brush object (the Polygon children of its PolyList
// children) or of a PolyList written on its own. Nothing when a polygon needs
// the command's general reading: one it warns about (too few vertices, a
// vector line with other than three numbers, a vertex that is not finite),
// a number that is not finite, or a Texture other than a word, string,
// reference or integer in ASCII.
std::optional<BrushPolygons> read_brush_polygons(const ParseTree& tree, std::size_t object, bool poly_list,
                                                 NumberTexts& numbers);

// Where a brush goes, with OBJ's Y and Z already swapped in linear and
// offset. normals turns a normal with the brush; moved_only says linear is
// the identity.
struct ObjPlacement {
    double linear[3][3] = {};
    double offset[3] = {};
    double normals[3][3] = {};
    bool moved_only = false;
    bool backwards = false; // faces written in reverse order of their vertices
    double texel_scale = 1.0;
};

// Appends a brush's records: for each polygon, its usemtl where the texture
// changes, its v, vt and vn lines and its face, which counts back from the
// last record written.
void write_brush_obj(const BrushPolygons& brush, const ObjPlacement& placement, std::string& out);

// Appends a number as "%.4f" writes it: correctly rounded, ties to even,
// "-" for any negative value (-0.0000 included), nan and inf as words.
void append_fixed4(double value, std::string& out);

} // namespace brelk
