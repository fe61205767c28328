"""A map's brushes as Wavefront OBJ.

Unreal's axes are left-handed, with Z up; OBJ's are right-handed, with Y up.
Writing Unreal's (X, Y, Z) as OBJ's (X, Z, Y) swaps two axes, which is one
mirror: the map keeps its true shape (nothing is seen mirrored), and up is
OBJ's up."""

from collections.abc import Iterator
from functools import lru_cache

from .brushes import Brush, MapGeometry

# Texture coordinates are in texels; OBJ's are fractions of the image. The
# size of each texture is not in the map, so one size is taken for all.
DEFAULT_TEXTURE_SIZE = 256

SUBTRACT = "CSG_Subtract"


def obj_text(
    name: str, geometry: MapGeometry, with_subtractive: bool = True, texture_size: float = DEFAULT_TEXTURE_SIZE
) -> str:
    """The OBJ text of the brushes: one object per brush, a face per polygon."""
    return "".join(_obj_lines(name, geometry, with_subtractive, texture_size))


def _obj_lines(name: str, geometry: MapGeometry, with_subtractive: bool, texture_size: float) -> Iterator[str]:
    brushes = [brush for brush in geometry.brushes if with_subtractive or brush.operation != SUBTRACT]
    yield f"# {name}: {len(brushes)} brushes, written by brelk obj\n"
    numbers = _Numbers()
    for brush in brushes:
        yield from _header(brush)
        yield _brush_text(brush, 1.0 / texture_size, numbers)


class _Numbers(dict[float, str]):
    """Numbers as written, four decimals (finer than anything an editor
    places). Maps repeat the same few values (grid positions, unit normals)
    thousands of times, and writing numbers is most of the work: each is
    written once and looked up after."""

    def __missing__(self, value: float) -> str:
        text = self[value] = f"{value + 0.0:.4f}"  # -0.0 as 0.0
        return text


def _brush_text(brush: Brush, scale: float, numbers: _Numbers) -> str:
    """A brush's records. Each polygon's positions, texture coordinates and
    normal are written just before its face, which names them counting back
    from the last written (-1 the last): so a face of four textured corners
    is always the same text, and the brush one template filled once."""
    polygons = brush.polygons
    # OBJ's Y is up: Unreal's Z.
    positions = brush.placement.y_z_swapped().flat_points(polygons)
    uvs = [
        coordinate
        for polygon in polygons
        if polygon.mapping is not None
        for ux, uy, uz, u0, vx, vy, vz, v0 in (polygon.mapping,)
        for x, y, z in polygon.vertices
        # Image rows run down, OBJ's v runs up.
        for coordinate in ((x * ux + y * uy + z * uz + u0) * scale, -(x * vx + y * vy + z * vz + v0) * scale)
    ]
    world_normals = brush.world_normals()
    normals = [
        coordinate for normal in world_normals if normal is not None for coordinate in (normal[0], normal[2], normal[1])
    ]
    # Swapping Y and Z turns the faces' sense over; a mirrored placement
    # turns it back.
    backwards = not brush.placement.mirrors
    templates = []
    values: list[float] = []
    position = uv = normal = 0
    material = None
    for polygon, world_normal in zip(polygons, world_normals, strict=True):
        count = len(polygon.vertices)
        textured = polygon.mapping is not None
        if polygon.texture != material:
            material = polygon.texture
            templates.append(f"usemtl {_material(material)}\n".replace("%", "%%"))
        templates.append(_polygon_template(count, textured, world_normal is not None, backwards))
        values += positions[position : position + 3 * count]
        position += 3 * count
        if textured:
            values += uvs[uv : uv + 2 * count]
            uv += 2 * count
        if world_normal is not None:
            values += normals[normal : normal + 3]
            normal += 3
    return "".join(templates) % tuple(map(numbers.__getitem__, values))


@lru_cache(maxsize=256)
def _polygon_template(count: int, textured: bool, with_normal: bool, backwards: bool) -> str:
    """The records of a polygon, its numbers left as %s."""
    corners = [
        f"-{count - k}"
        + (f"/-{count - k}" if textured else "/" if with_normal else "")
        + ("/-1" if with_normal else "")
        for k in range(count)
    ]
    if backwards:
        corners.reverse()
    return (
        "v %s %s %s\n" * count
        + ("vt %s %s\n" * count if textured else "")
        + ("vn %s %s %s\n" if with_normal else "")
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
