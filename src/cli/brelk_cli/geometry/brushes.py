"""The brushes and actors of a map, in world space, read from the objects
that read_t3d gives."""

from dataclasses import dataclass, field
from functools import partial

import brelk

from .diagnostics import PendingWarning
from .placement import (
    IDENTITY,
    Matrix,
    Placement,
    PlacementError,
    Vector,
    actor_placement,
    normal_matrix,
)

# Brush polygons: Polygon blocks in a PolyList, in a Brush block.
_BRUSH, _POLY_LIST, _POLYGON = "brush", "polylist", "polygon"


@dataclass(frozen=True)
class Polygon:
    """A face in world space. uv holds the texture coordinates of each
    vertex in texels, or is None when the polygon has no texture axes."""

    vertices: list[Vector]
    normal: Vector | None
    uv: list[tuple[float, float]] | None
    texture: str | None


@dataclass(frozen=True)
class Brush:
    """A brush actor (or a brush written on its own): its Name, Class, CSG
    operation (None where the actor has none) and polygons, each with its
    vertices in the order written. mirrored: the placement turns the brush
    inside out, which reverses the sense in which its faces turn."""

    name: str
    class_: str
    operation: str | None
    polygons: list[Polygon]
    mirrored: bool


@dataclass(frozen=True)
class Actor:
    """An actor with a Location: its Class and where it stands seen from above."""

    class_: str
    x: float
    y: float


@dataclass
class MapGeometry:
    brushes: list[Brush] = field(default_factory=list)
    actors: list[Actor] = field(default_factory=list)
    warnings: list[PendingWarning] = field(default_factory=list)
    # Objects read, to check the Begin lines found in the text against.
    object_count: int = 0


def read_map(objects: list[brelk.T3dObject], with_actors: bool = False) -> MapGeometry:
    """The brushes of a map, and with_actors, every actor with a Location."""
    counter = [0]
    nodes = [_node(obj, counter) for obj in objects]
    reader = _Reader(MapGeometry(object_count=counter[0]), with_actors)
    for node in nodes:
        reader.visit(node)
    return reader.geometry


@dataclass(frozen=True)
class _Node:
    """An object with its place among the objects read, in pre-order, which
    is the place of its Begin among those of the text."""

    obj: brelk.T3dObject
    index: int
    kind: str
    children: list["_Node"]


def _node(obj: brelk.T3dObject, counter: list[int]) -> _Node:
    index = counter[0]
    counter[0] += 1
    return _Node(obj, index, obj.type_.lower(), [_node(child, counter) for child in obj.children])


class _Reader:
    def __init__(self, geometry: MapGeometry, with_actors: bool) -> None:
        self.geometry = geometry
        self.with_actors = with_actors

    def warn(self, node: _Node, message: str) -> None:
        self.geometry.warnings.append(PendingWarning(node.index, message))

    def visit(self, node: _Node) -> None:
        if node.kind == "actor":
            self.actor(node)
        elif node.kind in (_BRUSH, _POLY_LIST):
            # A brush written on its own, in its own space.
            name = _text(_property(node.obj, "Name")) or node.obj.type_
            self.brush(name, "", None, IDENTITY, name, node)
        else:
            for child in node.children:
                self.visit(child)

    def actor(self, node: _Node) -> None:
        brushes = [child for child in node.children if child.kind == _BRUSH]
        if not brushes and not self.with_actors:
            return
        # Actors without a brush are most of a map: three subscripts cost
        # less than all their properties.
        properties = node.obj.properties if brushes else None
        get = properties.get if properties is not None else partial(_property, node.obj)
        name = _text(get("Name")) or "(no Name)"
        class_ = _text(get("Class")) or "(no Class)"
        label = f"actor {name}"
        location = get("Location")
        # A brush is drawn as its outline, not as a dot.
        if self.with_actors and not brushes:
            if location is None:
                self.warn(node, f"{label} has no Location: it has no dot on the plan")
            else:
                try:
                    x, y, _ = actor_placement({"Location": location}).offset
                    self.geometry.actors.append(Actor(class_, x, y))
                except PlacementError as error:
                    self.warn(node, f"{label}: {error}: it has no dot on the plan")
        if properties is None:
            return
        try:
            placement = actor_placement(properties)
        except PlacementError as error:
            self.warn(node, f"{label}: {error}: its brush is left out")
            return
        if location is None:
            self.warn(node, f"{label} has no Location: its brush is placed at the origin")
        operation = _text(properties.get("CsgOper"))
        for brush in brushes:
            self.brush(name, class_, operation, placement, label, brush)

    def brush(
        self, name: str, class_: str, operation: str | None, placement: Placement, label: str, node: _Node
    ) -> None:
        """Reads a Brush block, or a PolyList standing alone."""
        lists = [node] if node.kind == _POLY_LIST else [child for child in node.children if child.kind == _POLY_LIST]
        polys = [poly for poly_list in lists for poly in poly_list.children if poly.kind == _POLYGON]
        normals = normal_matrix(placement)
        polygons = []
        for number, poly in enumerate(polys, 1):
            read = self.polygon(poly, placement, normals, f"{label}, polygon {number}")
            if read is not None:
                polygons.append(read)
        self.geometry.brushes.append(Brush(name, class_, operation, polygons, placement.mirrors))

    def polygon(self, node: _Node, placement: Placement, normals: Matrix, label: str) -> Polygon | None:
        vertices: list[list[float]] = []
        axes: dict[str, list[float]] = {}
        for name, numbers in node.obj.vector_properties:
            key = name.lower()
            if key not in _VECTORS:
                continue
            if len(numbers) != 3:
                if key == "vertex":
                    self.warn(node, f"{label}: a Vertex has {len(numbers)} components, not 3: the polygon is left out")
                    return None
                self.warn(node, f"{label}: {name} has {len(numbers)} components, not 3: it is ignored")
                continue
            if key == "vertex":
                vertices.append(numbers)
            else:
                axes.setdefault(key, numbers)
        if len(vertices) < 3:
            self.warn(node, f"{label} has {len(vertices)} vertices, fewer than 3: it is left out")
            return None
        properties = node.obj.properties
        texture = properties.get("Texture")
        point = placement.point
        normal = None
        if "normal" in axes:
            normal = _unit(_apply(normals, axes["normal"]))
        uv = None
        if "origin" in axes and "textureu" in axes and "texturev" in axes:
            uv = _texture_coordinates(
                vertices, axes["origin"], axes["textureu"], axes["texturev"], properties.get("Pan")
            )
        return Polygon([point(v) for v in vertices], normal, uv, _text(texture))


_VECTORS = {"vertex", "normal", "origin", "textureu", "texturev"}


def _texture_coordinates(
    vertices: list[list[float]], origin: list[float], u_axis: list[float], v_axis: list[float], pan: object
) -> list[tuple[float, float]]:
    """Each vertex's texel coordinates: its offset from the origin along the
    texture axes, plus the pan. Read in the brush's own space, the texture
    moves, turns and stretches with the brush."""
    pan_u = pan_v = 0.0
    if isinstance(pan, dict):
        pan_u = _plain_number(pan.get("U"))
        pan_v = _plain_number(pan.get("V"))
    ox, oy, oz = origin
    ux, uy, uz = u_axis
    vx, vy, vz = v_axis
    coordinates = []
    for x, y, z in vertices:
        dx, dy, dz = x - ox, y - oy, z - oz
        coordinates.append((dx * ux + dy * uy + dz * uz + pan_u, dx * vx + dy * vy + dz * vz + pan_v))
    return coordinates


def _plain_number(value: object) -> float:
    return float(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else 0.0


def _apply(matrix: Matrix, v: list[float]) -> Vector:
    x, y, z = v
    (a, b, c), (d, e, f), (g, h, i) = matrix
    return (a * x + b * y + c * z, d * x + e * y + f * z, g * x + h * y + i * z)


def _unit(v: Vector) -> Vector | None:
    length = (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) ** 0.5
    if length == 0.0:
        return None
    return (v[0] / length, v[1] / length, v[2] / length)


def _property(obj: brelk.T3dObject, name: str) -> object:
    try:
        return obj[name]
    except KeyError:
        return None


def _text(value: object) -> str | None:
    """A name as written: a bare word from a CR LF file keeps its CR, which
    is no part of the name."""
    if value is None:
        return None
    return str(value).removesuffix("\r")
