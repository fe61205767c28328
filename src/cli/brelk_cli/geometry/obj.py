"""A map's brushes as Wavefront OBJ.

Unreal's axes are left-handed, with Z up; OBJ's are right-handed, with Y up.
Writing Unreal's (X, Y, Z) as OBJ's (X, Z, Y) swaps two axes, which is one
mirror: the map keeps its true shape (nothing is seen mirrored), and up is
OBJ's up."""

from collections.abc import Iterator

from .brushes import Brush, MapGeometry
from .placement import Vector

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
    counts = [0, 0, 0]  # vertices, texture coordinates and normals written so far
    numbers = _Numbers()
    for brush in brushes:
        yield from _header(brush)
        yield _brush_text(brush, counts, 1.0 / texture_size, numbers)


class _Numbers(dict[float, str]):
    """Numbers as written, four decimals (finer than anything an editor
    places). Maps repeat the same few values (grid positions, unit normals)
    thousands of times, and writing numbers is most of the work: each is
    written once and looked up after."""

    def __missing__(self, value: float) -> str:
        text = self[value] = f"{value:.4f}"
        return text


def _brush_text(brush: Brush, counts: list[int], scale: float, numbers: _Numbers) -> str:
    """A brush's records. Its faces share their corners' positions and
    texture coordinates, each written once: a connected mesh, and fewer
    numbers to write."""
    vertices: dict[Vector, int] = {}
    uvs: dict[tuple[float, float], int] = {}
    normals: list[Vector] = []
    faces: list[str] = []
    vertex_base, uv_base, normal_count = counts
    material = None
    for polygon in brush.polygons:
        # A corner seen before keeps its number; a new one takes the next.
        if polygon.uv is None:
            corners = [f"{vertices.setdefault(point, vertex_base + len(vertices) + 1)}" for point in polygon.vertices]
        else:
            corners = [
                f"{vertices.setdefault(point, vertex_base + len(vertices) + 1)}/"
                f"{uvs.setdefault(uv, uv_base + len(uvs) + 1)}"
                for point, uv in zip(polygon.vertices, polygon.uv)
            ]
        if polygon.normal is not None:
            normals.append(polygon.normal)
            normal_count += 1
            ending = f"/{normal_count}" if polygon.uv is not None else f"//{normal_count}"
            corners = [corner + ending for corner in corners]
        texture = _material(polygon.texture)
        if texture != material:
            material = texture
            faces.append(f"usemtl {texture}\n")
        # Swapping Y and Z turns the faces' sense over; a mirrored placement
        # turns it back.
        if not brush.mirrored:
            corners.reverse()
        faces.append("f " + " ".join(corners) + "\n")
    counts[:] = vertex_base + len(vertices), uv_base + len(uvs), normal_count
    text = numbers.__getitem__
    return (
        ("v %s %s %s\n" * len(vertices)) % tuple(map(text, [c for x, y, z in vertices for c in (x, z, y)]))
        + ("vt %s %s\n" * len(uvs)) % tuple(map(text, [c for u, v in uvs for c in (u * scale, -v * scale)]))
        + ("vn %s %s %s\n" * len(normals)) % tuple(map(text, [c for x, y, z in normals for c in (x, z, y)]))
        + "".join(faces)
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
