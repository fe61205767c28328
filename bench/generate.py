"""Writes synthetic T3D documents shaped like real level exports.

Each document holds actors with nested component objects, struct transforms,
references, indexed arrays, booleans, quoted strings and old-style brushes whose
polygons are full of vertex lines. The content is deterministic for a given size.
"""

import random


def _actor(rng: random.Random, number: int) -> str:
    x, y, z = (rng.uniform(-30000, 30000) for _ in range(3))
    mesh = rng.choice(["Rock", "Crate", "Pillar", "Lamp", "Barrel"])
    lines = [
        f"   Begin Actor Class=StaticMeshActor Name=StaticMeshActor_{number}",
        "      Begin Object Class=StaticMeshComponent Name=StaticMeshComponent0",
        f"         StaticMesh=StaticMesh'/Game/Props/{mesh}.{mesh}'",
        f"         RelativeLocation=(X={x:.6f},Y={y:.6f},Z={z:.6f})",
        f"         RelativeRotation=(Pitch={rng.randint(-32768, 32767)},Yaw={rng.randint(-32768, 32767)},Roll=0)",
        f"         RelativeScale3D=(X={rng.uniform(0.5, 2):.6f},Y={rng.uniform(0.5, 2):.6f},Z=1.000000)",
        f"         OverrideMaterials(0)=MaterialInstanceConstant"
        f"'/Game/Materials/M_{mesh}_{number % 7}.M_{mesh}_{number % 7}'",
        "         OverrideMaterials(1)=Material'/Game/Materials/M_Trim.M_Trim'",
        f"         bCastDynamicShadow={rng.choice(['True', 'False'])}",
        "      End Object",
        "      StaticMeshComponent=StaticMeshComponent0",
        f"      Location=(X={x:.6f},Y={y:.6f},Z={z:.6f})",
        f"      Tags(0)=\"Group{number % 13}\"",
        f"      Label=\"{mesh} number {number}\"",
        f"      bHidden={rng.choice(['true', 'false'])}",
        "   End Actor",
    ]
    return "\n".join(lines) + "\n"


def _brush(rng: random.Random, number: int) -> str:
    lines = [
        f"   Begin Actor Class=Brush Name=Brush{number}",
        "      CsgOper=CSG_Subtract",
        f"      Begin Brush Name=Model{number}",
        "         Begin PolyList",
    ]
    for polygon in range(6):
        lines.append(f"            Begin Polygon Texture=Wall{polygon} Flags=3584 Link={polygon}")
        for label in ("Origin", "Normal", "TextureU", "TextureV"):
            lines.append(f"               {label}   " + ",".join(f"{rng.uniform(-512, 512):+013.6f}" for _ in range(3)))
        for _ in range(4):
            lines.append("               Vertex   " + ",".join(f"{rng.uniform(-512, 512):+013.6f}" for _ in range(3)))
        lines.append("            End Polygon")
    lines += [
        "         End PolyList",
        "      End Brush",
        f"      Brush=Model'myLevel.Model{number}'",
        f"      Location=(X={rng.uniform(-4096, 4096):.6f},Y={rng.uniform(-4096, 4096):.6f},Z=0.000000)",
        "   End Actor",
    ]
    return "\n".join(lines) + "\n"


def level(size_bytes: int, seed: int = 1) -> str:
    """A map of about `size_bytes` bytes: actors and brushes, three to one."""
    rng = random.Random(seed)
    parts = ["Begin Map\nBegin Level NAME=PersistentLevel\n"]
    written = len(parts[0])
    number = 0
    while written < size_bytes:
        part = _brush(rng, number) if number % 4 == 3 else _actor(rng, number)
        parts.append(part)
        written += len(part)
        number += 1
    parts.append("End Level\nEnd Map\n")
    return "".join(parts)


def wide_object(count: int) -> str:
    """One object with `count` properties."""
    return "Begin Actor\n" + "".join(f"   Property{i}=(X={i}.5,Y=2.0)\n" for i in range(count)) + "End Actor\n"


def many_children(count: int) -> str:
    """One object with `count` child objects."""
    children = "".join(f"   Begin Object Name=Child{i}\n   End Object\n" for i in range(count))
    return "Begin Actor\n" + children + "End Actor\n"
