"""Writes examples/station.t3d: a small level made of box brushes (rooms
carved out, pillars and steps added back, one room turned by 45 degrees and
one mirrored) with lights, player starts and path nodes. The README shows
its plan, made by `brelk plan`.

    python3 tools/make_example_map.py
"""

from pathlib import Path

# Each face of a box: its normal and its four corners, taken counter-clockwise
# about the normal, as the editor writes them.
_FACES = [
    ((0, 0, -1), [(-1, -1, -1), (-1, 1, -1), (1, 1, -1), (1, -1, -1)]),
    ((0, 0, 1), [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]),
    ((-1, 0, 0), [(-1, -1, -1), (-1, -1, 1), (-1, 1, 1), (-1, 1, -1)]),
    ((1, 0, 0), [(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)]),
    ((0, -1, 0), [(-1, -1, -1), (1, -1, -1), (1, -1, 1), (-1, -1, 1)]),
    ((0, 1, 0), [(-1, 1, -1), (-1, 1, 1), (1, 1, 1), (1, 1, -1)]),
]


def _vector(values: tuple[float, ...]) -> str:
    return ",".join(f"{value:+013.6f}" for value in values)


def _box(number: int, operation: str, half: tuple[float, float, float], placement: list[str], texture: str) -> str:
    lines = [
        f"Begin Actor Class=Brush Name=Brush{number}",
        f"    CsgOper={operation}",
        *placement,
        f"    Begin Brush Name=Model{number}",
        "        Begin PolyList",
    ]
    for link, (normal, corners) in enumerate(_FACES):
        points = [tuple(h * c for h, c in zip(half, corner, strict=True)) for corner in corners]
        lines.append(f"            Begin Polygon Texture={texture} Link={link}")
        lines.append(f"                Origin   {_vector(points[0])}")
        lines.append(f"                Normal   {_vector(tuple(float(n) for n in normal))}")
        u_axis = (0.0, 1.0, 0.0) if normal[0] else (1.0, 0.0, 0.0)
        v_axis = (0.0, 1.0, 0.0) if normal[2] else (0.0, 0.0, -1.0)
        lines.append(f"                TextureU {_vector(u_axis)}")
        lines.append(f"                TextureV {_vector(v_axis)}")
        for point in points:
            lines.append(f"                Vertex   {_vector(point)}")
        lines.append("            End Polygon")
    lines += ["        End PolyList", "    End Brush", f"    Brush=Model'MyLevel.Model{number}'", "End Actor"]
    return "\n".join(lines)


def _actor(class_: str, number: int, x: float, y: float, z: float) -> str:
    return "\n".join(
        [
            f"Begin Actor Class={class_} Name={class_}{number}",
            f"    Location=(X={x:.6f},Y={y:.6f},Z={z:.6f})",
            "End Actor",
        ]
    )


def _at(x: float, y: float, z: float = 0.0) -> str:
    return f"    Location=(X={x:.6f},Y={y:.6f},Z={z:.6f})"


def station() -> str:
    unit = "    MainScale=(SheerAxis=SHEER_ZX)"
    blocks = [
        # The hall, the corridor east of it and the room at its end.
        _box(1, "CSG_Subtract", (512, 384, 192), [unit, _at(0, 0, 192)], "Floor"),
        _box(2, "CSG_Subtract", (384, 96, 128), [unit, _at(896, 0, 128)], "Wall"),
        _box(3, "CSG_Subtract", (256, 256, 160), [unit, _at(1536, 0, 160)], "Wall"),
        # A room turned by 45 degrees (and a half turn), placed by its
        # corner: the pivot is the corner that reaches into the hall's
        # north-west corner, and the room stands north of it.
        _box(
            4,
            "CSG_Subtract",
            (256, 256, 128),
            [unit, _at(-448, -320, 128), "    Rotation=(Yaw=-24576)", "    PrePivot=(X=-256.000000,Y=-256.000000)"],
            "Tiles",
        ),
        # A long room south of the hall, stretched from a unit box.
        _box(
            5,
            "CSG_Subtract",
            (1, 1, 1),
            [
                "    MainScale=(Scale=(X=192.000000,Y=320.000000,Z=-128.000000),SheerAxis=SHEER_ZX)",
                _at(0, 704, 128),
            ],
            "Tiles",
        ),
        # Pillars in the hall, and steps in the far room.
        _box(6, "CSG_Add", (48, 48, 192), [unit, _at(-256, -160, 192)], "Pillar"),
        _box(7, "CSG_Add", (48, 48, 192), [unit, _at(256, -160, 192)], "Pillar"),
        _box(8, "CSG_Add", (48, 48, 192), [unit, _at(-256, 160, 192)], "Pillar"),
        _box(9, "CSG_Add", (48, 48, 192), [unit, _at(256, 160, 192)], "Pillar"),
        _box(10, "CSG_Add", (64, 192, 32), [unit, _at(1696, 0, 32)], "Step"),
    ]
    actors = [
        ("Light", [(-256, 0, 320), (256, 0, 320), (896, 0, 224), (1536, 0, 288), (0, 704, 224), (-448, -700, 224)]),
        ("PlayerStart", [(-384, 256, 64), (1536, 160, 64), (0, 900, 64), (-448, -560, 64)]),
        ("PathNode", [(0, 0, 48), (640, 0, 48), (1152, 0, 48), (0, 500, 48), (-448, -420, 48)]),
        ("HealthPack", [(1600, -160, 32), (120, 860, 32)]),
    ]
    for class_, places in actors:
        blocks += [_actor(class_, number, *place) for number, place in enumerate(places)]
    return "Begin Map\n" + "\n".join(blocks) + "\nEnd Map\n"


if __name__ == "__main__":
    path = Path(__file__).resolve().parents[1] / "examples" / "station.t3d"
    path.write_text(station(), encoding="utf-8", newline="\n")
