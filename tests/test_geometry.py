"""Brush placement, the struct text of scales, OBJ faces and the plan, on
brushes written by hand with known transforms."""

import math
from xml.etree import ElementTree

import pytest

import brelk
from brelk_cli.geometry.brushes import read_map
from brelk_cli.geometry.diagnostics import object_count, preorder_index
from brelk_cli.geometry.obj import obj_text
from brelk_cli.geometry.plan import plan_svg
from brelk_cli.geometry.struct_text import StructTextError, read_struct
from brelk_cli.open_object import begin_lines

HALF = math.sqrt(0.5)


@pytest.mark.parametrize(
    "text, members",
    [
        ("(SheerAxis=SHEER_ZX)", {"SheerAxis": "SHEER_ZX"}),
        (
            "(Scale=(X=2.000000,Z=-1.5),SheerRate=0.5,SheerAxis=SHEER_ZX)",
            {"Scale": {"X": 2.0, "Z": -1.5}, "SheerRate": 0.5, "SheerAxis": "SHEER_ZX"},
        ),
        ("()", {}),
        ("(Scale=())", {"Scale": {}}),
        ("(X=+1,Y=-.5,Z=1e3)", {"X": 1.0, "Y": -0.5, "Z": 1000.0}),
        # A bare word from a CR LF file ends in CR, which is not part of it.
        ("(SheerAxis=SHEER_ZX)\r", {"SheerAxis": "SHEER_ZX"}),
        # The last assignment of a member wins, as in a struct read as a dict.
        ("(X=1,X=2)", {"X": 2.0}),
    ],
)
def test_struct_text_is_read(text, members):
    assert read_struct(text) == members


@pytest.mark.parametrize(
    "text",
    [
        "",
        "SHEER_ZX",
        "(SheerAxis=SHEER_ZX",
        "(SheerAxis=SHEER_ZX))",
        "(Scale=(X=2,,Y=1))",
        "(X=1 ,Y=2)",
        "(X=1,)",
        "(=1)",
        "(X=)",
        "(X=1.#INF)",
        "(X='a')",
        '(X="a")',
        "(X=1)(Y=2)",
        "(X=1)\r\r",
    ],
)
def test_struct_text_that_is_not_a_struct_is_rejected(text):
    with pytest.raises(StructTextError):
        read_struct(text)


def brush_actor(lines, vertex=(1.0, 2.0, 3.0), name="Brush1"):
    """A brush actor with the given property lines and one triangle whose
    first vertex is vertex."""
    x, y, z = vertex
    return "\n".join(
        [
            f"Begin Actor Class=Brush Name={name}",
            "  CsgOper=CSG_Subtract",
            *("  " + line for line in lines),
            "  Begin Brush Name=Model1",
            "    Begin PolyList",
            "      Begin Polygon Texture=Wall",
            f"        Vertex {x:.1f},{y:.1f},{z:.1f}",
            "        Vertex 0.0,0.0,0.0",
            "        Vertex 0.0,0.0,1.0",
            "      End Polygon",
            "    End PolyList",
            "  End Brush",
            "End Actor",
        ]
    )


def first_vertex(lines, vertex=(1.0, 2.0, 3.0)):
    geometry = read_map(brelk.read_t3d(brush_actor(lines, vertex)))
    # An actor without a Location is at the origin, and warned about.
    assert all(warning.message.endswith("placed at the origin") for warning in geometry.warnings)
    (brush,) = geometry.brushes
    return brush.world_vertices()[0][0]


# (property lines, local vertex, world vertex worked out by hand)
PLACEMENTS = [
    ([], (1, 2, 3), (1, 2, 3)),
    (["Location=(X=10.0,Y=20.0,Z=30.0)"], (1, 2, 3), (11, 22, 33)),
    (["Location=(Y=-5.0)"], (1, 2, 3), (1, -3, 3)),
    (["PrePivot=(X=1.0,Y=1.0,Z=1.0)"], (1, 2, 3), (0, 1, 2)),
    # A quarter turn of yaw takes X to Y; of pitch, X to Z; of roll, Y to -Z.
    (["Rotation=(Yaw=16384)"], (1, 2, 3), (-2, 1, 3)),
    (["Rotation=(Pitch=16384)"], (1, 2, 3), (-3, 2, 1)),
    (["Rotation=(Roll=16384)"], (1, 2, 3), (1, 3, -2)),
    (["Rotation=(Yaw=8192)"], (1, 0, 0), (HALF, HALF, 0)),
    (["Rotation=(Yaw=-8192)"], (1, 0, 0), (HALF, -HALF, 0)),
    (["Rotation=(Yaw=-8192)"], (0, 1, 0), (HALF, HALF, 0)),
    # A full turn, however written, changes nothing.
    (["Rotation=(Yaw=-65536,Pitch=131072)"], (1, 2, 3), (1, 2, 3)),
    # Roll first, then pitch, then yaw. X: roll keeps it, pitch takes it to
    # Z, yaw keeps that. Z: roll takes it to Y, pitch keeps that, yaw takes
    # it to -X.
    (["Rotation=(Pitch=16384,Yaw=16384,Roll=16384)"], (1, 0, 0), (0, 0, 1)),
    (["Rotation=(Pitch=16384,Yaw=16384,Roll=16384)"], (0, 0, 1), (-1, 0, 0)),
    (["MainScale=(Scale=(X=2.000000),SheerAxis=SHEER_ZX)"], (1, 2, 3), (2, 2, 3)),
    (["MainScale=(Scale=(Z=-1.000000),SheerAxis=SHEER_ZX)"], (1, 2, 3), (1, 2, -3)),
    (["PostScale=(Scale=(Y=3.000000),SheerAxis=SHEER_ZX)"], (1, 2, 3), (1, 6, 3)),
    # Scales that the reader makes a struct of arrive as dicts.
    (["MainScale=(Scale=(X=2.0,Y=3.0,Z=4.0))"], (1, 1, 1), (2, 3, 4)),
    (["MainScale=(SheerRate=0.500000,SheerAxis=SHEER_ZX)"], (1, 2, 3), (1, 2, 3.5)),
    # MainScale acts before the rotation, PostScale after it.
    (["MainScale=(Scale=(X=2.0),SheerAxis=SHEER_ZX)", "Rotation=(Yaw=16384)"], (1, 0, 0), (0, 2, 0)),
    (["PostScale=(Scale=(X=2.0),SheerAxis=SHEER_ZX)", "Rotation=(Yaw=16384)"], (1, 0, 0), (0, 1, 0)),
    # The pivot comes off before anything turns or stretches.
    (
        ["PrePivot=(X=1.0)", "Rotation=(Yaw=16384)", "MainScale=(Scale=(X=3.0),SheerAxis=SHEER_ZX)"],
        (2, 0, 0),
        (0, 3, 0),
    ),
    # All at once: (3,0,1) - pivot (1,0,0) = (2,0,1); MainScale X=-2 gives
    # (-4,0,1); an eighth of a turn (-2√2,-2√2,1); PostScale Z=3 gives
    # (-2√2,-2√2,3); and the location moves it.
    (
        [
            "Location=(X=100.0,Y=200.0,Z=300.0)",
            "PrePivot=(X=1.0)",
            "Rotation=(Yaw=8192)",
            "MainScale=(Scale=(X=-2.000000),SheerAxis=SHEER_ZX)",
            "PostScale=(Scale=(Z=3.000000),SheerAxis=SHEER_ZX)",
        ],
        (3, 0, 1),
        (100 - 2 * math.sqrt(2), 200 - 2 * math.sqrt(2), 303),
    ),
]


@pytest.mark.parametrize("lines, local, world", PLACEMENTS)
def test_brush_vertices_are_placed_in_the_world(lines, local, world):
    assert first_vertex(lines, local) == pytest.approx(world, abs=1e-9)


def test_crlf_scale_words_are_read():
    text = brush_actor(["MainScale=(Scale=(X=2.0),SheerAxis=SHEER_ZX)"]).replace("\n", "\r\n")
    (brush,) = read_map(brelk.read_t3d(text)).brushes
    assert brush.world_vertices()[0][0] == pytest.approx((2, 2, 3))


@pytest.mark.parametrize(
    "line, complaint",
    [
        (
            "MainScale=(Scale=(X=2,,Y=1),SheerAxis=SHEER_ZX)",
            "cannot read MainScale: expected a member name before ',' in '(Scale=(X=2,,Y=1),SheerAxis=SHEER_ZX)'",
        ),
        ("MainScale=(Scale=(X=two),SheerAxis=SHEER_ZX)", "MainScale.Scale.X is not a number: 'two'"),
        ("PostScale=(Scale=(W=2.0),SheerAxis=SHEER_ZX)", "cannot read PostScale.Scale: unknown member W"),
        ("MainScale=(SheerAxis=SHEER_QQ)", "cannot read MainScale: unknown SheerAxis 'SHEER_QQ'"),
        ("MainScale=Big", "cannot read MainScale: expected '(' before 'Big' in 'Big'"),
        ("Rotation=(Yaw=1.0e39)", "Rotation.Yaw is not finite: inf"),
        ("Location=(1.0,2.0,3.0)", "cannot read Location: not a struct: [1.0, 2.0, 3.0]"),
    ],
)
def test_unreadable_placement_leaves_the_brush_out(line, complaint):
    geometry = read_map(brelk.read_t3d(brush_actor([line])))
    assert geometry.brushes == []
    (warning,) = geometry.warnings
    assert warning.path == (0,)
    assert warning.message == f"actor Brush1: {complaint}: its brush is left out"


CUBE_FACE = [
    "Begin Actor Class=Brush Name=Box",
    "  CsgOper=CSG_Add",
    "  {scale}",
    "  Location=(X=10.0)",
    "  Begin Brush Name=Model1",
    "    Begin PolyList",
    "      Begin Polygon Texture=Stone Link=0",
    "        Origin 0.0,0.0,0.0",
    "        Normal 0.0,0.0,1.0",
    "        Pan U=4 V=8",
    "        TextureU 1.0,0.0,0.0",
    "        TextureV 0.0,1.0,0.0",
    "        Vertex 0.0,0.0,0.0",
    "        Vertex 16.0,0.0,0.0",
    "        Vertex 16.0,32.0,0.0",
    "      End Polygon",
    "    End PolyList",
    "  End Brush",
    "End Actor",
]


def cube_face_obj(scale):
    text = "\n".join(CUBE_FACE).replace("{scale}", scale)
    return obj_text("box.t3d", read_map(brelk.read_t3d(text)), texture_size=64)


def obj_records(obj, kind):
    return [line.split()[1:] for line in obj.splitlines() if line.split()[:1] == [kind]]


@pytest.mark.parametrize(
    "scale, vertices, normal",
    [
        # OBJ takes Unreal's (X, Y, Z) as (X, Z, Y).
        ("MainScale=(SheerAxis=SHEER_ZX)", [(10, 0, 0), (26, 0, 0), (26, 0, 32)], (0, 1, 0)),
        # Mirrored: the normal still points away from the brush.
        ("MainScale=(Scale=(Z=-1.0),SheerAxis=SHEER_ZX)", [(10, 0, 0), (26, 0, 0), (26, 0, 32)], (0, -1, 0)),
        ("MainScale=(Scale=(X=-1.0),SheerAxis=SHEER_ZX)", [(10, 0, 0), (-6, 0, 0), (-6, 0, 32)], (0, 1, 0)),
    ],
)
def test_obj_faces_turn_the_way_of_their_normals(scale, vertices, normal):
    obj = cube_face_obj(scale)
    written = [tuple(float(c) for c in v) for v in obj_records(obj, "v")]
    assert written == vertices
    assert [tuple(float(c) for c in n) for n in obj_records(obj, "vn")] == [normal]
    (face,) = obj_records(obj, "f")
    # Negative numbers count back from the last position written.
    corners = [written[int(corner.split("/")[0])] for corner in face]
    # A right-handed reader takes a face as seen from where it turns
    # counter-clockwise: its normal by the right-hand rule must be vn's.
    (ax, ay, az), (bx, by, bz), (cx, cy, cz) = corners
    u, v = (bx - ax, by - ay, bz - az), (cx - ax, cy - ay, cz - az)
    turned = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    assert sum(a * b for a, b in zip(turned, normal, strict=True)) > 0


def test_obj_texture_coordinates_move_with_the_brush():
    # (vertex - origin) along the axes, plus the pan, over the texture size;
    # OBJ's v runs up where the image's rows run down. The same in both
    # placements, as the texture is fixed to the brush.
    expected = [("0.0625", "-0.1250"), ("0.3125", "-0.1250"), ("0.3125", "-0.6250")]
    for scale in ("MainScale=(SheerAxis=SHEER_ZX)", "Rotation=(Yaw=5000)"):
        obj = cube_face_obj(scale)
        assert [tuple(uv) for uv in obj_records(obj, "vt")] == expected
        assert obj_records(obj, "usemtl") == [["Stone"]]
        assert obj_records(obj, "o") == [["Box"]]
        assert "# Class=Brush CsgOper=CSG_Add\n" in obj


@pytest.mark.parametrize(
    "lines, normal",
    [
        (["Rotation=(Yaw=16384)"], (0, 1, 0)),
        # A stretch bends a slanted normal the other way: (1,1,0) under X*2
        # becomes (1/2,1,0), normalised.
        (["MainScale=(Scale=(X=2.0),SheerAxis=SHEER_ZX)"], (1 / math.sqrt(5), 2 / math.sqrt(5), 0)),
    ],
)
def test_normals_turn_with_the_brush(lines, normal):
    text = brush_actor(lines).replace("        Vertex 0.0,0.0,0.0", "        Normal {n}\n        Vertex 0.0,0.0,0.0")
    text = text.replace("{n}", "1.0,0.0,0.0" if "Rotation" in lines[0] else f"{HALF},{HALF},0.0")
    (brush,) = read_map(brelk.read_t3d(text)).brushes
    assert brush.world_normals()[0] == pytest.approx(normal)


BAD_MAP = """Begin Map
Begin Actor Class=Light Name=Light0
End Actor
Begin Actor Class=Brush Name=Brush1
  CsgOper=CSG_Add
  MainScale=(Scale=(X=2,,Y=1),SheerAxis=SHEER_ZX)
  Location=(X=0.0)
  Begin Brush Name=Model1
  End Brush
End Actor
Begin Actor Class=Brush Name=Brush2
  CsgOper=CSG_Subtract
  Begin Brush Name=Model2
    Begin PolyList
      Begin Polygon
        Vertex 0.0,0.0,0.0
        Vertex 1.0,0.0,0.0
      End Polygon
      Begin Polygon
        Vertex 0.0,0.0,0.0
        Vertex 1.0,0.0
        Vertex 1.0,1.0,0.0
      End Polygon
      Begin Polygon
        Normal 0.0,0.0
        Vertex 0.0,0.0,0.0
        Vertex 1.0,0.0,0.0
        Vertex 1.0,1.0,0.0
      End Polygon
      Begin Polygon
        Vertex 0.0,0.0,0.0
        Vertex 1.0e39,0.0,0.0
        Vertex 1.0,1.0,0.0
      End Polygon
      Begin Polygon
        Origin 0.0,0.0,0.0
        Normal 0.0,0.0,1.0
        TextureU 1.0,0.0,0.0
        TextureV 0.0,1.0,0.0
        Vertex 0.0,0.0,0.0
        Vertex 1.0,-1.0e39,0.0
        Vertex 1.0,1.0,0.0
      End Polygon
    End PolyList
  End Brush
End Actor
End Map
"""


def test_bad_brushes_are_warned_about_and_the_rest_comes_out():
    objects = brelk.read_t3d(BAD_MAP)
    geometry = read_map(objects, with_actors=True)
    (brush,) = geometry.brushes
    assert brush.name == "Brush2"
    assert len(brush.polygons) == 1 and brush.world_normals() == [None]
    lines = begin_lines(BAD_MAP)
    assert len(lines) == object_count(objects)
    assert [(lines[preorder_index(objects, warning.path)], warning.message) for warning in geometry.warnings] == [
        (2, "actor Light0 has no Location: it has no dot on the plan"),
        (
            4,
            (
                "actor Brush1: cannot read MainScale: expected a member name before ',' in "
                "'(Scale=(X=2,,Y=1),SheerAxis=SHEER_ZX)': its brush is left out"
            ),
        ),
        (11, "actor Brush2 has no Location: its brush is placed at the origin"),
        (15, "actor Brush2, polygon 1 has 2 vertices, fewer than 3: it is left out"),
        (19, "actor Brush2, polygon 2: a Vertex has 2 components, not 3: the polygon is left out"),
        (24, "actor Brush2, polygon 3: Normal has 2 components, not 3: it is ignored"),
        (30, "actor Brush2, polygon 4: a Vertex is not finite: the polygon is left out"),
        (35, "actor Brush2, polygon 5: a Vertex is not finite: the polygon is left out"),
    ]


AXES = ["Origin 0.0,0.0,0.0", "Normal 0.0,0.0,1.0", "TextureU 1.0,0.0,0.0", "TextureV 0.0,1.0,0.0"]
TRIANGLE = ["Vertex 0.0,0.0,0.0", "Vertex 1.0,0.0,0.0", "Vertex 0.0,1.0,0.0"]
UP = [0.0, 0.0, 1.0]
FLAT = (1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0)


# Polygons near the layout editors write (axes, then vertices), each read
# as the general rules say: (vector lines, vertices read, normal, mapping,
# warnings), or vertices None where the polygon is left out.
@pytest.mark.parametrize(
    "lines, vertices, normal, mapping, warnings",
    [
        (AXES + TRIANGLE, 3, UP, FLAT, []),
        (AXES[1:2] + AXES[:1] + AXES[2:] + TRIANGLE, 3, UP, FLAT, []),
        (AXES[:1] + ["normal 0.0,0.0,1.0"] + AXES[2:] + TRIANGLE, 3, UP, FLAT, []),
        (AXES + TRIANGLE + ["Normal 0.0,1.0,0.0"], 3, UP, FLAT, []),
        (AXES + TRIANGLE[:1] + ["vertex 0.0,0.0,5.0"] + TRIANGLE[1:], 4, UP, FLAT, []),
        (AXES + ["Sheen 1.0,2.0,3.0"] + TRIANGLE, 3, UP, FLAT, []),
        (AXES[:2] + ["TextureU 1.0,0.0"] + AXES[3:] + TRIANGLE, 3, UP, None, ["TextureU has 2 components"]),
        (AXES + TRIANGLE[:2] + ["Vertex 0.0,1.0"], None, None, None, ["a Vertex has 2 components"]),
        (AXES + TRIANGLE[:2], None, None, None, ["has 2 vertices"]),
        (AXES[1:] + TRIANGLE, 3, UP, None, []),
        (["Sheen 1.0,2.0,3.0"] + AXES[1:] + TRIANGLE, 3, UP, None, []),
    ],
)
def test_polygons_are_read_whatever_their_layout(lines, vertices, normal, mapping, warnings):
    body = "\n".join(f"        {line}" for line in lines)
    text = f"""Begin Actor Class=Brush Name=B
  Location=(X=0.0)
  Begin Brush Name=Model1
    Begin PolyList
      Begin Polygon Texture=Wall
{body}
      End Polygon
    End PolyList
  End Brush
End Actor
"""
    geometry = read_map(brelk.read_t3d(text))
    (brush,) = geometry.brushes
    assert len(geometry.warnings) == len(warnings)
    for warning, part in zip(geometry.warnings, warnings, strict=True):
        assert part in warning.message
    if vertices is None:
        assert brush.polygons == []
        return
    (polygon,) = brush.polygons
    assert (len(polygon.vertices), polygon.normal, polygon.mapping, polygon.texture) == (
        vertices,
        normal,
        mapping,
        "Wall",
    )


@pytest.mark.parametrize(
    "text, lines",
    [
        ("Begin A\nEnd A\n", [1]),
        ("Begin A\n  Begin B\n    Begin C\n    End C\n  End B\n  Begin D\n  End D\nEnd A\n", [1, 2, 3, 6]),
        # A Begin in a string, or as a value, opens nothing.
        ('Begin A\n  S="\nBegin B\n"\n  X= Begin B\nEnd A\nBegin E\nEnd E', [1, 7]),
        ("Begin A\r\n  Begin B\r\n  End B\r\nEnd A\r\n", [1, 2]),
    ],
)
def test_begin_lines(text, lines):
    assert begin_lines(text) == lines


def test_brushes_written_on_their_own_stay_in_their_own_space():
    text = (
        "Begin PolyList\n  Begin Polygon\n    Vertex 1.0,2.0,3.0\n    Vertex 0.0,0.0,0.0\n    Vertex 0.0,0.0,1.0\n"
        "  End Polygon\nEnd PolyList\n"
    )
    (brush,) = read_map(brelk.read_t3d(text)).brushes
    assert (brush.name, brush.operation, brush.world_vertices()[0][0]) == ("PolyList", None, (1, 2, 3))


def test_subtractive_brushes_can_be_left_out_of_the_obj():
    text = "Begin Map\n" + brush_actor([], name="Cut") + "\n" + brush_actor([], name="Kept").replace("Subtract", "Add")
    geometry = read_map(brelk.read_t3d(text + "\nEnd Map\n"))
    assert obj_records(obj_text("m.t3d", geometry), "o") == [["Cut"], ["Kept"]]
    assert obj_records(obj_text("m.t3d", geometry, with_subtractive=False), "o") == [["Kept"]]


def test_plan_draws_brushes_by_kind_and_actors_by_class():
    text = "\n".join(
        [
            "Begin Map",
            brush_actor(["Location=(X=100.0)"], name="Cut"),
            brush_actor(["Location=(X=-100.0)"], name="Kept").replace("CSG_Subtract", "CSG_Add"),
            "Begin Actor Class=Light Name=Light0\n  Location=(X=5.0,Y=6.0)\nEnd Actor",
            "Begin Actor Class=Light Name=Light1\n  Location=(X=-5.0,Y=6.0)\nEnd Actor",
            "Begin Actor Class=Pawn Name=Who\n  Location=(X=0.0,Y=-6.0)\nEnd Actor",
            "End Map",
        ]
    )
    svg = plan_svg("maps/m.t3d", read_map(brelk.read_t3d(text), with_actors=True))
    root = ElementTree.fromstring(svg)
    texts = ["".join(element.itertext()) for element in root.iter("{http://www.w3.org/2000/svg}text")]
    assert {
        "m.t3d",
        "2 brushes, 3 actors placed",
        "1 subtractive",
        "1 additive",
        "0 other (volumes, movers, builder)",
        "2 Light",
        "1 Pawn",
    } <= set(texts)
    assert any(text.endswith(" Unreal units") for text in texts)
    kinds = {path.get("class") for path in root.iter("{http://www.w3.org/2000/svg}path")}
    assert {"subtract", "add"} <= kinds


def resolved_faces(obj):
    """Each face of an OBJ text as its corners' (position, texture
    coordinates, normal), numbers counting back (-1) or from the start (1)."""
    records = {"v": [], "vt": [], "vn": []}
    faces = []
    for line in obj.splitlines():
        kind, *fields = line.split() or [""]
        if kind in records:
            records[kind].append(tuple(float(field) for field in fields))
        elif kind == "f":
            corners = []
            for corner in fields:
                numbers = (corner.split("/") + ["", ""])[:3]
                corners.append(
                    tuple(
                        records[kind][int(number) if int(number) < 0 else int(number) - 1] if number else None
                        for kind, number in zip(("v", "vt", "vn"), numbers, strict=True)
                    )
                )
            faces.append(corners)
    return faces


def test_obj_faces_name_their_own_corners():
    text = """Begin Actor Class=Brush Name=Two
  Location=(Z=10.0)
  Begin Brush Name=Model1
    Begin PolyList
      Begin Polygon Texture=A
        Normal 0.0,0.0,1.0
        Vertex 0.0,0.0,0.0
        Vertex 1.0,0.0,0.0
        Vertex 0.0,1.0,0.0
      End Polygon
      Begin Polygon Texture=B
        Origin 0.0,0.0,0.0
        TextureU 0.0,0.0,256.0
        TextureV 256.0,0.0,0.0
        Vertex 0.0,0.0,0.0
        Vertex 0.0,0.0,1.0
        Vertex 1.0,0.0,1.0
        Vertex 1.0,0.0,0.0
      End Polygon
    End PolyList
  End Brush
End Actor
"""
    obj = obj_text("two.t3d", read_map(brelk.read_t3d(text)))
    # Corners in reverse, (X, Z, Y); u = Z and v = -X, in 256-texel units.
    assert resolved_faces(obj) == [
        [((0, 10, 1), None, (0, 1, 0)), ((1, 10, 0), None, (0, 1, 0)), ((0, 10, 0), None, (0, 1, 0))],
        [
            ((1, 10, 0), (0, -1), None),
            ((1, 11, 0), (1, -1), None),
            ((0, 11, 0), (1, 0), None),
            ((0, 10, 0), (0, 0), None),
        ],
    ]
    assert obj_records(obj, "usemtl") == [["A"], ["B"]]


ZERO_CORNERS = """Begin Actor Class=Brush Name=Corner
  {placement}
  Begin Brush Name=Model1
    Begin PolyList
      Begin Polygon
        Origin 0.0,0.0,0.0
        Normal 0.0,0.0,-1.0
        TextureU 1.0,0.0,0.0
        TextureV 0.0,1.0,0.0
        Vertex {first}
        Vertex 256.0,-0.0,-0.0
        Vertex -0.0,-256.0,-0.0
      End Polygon
    End PolyList
  End Brush
End Actor
"""


@pytest.mark.parametrize(
    "placement, first, records",
    [
        # Zero is written 0.0000 whatever its sign, moved or turned.
        (
            "Location=(X=-0.0,Y=-0.0,Z=-0.0)",
            "-0.0,-0.0,-0.0",
            "v 0.0000 0.0000 0.0000\nv 256.0000 0.0000 0.0000\nv 0.0000 0.0000 -256.0000\n"
            "vt 0.0000 0.0000\nvt 1.0000 0.0000\nvt 0.0000 1.0000\n",
        ),
        (
            "Rotation=(Yaw=32768)",
            "-0.0,-0.0,-0.0",
            "v 0.0000 0.0000 0.0000\nv -256.0000 0.0000 0.0000\nv 0.0000 0.0000 256.0000\n"
            "vt 0.0000 0.0000\nvt 1.0000 0.0000\nvt 0.0000 1.0000\n",
        ),
    ],
)
def test_obj_numbers_as_written(placement, first, records):
    text = ZERO_CORNERS.format(placement=placement, first=first)
    obj = obj_text("corner.t3d", read_map(brelk.read_t3d(text)))
    assert obj.endswith(records + "vn 0.0000 -1.0000 0.0000\nf -1/-1/-1 -2/-2/-1 -3/-3/-1\n")
