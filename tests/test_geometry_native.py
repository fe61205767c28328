"""brelk obj's polygons read and written by the accelerator, against the
Python reading and writing, which are the reference: the same OBJ, byte for
byte, the same warnings, and the brushes that would be warned about or
written otherwise left to Python."""

import math
import struct

import pytest

import brelk
from brelk_cli import accelerator
from brelk_cli.__main__ import main
from brelk_cli.geometry.brushes import read_map
from brelk_cli.geometry.native import brush_reader
from brelk_cli.geometry.obj import obj_text
from brelk_cli.sources import decode
from conftest import corpus_files

pytestmark = pytest.mark.skipif(accelerator._examine is None, reason="the accelerator is not built")

# The layout editors write, with the lines given instead where a case
# changes them.
USUAL = [
    "Origin +00000.000000,+00000.000000,+00000.000000",
    "Normal +00000.000000,+00000.000000,+00001.000000",
    "TextureU +00001.000000,+00000.000000,+00000.000000",
    "TextureV +00000.000000,+00001.000000,+00000.000000",
    "Vertex +00000.000000,+00000.000000,+00000.000000",
    "Vertex +00064.000000,+00000.000000,+00000.000000",
    "Vertex +00064.000000,+00064.000000,+00000.000000",
]


def brush_text(head, lines, placement=(), name="Brush1"):
    return "\n".join(
        [
            f"Begin Actor Class=Brush Name={name}",
            "  CsgOper=CSG_Subtract",
            *("  " + line for line in placement),
            "  Begin Brush Name=Model1",
            "    Begin PolyList",
            f"      Begin Polygon{head}",
            *("        " + line for line in lines),
            "      End Polygon",
            "    End PolyList",
            "  End Brush",
            "End Actor\n",
        ]
    )


def both(text, texture_size=256.0, with_subtractive=True):
    """The OBJ text and warnings of the Python path, of the native one, and
    how many brushes the accelerator read."""
    objects = brelk.read_t3d(text)
    python = read_map(objects)
    native = read_map(objects, False, brush_reader(accelerator.examine(text)))
    assert [warning.message for warning in native.warnings] == [warning.message for warning in python.warnings]
    return (
        obj_text("f", python, with_subtractive, texture_size),
        obj_text("f", native, with_subtractive, texture_size),
        sum(brush.records is not None for brush in native.brushes),
    )


# (Begin line's properties, vector lines, whether the accelerator reads it)
POLYGONS = [
    (" Texture=Wall Flags=3 Link=2", USUAL, True),
    ("", USUAL, True),
    (" Texture=", USUAL, True),
    (' Texture="Two  words\tand"', USUAL, True),
    (" Texture=Texture'Pack.Group.Name'", USUAL, True),
    (" Texture=-12", USUAL, True),
    (" Texture=Wall Pan=(U=12,V=-3)", USUAL, True),
    (" Texture=Wall Pan=(U=1.5,V=true,U=4)", USUAL, True),
    (" Texture=Wall Pan=word", USUAL, True),
    (" Texture=Wall Pan(0)=(U=1,V=2)", USUAL, True),
    (" Texture=Wall Texture=Other", USUAL, True),
    # Lines in another order or letter case, repeated, unknown or missing.
    (" Texture=Wall", [line.lower() for line in USUAL], True),
    (" Texture=Wall", USUAL[4:] + USUAL[:4], True),
    (" Texture=Wall", [USUAL[1].replace("1.0", "2.0"), *USUAL, "Flags 1.0,2.0"], True),
    (" Texture=Wall", USUAL[1:], True),
    (" Texture=Wall", USUAL[4:], True),
    (" Texture=Wall", ["Normal 0.0,0.0,0.0", *USUAL[4:]], True),
    (" Texture=Wall", [*USUAL, "Vertex 1.0,2.0,3.0", "Vertex 4.0,5.0,6.0"], True),
    # Written by str() otherwise, or not ASCII: left to Python.
    (" Texture=true", USUAL, False),
    (" Texture=1.5", USUAL, False),
    (" Texture(0)=Wall", USUAL, False),
    (' Texture="W\u00e4ll"', USUAL, False),
    (" Texture=(A=1)", USUAL, False),
    # Warned about: left to Python.
    (" Texture=Wall", USUAL[:6], False),
    (" Texture=Wall", [*USUAL, "Vertex 1.0,2.0"], False),
    (" Texture=Wall", ["Normal 0.0,1.0", *USUAL[4:]], False),
    (" Texture=Wall", [*USUAL, "Vertex 1.0e39,0.0,0.0"], False),
    # Not finite, though nothing warns: left to Python.
    (" Texture=Wall", ["Origin 1.0e39,0.0,0.0", *USUAL[1:]], False),
]

PLACEMENTS = [
    [],
    ["Location=(X=10.5,Y=-20.25,Z=30.125)"],
    ["Location=(X=1.0)", "Rotation=(Pitch=1000,Yaw=-3000,Roll=77)"],
    ["MainScale=(Scale=(X=-1.000000),SheerAxis=SHEER_ZX)"],
    ["PostScale=(Scale=(X=2.0,Y=0.5,Z=3.0),SheerRate=0.25,SheerAxis=SHEER_XY)", "PrePivot=(X=3.0,Y=4.0,Z=5.0)"],
]


@pytest.mark.parametrize("placement", PLACEMENTS)
@pytest.mark.parametrize("head, lines, read", POLYGONS)
def test_polygons_written_as_the_python_path_writes_them(head, lines, read, placement):
    python, native, native_brushes = both(brush_text(head, lines, placement), texture_size=100.0)
    assert native == python
    assert native_brushes == read


def test_brushes_of_a_map_each_read_one_way_or_the_other():
    """A brush left to Python keeps its place and its warnings among those
    the accelerator reads; usemtl starts again with each brush."""
    texts = [
        brush_text(head, lines, PLACEMENTS[number % len(PLACEMENTS)], f"B{number}")
        for number, (head, lines, _) in enumerate(POLYGONS)
    ]
    alone = "Begin PolyList\n Begin Polygon Texture=Wall\n" + "\n".join(USUAL) + "\n End Polygon\nEnd PolyList\n"
    lower = brush_text(" Texture=Wall", USUAL).replace("Begin Brush", "Begin brush").replace("Polygon", "polygon")
    text = "Begin Map\n" + "".join(texts) + lower + "End Map\n" + alone
    for options in [(256.0, True), (3.0, False)]:
        python, native, native_brushes = both(text, *options)
        assert native == python
    assert native_brushes == sum(read for _, _, read in POLYGONS) + 2


def as_float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


# A number is written as "%.4f" writes it: correctly rounded, a tie to the
# even last digit, a minus sign on any negative number.
@pytest.mark.parametrize(
    "x, y, z, written",
    [
        ("0.03125", "0.09375", "-0.03125", "v 0.0312 -0.0312 0.0938"),
        ("1.00006103515625", "-0.00001", "-0.0", "v 1.0001 0.0000 -0.0000"),
        ("12345.6789", "1.0e-45", "-1.0e-45", "v 12345.6787 -0.0000 0.0000"),
        (
            "1.7014118346046923e38",
            "562949953421312.0",
            "-0.5",
            "v 170141183460469231731687303715884105728.0000 -0.5000 562949953421312.0000",
        ),
    ],
)
def test_numbers_written_as_printf_writes_them(x, y, z, written):
    lines = ["Normal 0.0,0.0,1.0", f"Vertex {x},{y},{z}", "Vertex 0.0,0.0,0.0", "Vertex 1.0,0.0,0.0"]
    text = "Begin PolyList\n Begin Polygon\n" + "\n".join(lines) + "\n End Polygon\nEnd PolyList\n"
    python, native, native_brushes = both(text)
    assert native_brushes == 1
    assert native.splitlines()[2] == written
    assert native == python


def test_numbers_far_from_the_grid_written_as_the_python_path_writes_them():
    """Turned and scaled brushes give doubles of every digit, and ties of
    binary fractions past 2^49."""
    values = [as_float32(math.sin(k) * 10 ** (k % 9 - 2)) for k in range(300)]
    vertices = [f"Vertex {values[k]!r},{values[k + 1]!r},{values[k + 2]!r}" for k in range(0, 297, 3)]
    polygons = "".join(
        f" Begin Polygon Texture=T{k % 3}\n" + "\n".join([*USUAL[:4], *vertices[k : k + 5]]) + "\n End Polygon\n"
        for k in range(0, 95, 5)
    )
    text = "".join(
        f"Begin Actor Class=Brush Name=B{number}\n {placement}\n Begin Brush\n  Begin PolyList\n"
        f"{polygons}  End PolyList\n End Brush\nEnd Actor\n"
        for number, placement in enumerate(
            [
                "Rotation=(Pitch=123,Yaw=4567,Roll=-89)",
                "MainScale=(Scale=(X=0.3,Y=-7.1,Z=1.9),SheerRate=0.7,SheerAxis=SHEER_YZ)",
                "Location=(X=0.5,Y=-0.25,Z=0.125)",
                "Location=(X=562949953421312.0,Y=0.5)",
            ]
        )
    )
    python, native, native_brushes = both(text, texture_size=7.0)
    assert native_brushes == 4
    assert native == python


@pytest.mark.parametrize("path", corpus_files(), ids=lambda path: path.name)
def test_corpus_written_as_the_python_path_writes_it(path):
    text = decode(str(path), path.read_bytes())
    try:
        brelk.read_t3d(text)
    except SyntaxError:
        pytest.skip("the grammar rejects this export")
    python, native, _ = both(text)
    assert native == python


def test_the_command_writes_the_same_without_the_accelerator(tmp_path, monkeypatch, capsys):
    text = brush_text(" Texture=Wall", USUAL) + brush_text(" Texture=Wall", USUAL[:6], name="Brush2")
    path = tmp_path / "map.t3d"
    path.write_text(text, encoding="utf-8")
    outputs = []
    for native in (True, False):
        if not native:
            monkeypatch.setattr(accelerator, "_examine", None)
        out = tmp_path / f"{native}.obj"
        status = main(["obj", str(path), "-o", str(out)])
        outputs.append((status, out.read_bytes(), capsys.readouterr().err))
    assert outputs[0] == outputs[1]
    assert "actor Brush2, polygon 1 has 2 vertices, fewer than 3" in outputs[0][2]
