"""A map's brushes as Wavefront OBJ.

Unreal's axes are left-handed, with Z up; OBJ's are right-handed, with Y up.
Writing Unreal's (X, Y, Z) as OBJ's (X, Z, Y) swaps two axes, which is one
mirror: the map keeps its true shape (nothing is seen mirrored), and up is
OBJ's up."""

import math
from collections.abc import Iterator
from functools import lru_cache

from ..outline import counted
from .brushes import Brush, MapGeometry
from .options import DEFAULT_TEXTURE_SIZE
from .placement import IDENTITY, normal_matrix

SUBTRACT = "CSG_Subtract"


def obj_text(
    name: str, geometry: MapGeometry, with_subtractive: bool = True, texture_size: float = DEFAULT_TEXTURE_SIZE
) -> str:
    """The OBJ text of the brushes: one object per brush, a face per polygon."""
    return "".join(_obj_lines(name, geometry, with_subtractive, texture_size))


def _obj_lines(name: str, geometry: MapGeometry, with_subtractive: bool, texture_size: float) -> Iterator[str]:
    brushes = [brush for brush in geometry.brushes if with_subtractive or brush.operation != SUBTRACT]
    yield f"# {name}: {counted(len(brushes), 'brush', 'brushes')}, written by brelk obj\n"
    scale = 1.0 / texture_size
    for brush in brushes:
        yield from _header(brush)
        if brush.records is not None:
            yield _native_records(brush, scale)
            continue
        templates, values = _brush_records(brush, scale)
        yield "".join(templates) % tuple(values)


def _native_records(brush: Brush, scale: float) -> str:
    """_brush_records' text, from polygons the accelerator read."""
    assert brush.records is not None
    placement = brush.placement.y_z_swapped()
    ox, oy, oz = (coordinate + 0.0 for coordinate in placement.offset)
    return brush.records.obj_text(
        placement.linear,
        (ox, oy, oz),
        normal_matrix(brush.placement),
        brush.placement.linear == IDENTITY.linear,
        not brush.placement.mirrors,
        scale,
    )


def _brush_records(brush: Brush, scale: float) -> tuple[list[str], list[float]]:
    """A brush's records: templates, and the numbers that fill them. Each
    polygon's positions, texture coordinates and normal are written just
    before its face, which names them counting back from the last written
    (-1 the last): so a face of four textured corners is always the same
    text."""
    # Most brushes are only moved; those need an addition per coordinate, not
    # a matrix. Only a coordinate that is not finite reads otherwise there
    # (0 * inf is nan), so such a brush is read again the general way.
    if brush.placement.linear == IDENTITY.linear:
        templates, values = _placed_records(brush, scale, True)
        if math.isfinite(sum(values)):
            return templates, values
    return _placed_records(brush, scale, False)


def _placed_records(brush: Brush, scale: float, moved_only: bool) -> tuple[list[str], list[float]]:
    # OBJ's Y is up: Unreal's Z.
    placement = brush.placement.y_z_swapped()
    (a, b, c), (d, e, f), (g, h, i) = placement.linear
    # Numbers are written with four decimals, finer than anything an editor
    # places, and zero as 0.0000 whatever its sign: adding 0.0 turns -0.0
    # into 0.0, and a sum whose last term is not -0.0 is never -0.0.
    ox, oy, oz = (coordinate + 0.0 for coordinate in placement.offset)
    # Swapping Y and Z turns the faces' sense over; a mirrored placement
    # turns it back.
    backwards = not brush.placement.mirrors
    templates = []
    values: list[float] = []
    material = None
    for polygon, normal in zip(brush.polygons, brush.world_normals(), strict=True):
        vertices = polygon.vertices
        mapping = polygon.mapping
        if polygon.texture != material:
            material = polygon.texture
            templates.append(f"usemtl {_material(material)}\n".replace("%", "%%"))
        templates.append(_polygon_template(len(vertices), mapping is not None, normal is not None, backwards))
        # Loops that add a tuple per vertex: a third cheaper than
        # comprehensions that flatten one.
        if moved_only:
            for x, y, z in vertices:
                values += (x + ox, z + oy, y + oz)
        else:
            for x, y, z in vertices:
                values += (a * x + b * y + c * z + ox, d * x + e * y + f * z + oy, g * x + h * y + i * z + oz)
        if mapping is not None:
            ux, uy, uz, u0, vx, vy, vz, v0 = mapping
            # Image rows run down, OBJ's v runs up.
            for x, y, z in vertices:
                values += (
                    (x * ux + y * uy + z * uz + u0) * scale + 0.0,
                    -(x * vx + y * vy + z * vz + v0) * scale + 0.0,
                )
        if normal is not None:
            values += (normal[0] + 0.0, normal[2] + 0.0, normal[1] + 0.0)
    return templates, values


@lru_cache(maxsize=256)
def _polygon_template(count: int, textured: bool, with_normal: bool, backwards: bool) -> str:
    """The records of a polygon, its numbers left as %.4f."""
    corners = [
        f"-{count - k}"
        + (f"/-{count - k}" if textured else "/" if with_normal else "")
        + ("/-1" if with_normal else "")
        for k in range(count)
    ]
    if backwards:
        corners.reverse()
    return (
        "v %.4f %.4f %.4f\n" * count
        + ("vt %.4f %.4f\n" * count if textured else "")
        + ("vn %.4f %.4f %.4f\n" if with_normal else "")
        + "f "
        + " ".join(corners)
        + "\n"
    )


def _header(brush: Brush) -> Iterator[str]:
    described = " ".join(
        part
        for part in (
            f"Class={brush.class_}" if brush.class_ else "",
            f"CsgOper={brush.operation}" if brush.operation else "",
        )
        if part
    )
    yield f"o {_material(brush.name)}\n"
    if described:
        yield f"# {described}\n"


def _material(name: str | None) -> str:
    # OBJ names end at white space.
    return "_".join(name.split()) if name else "None"
