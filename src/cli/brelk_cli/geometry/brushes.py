"""The brushes and actors of a map, read from the objects that read_t3d
gives. A brush keeps its polygons in its own space with its placement; what
writes them turns a whole brush into the world at once."""

import math
from collections.abc import Mapping
from dataclasses import dataclass, field
from functools import partial

import brelk

from .diagnostics import PendingWarning
from .native import BrushReader, BrushRecords
from .placement import (
    IDENTITY,
    Placement,
    PlacementError,
    Vector,
    actor_placement,
    normal_matrix,
)

# Brush polygons: Polygon blocks in a PolyList, in a Brush block of an Actor.
_ACTOR, _BRUSH, _POLY_LIST, _POLYGON = "Actor", "Brush", "PolyList", "Polygon"


@dataclass(slots=True)
class Polygon:
    """A face in its brush's own space: its vertices in the order written,
    its normal, its texture mapping and its texture's name. The mapping is
    (ux, uy, uz, u0, vx, vy, vz, v0): a point p has the texel coordinates
    (p·U + u0, p·V + v0); None when the polygon has no texture axes."""

    vertices: list[list[float]]
    normal: list[float] | None
    mapping: tuple[float, float, float, float, float, float, float, float] | None
    texture: str | None


@dataclass(frozen=True)
class Brush:
    """A brush actor (or a brush written on its own): its Name, Class, CSG
    operation (None where the actor has none), polygons and placement."""

    name: str
    class_: str
    operation: str | None
    polygons: list[Polygon]
    placement: Placement
    # The polygons as the accelerator read them, for brelk obj; polygons is
    # then empty.
    records: BrushRecords | None = None

    def world_vertices(self) -> list[list[Vector]]:
        """Each polygon's vertices in the world."""
        flat = self.placement.flat_points(self.polygons)
        vertices = list(zip(flat[0::3], flat[1::3], flat[2::3], strict=True))
        polygons = []
        start = 0
        for polygon in self.polygons:
            polygons.append(vertices[start : start + len(polygon.vertices)])
            start += len(polygon.vertices)
        return polygons

    def world_normals(self) -> list[Vector | None]:
        """Each polygon's normal in the world, of length 1."""
        (a, b, c), (d, e, f), (g, h, i) = normal_matrix(self.placement)
        normals: list[Vector | None] = []
        for polygon in self.polygons:
            if polygon.normal is None:
                normals.append(None)
                continue
            x, y, z = polygon.normal
            normals.append(_unit((a * x + b * y + c * z, d * x + e * y + f * z, g * x + h * y + i * z)))
        return normals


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


def read_map(
    objects: list[brelk.T3dObject], with_actors: bool = False, native: BrushReader | None = None
) -> MapGeometry:
    """The brushes of a map, and with_actors, every actor with a Location.
    With native, the accelerator reads the polygons of the brushes it can."""
    reader = _Reader(MapGeometry(), with_actors, native)
    for position, obj in enumerate(objects):
        reader.visit(obj, (position,))
    return reader.geometry


def _is(obj: brelk.T3dObject, kind: str) -> bool:
    type_ = obj.type_
    return type_ == kind or type_.lower() == kind.lower()


# A warning names its object by its path: its position among the top-level
# objects, then among its parent's children, and so on.
Path = tuple[int, ...]


class _Reader:
    def __init__(self, geometry: MapGeometry, with_actors: bool, native: BrushReader | None) -> None:
        self.geometry = geometry
        self.with_actors = with_actors
        self.native = native

    def warn(self, path: Path, message: str) -> None:
        self.geometry.warnings.append(PendingWarning(path, message))

    def visit(self, obj: brelk.T3dObject, path: Path) -> None:
        if _is(obj, _ACTOR):
            self.actor(obj, path)
        elif _is(obj, _BRUSH) or _is(obj, _POLY_LIST):
            # A brush written on its own, in its own space.
            name = _text(_property(obj, "Name")) or obj.type_
            self.brush(name, "", None, IDENTITY, name, obj, path)
        else:
            for position, child in enumerate(obj.children):
                self.visit(child, (*path, position))

    def actor(self, actor: brelk.T3dObject, path: Path) -> None:
        brushes = [(position, child) for position, child in enumerate(actor.children) if _is(child, _BRUSH)]
        if not brushes and not self.with_actors:
            return
        # Actors without a brush are most of a map: three subscripts cost
        # less than all their properties.
        properties = actor.properties if brushes else None
        get = properties.get if properties is not None else partial(_property, actor)
        name = _text(get("Name")) or "(no Name)"
        class_ = _text(get("Class")) or "(no Class)"
        label = f"actor {name}"
        location = get("Location")
        # A brush is drawn as its outline, not as a dot.
        if self.with_actors and not brushes:
            if location is None:
                self.warn(path, f"{label} has no Location: it has no dot on the plan")
            else:
                try:
                    x, y, _ = actor_placement({"Location": location}).offset
                    self.geometry.actors.append(Actor(class_, x, y))
                except PlacementError as error:
                    self.warn(path, f"{label}: {error}: it has no dot on the plan")
        if properties is None:
            return
        try:
            placement = actor_placement(properties)
        except PlacementError as error:
            self.warn(path, f"{label}: {error}: its brush is left out")
            return
        if location is None:
            self.warn(path, f"{label} has no Location: its brush is placed at the origin")
        operation = _text(properties.get("CsgOper"))
        for position, brush in brushes:
            self.brush(name, class_, operation, placement, label, brush, (*path, position))

    def brush(
        self,
        name: str,
        class_: str,
        operation: str | None,
        placement: Placement,
        label: str,
        obj: brelk.T3dObject,
        path: Path,
    ) -> None:
        """Reads a Brush block, or a PolyList standing alone."""
        alone = _is(obj, _POLY_LIST)
        if self.native is not None:
            records = self.native.records(path, alone)
            if records is not None:
                self.geometry.brushes.append(Brush(name, class_, operation, [], placement, records))
                return
        if alone:
            lists = [(path, obj)]
        else:
            lists = [
                ((*path, position), child) for position, child in enumerate(obj.children) if _is(child, _POLY_LIST)
            ]
        polygons = []
        number = 0
        for list_path, poly_list in lists:
            for position, poly in enumerate(poly_list.children):
                if poly.type_ != _POLYGON and not _is(poly, _POLYGON):
                    continue
                number += 1
                read = self.polygon(poly, label, number, list_path, position)
                if read is not None:
                    polygons.append(read)
        self.geometry.brushes.append(Brush(name, class_, operation, polygons, placement))

    def polygon(
        self,
        poly: brelk.T3dObject,
        actor: str,
        number: int,
        list_path: Path,
        position: int,
    ) -> Polygon | None:
        lines = poly.vector_properties
        # Editors write a polygon as its Origin, Normal, TextureU and
        # TextureV, then its vertices, each of three numbers: such a polygon
        # is read straight, and the loop below reads the others.
        vertices = [numbers for name, numbers in lines[4:] if name == "Vertex" and len(numbers) == 3]
        if len(vertices) + 4 == len(lines) and len(vertices) >= 3:
            (first, origin), (second, normal), (third, u_axis), (fourth, v_axis) = lines[:4]
            if (
                first == "Origin"
                and second == "Normal"
                and third == "TextureU"
                and fourth == "TextureV"
                and len(origin) == len(normal) == len(u_axis) == len(v_axis) == 3
            ):
                if not math.isfinite(sum(map(sum, vertices))):
                    self.not_finite(actor, number, list_path, position)
                    return None
                properties = poly.properties
                texture = properties.get("Texture")
                return Polygon(
                    vertices,
                    normal,
                    _mapping(origin, u_axis, v_axis, properties),
                    None if texture is None else _text(texture),
                )
        return self.any_polygon(lines, actor, number, list_path, position, poly)

    def any_polygon(
        self,
        lines: list[tuple[str, list[float]]],
        actor: str,
        number: int,
        list_path: Path,
        position: int,
        poly: brelk.T3dObject,
    ) -> Polygon | None:
        vertices: list[list[float]] = []
        axes: dict[str, list[float]] = {}
        for name, numbers in lines:
            # Most lines are vertices, written so.
            if name == "Vertex" and len(numbers) == 3:
                vertices.append(numbers)
                continue
            key = _VECTORS.get(name) or _VECTORS.get(name.lower())
            if key is None:
                continue
            if len(numbers) != 3:
                if key == "vertex":
                    self.warn(
                        (*list_path, position),
                        f"{actor}, polygon {number}: a Vertex has {len(numbers)} components, not 3: "
                        "the polygon is left out",
                    )
                    return None
                self.warn(
                    (*list_path, position),
                    f"{actor}, polygon {number}: {name} has {len(numbers)} components, not 3: it is ignored",
                )
            elif key == "vertex":
                vertices.append(numbers)
            elif key not in axes:
                axes[key] = numbers
        if len(vertices) < 3:
            self.warn(
                (*list_path, position),
                f"{actor}, polygon {number} has {len(vertices)} vertices, fewer than 3: it is left out",
            )
            return None
        if not math.isfinite(sum(map(sum, vertices))):
            self.not_finite(actor, number, list_path, position)
            return None
        properties = poly.properties
        origin, u_axis, v_axis = axes.get("origin"), axes.get("textureu"), axes.get("texturev")
        texture = properties.get("Texture")
        return Polygon(
            vertices,
            axes.get("normal"),
            None
            if origin is None or u_axis is None or v_axis is None
            else _mapping(origin, u_axis, v_axis, properties),
            None if texture is None else _text(texture),
        )


    def not_finite(self, actor: str, number: int, list_path: Path, position: int) -> None:
        # An infinite coordinate (1e39 reads as one) has no place in the
        # world: OBJ readers and the plan's frame would take it in.
        self.warn(
            (*list_path, position),
            f"{actor}, polygon {number}: a Vertex is not finite: the polygon is left out",
        )


# The vector lines of a polygon, by name as the editor writes it and in
# lower case.
_VECTORS = {name: name.lower() for name in ("Vertex", "Normal", "Origin", "TextureU", "TextureV")} | {
    name.lower(): name.lower() for name in ("Vertex", "Normal", "Origin", "TextureU", "TextureV")
}


def _mapping(
    origin: list[float], u_axis: list[float], v_axis: list[float], properties: Mapping[str, object]
) -> tuple[float, float, float, float, float, float, float, float]:
    """A point's texel coordinates are its offset from the origin along the
    texture axes, plus the pan; here with the constant part taken out. Kept
    in the brush's own space, the texture moves, turns and stretches with
    the brush."""
    pan = properties.get("Pan")
    pan_u = pan_v = 0.0
    if isinstance(pan, dict):
        pan_u = _plain_number(pan.get("U"))
        pan_v = _plain_number(pan.get("V"))
    ox, oy, oz = origin
    ux, uy, uz = u_axis
    vx, vy, vz = v_axis
    return (ux, uy, uz, pan_u - (ox * ux + oy * uy + oz * uz), vx, vy, vz, pan_v - (ox * vx + oy * vy + oz * vz))


def _plain_number(value: object) -> float:
    return float(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else 0.0


def _unit(v: Vector) -> Vector | None:
    x, y, z = v
    length = math.sqrt(x * x + y * y + z * z)
    if length == 0.0:
        return None
    return (x / length, y / length, z / length)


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
