"""A map's brushes as Wavefront OBJ.

Unreal's axes are left-handed, with Z up; OBJ's are right-handed, with Y up.
Writing Unreal's (X, Y, Z) as OBJ's (X, Z, Y) swaps two axes, which is one
mirror: the map keeps its true shape (nothing is seen mirrored), and up is
OBJ's up."""

from collections.abc import Iterator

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


def _number(value: float) -> str:
    text = f"{value:.4f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def _obj_lines(name: str, geometry: MapGeometry, with_subtractive: bool, texture_size: float) -> Iterator[str]:
    brushes = [brush for brush in geometry.brushes if with_subtractive or brush.operation != SUBTRACT]
    yield f"# {name}: {len(brushes)} brushes, written by brelk obj\n"
    vertex_count = uv_count = normal_count = 0
    scale = 1.0 / texture_size
    for brush in brushes:
        yield from _header(brush)
        material = None
        for polygon in brush.polygons:
            lines = []
            for x, y, z in polygon.vertices:
                lines.append(f"v {_number(x)} {_number(z)} {_number(y)}\n")
            first_vertex = vertex_count + 1
            vertex_count += len(polygon.vertices)
            first_uv = 0
            if polygon.uv is not None:
                for u, v in polygon.uv:
                    # Image rows run down, OBJ's v runs up.
                    lines.append(f"vt {_number(u * scale)} {_number(-v * scale)}\n")
                first_uv = uv_count + 1
                uv_count += len(polygon.uv)
            normal = 0
            if polygon.normal is not None:
                nx, ny, nz = polygon.normal
                lines.append(f"vn {_number(nx)} {_number(nz)} {_number(ny)}\n")
                normal_count += 1
                normal = normal_count
            texture = _material(polygon.texture)
            if texture != material:
                material = texture
                lines.append(f"usemtl {texture}\n")
            corners = [
                _corner(first_vertex + k, first_uv + k if first_uv else 0, normal) for k in range(len(polygon.vertices))
            ]
            # Swapping Y and Z turns the faces' sense over; a mirrored
            # placement turns it back.
            if not brush.mirrored:
                corners.reverse()
            lines.append("f " + " ".join(corners) + "\n")
            yield "".join(lines)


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


def _corner(vertex: int, uv: int, normal: int) -> str:
    if normal:
        return f"{vertex}/{uv or ''}/{normal}"
    return f"{vertex}/{uv}" if uv else str(vertex)


def _material(name: str | None) -> str:
    # OBJ names end at white space.
    return "_".join(name.split()) if name else "None"
