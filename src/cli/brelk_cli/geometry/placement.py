"""Where a brush's vertices go: from the brush's own space to the world.

The editor places a vertex v as
    Location + PostScale(Rotation(MainScale(v - PrePivot)))
and exports only what differs from the defaults, so an absent property, or
an absent member of one, is the identity: 1 for the axes of a scale, 0 for
everything else."""

import math
from collections.abc import Iterable, Mapping
from dataclasses import dataclass
from functools import lru_cache
from typing import Protocol

from .struct_text import StructTextError, StructValue, read_struct

Vector = tuple[float, float, float]
Matrix = tuple[Vector, Vector, Vector]  # rows

# A rotator turns a full circle in 65536 units.
_RADIANS_PER_UNIT = 2.0 * math.pi / 65536.0

_IDENTITY: Matrix = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))

# SHEER_AB moves the A coordinate by the rate times the B coordinate.
_SHEER_AXES = {
    "SHEER_NONE": None,
    "SHEER_XY": (0, 1),
    "SHEER_XZ": (0, 2),
    "SHEER_YX": (1, 0),
    "SHEER_YZ": (1, 2),
    "SHEER_ZX": (2, 0),
    "SHEER_ZY": (2, 1),
}


class PlacementError(ValueError):
    """A property of the placement that cannot be read; the message names it."""


@dataclass(frozen=True)
class Placement:
    """world = linear × local + offset."""

    linear: Matrix
    offset: Vector

    @property
    def mirrors(self) -> bool:
        """Whether the placement turns the brush inside out (an odd number
        of negative scale axes), which reverses the winding of its faces."""
        return _determinant(self.linear) < 0.0

    def flat_points(self, polygons: "Iterable[HasVertices]") -> list[float]:
        """The coordinates of every vertex of the polygons, one after the
        other, in one pass: x, y, z of the first, then of the next..."""
        (a, b, c), (d, e, f), (g, h, i) = self.linear
        ox, oy, oz = self.offset
        return [
            coordinate
            for polygon in polygons
            for x, y, z in polygon.vertices
            for coordinate in (a * x + b * y + c * z + ox, d * x + e * y + f * z + oy, g * x + h * y + i * z + oz)
        ]

    def y_z_swapped(self) -> "Placement":
        """The same placement with the world's Y and Z written the other way
        round."""
        rows = self.linear
        return Placement((rows[0], rows[2], rows[1]), (self.offset[0], self.offset[2], self.offset[1]))


class HasVertices(Protocol):
    @property
    def vertices(self) -> list[list[float]]: ...


IDENTITY = Placement(_IDENTITY, (0.0, 0.0, 0.0))


def actor_placement(properties: Mapping[str, object]) -> Placement:
    """The placement of an actor's brush from its Location, PrePivot,
    Rotation, MainScale and PostScale."""
    location = _vector(properties, "Location", ("X", "Y", "Z"), 0.0)
    pivot = _vector(properties, "PrePivot", ("X", "Y", "Z"), 0.0)
    rotation = _vector(properties, "Rotation", ("Pitch", "Yaw", "Roll"), 0.0)
    main, post = properties.get("MainScale"), properties.get("PostScale")
    if isinstance(main, str | None) and isinstance(post, str | None):
        linear = _linear_of_text(rotation, main, post)
    else:
        linear = _linear(rotation, _scale(properties, "MainScale"), _scale(properties, "PostScale"))
    moved = _apply(linear, pivot)
    return Placement(linear, (location[0] - moved[0], location[1] - moved[1], location[2] - moved[2]))


def _linear(rotation: Vector, main: Matrix, post: Matrix) -> Matrix:
    return _product(post, _product(rotation_matrix(*rotation), main))


@lru_cache(maxsize=256)
def _linear_of_text(rotation: Vector, main: str | None, post: str | None) -> Matrix:
    # A map repeats a few rotations and scales, written as words, hundreds
    # of times.
    scales = {"MainScale": main, "PostScale": post}
    return _linear(rotation, _scale(scales, "MainScale"), _scale(scales, "PostScale"))


def rotation_matrix(pitch: float, yaw: float, roll: float) -> Matrix:
    """Roll about X, then pitch about Y, then yaw about Z. A positive yaw
    turns X towards Y, a positive pitch raises X towards Z, and a positive
    roll turns Y towards -Z, the sense of the editor's rotators."""
    sp, cp = _sin_cos(pitch)
    sy, cy = _sin_cos(yaw)
    sr, cr = _sin_cos(roll)
    yaw_matrix = ((cy, -sy, 0.0), (sy, cy, 0.0), (0.0, 0.0, 1.0))
    pitch_matrix = ((cp, 0.0, -sp), (0.0, 1.0, 0.0), (sp, 0.0, cp))
    roll_matrix = ((1.0, 0.0, 0.0), (0.0, cr, sr), (0.0, -sr, cr))
    return _product(yaw_matrix, _product(pitch_matrix, roll_matrix))


def normal_matrix(placement: Placement) -> Matrix:
    """What turns a normal with the brush: the inverse transpose of the
    linear part (a rotation stays itself; a scale bends normals the other
    way)."""
    (a, b, c), (d, e, f), (g, h, i) = placement.linear
    # The cofactor matrix is the inverse transpose times the determinant;
    # normals are normalised afterwards, and the sign keeps them outwards.
    cofactors = (
        (e * i - f * h, f * g - d * i, d * h - e * g),
        (c * h - b * i, a * i - c * g, b * g - a * h),
        (b * f - c * e, c * d - a * f, a * e - b * d),
    )
    if _determinant(placement.linear) < 0.0:
        return tuple(tuple(-x for x in row) for row in cofactors)  # type: ignore[return-value]
    return cofactors


def _sin_cos(units: float) -> tuple[float, float]:
    # Quarter turns exactly, so that rooms at right angles stay on the grid.
    quarters, rest = divmod(units, 16384.0)
    if rest == 0.0:
        return ((0.0, 1.0), (1.0, 0.0), (0.0, -1.0), (-1.0, 0.0))[int(quarters) % 4]
    angle = units * _RADIANS_PER_UNIT
    return math.sin(angle), math.cos(angle)


def _number(value: object, name: str, member: str) -> float:
    if type(value) is float and math.isfinite(value):
        return value
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise PlacementError(f"{name}.{member} is not a number: {value!r}")
    if not math.isfinite(value):
        raise PlacementError(f"{name}.{member} is not finite: {value!r}")
    return float(value)


def _struct(properties: Mapping[str, object], name: str) -> Mapping[str, object] | None:
    """A struct property as a dict, read from its text when it came as a
    bare word; None when it is absent."""
    value = properties.get(name)
    if value is None:
        return None
    if isinstance(value, str):
        try:
            return read_struct(value)
        except StructTextError as error:
            raise PlacementError(f"cannot read {name}: {error}") from None
    if isinstance(value, dict):
        return value
    raise PlacementError(f"cannot read {name}: not a struct: {value!r}")


def _members(struct: Mapping[str, object], name: str, known: tuple[str, ...]) -> None:
    unknown = [member for member in struct if member not in known]
    if unknown:
        raise PlacementError(f"cannot read {name}: unknown member {unknown[0]}")


def _vector(properties: Mapping[str, object], name: str, members: tuple[str, str, str], default: float) -> Vector:
    struct = _struct(properties, name)
    if struct is None:
        return (default, default, default)
    _members(struct, name, members)
    x, y, z = members
    get = struct.get
    return (
        _number(get(x, default), name, x),
        _number(get(y, default), name, y),
        _number(get(z, default), name, z),
    )


def _scale(properties: Mapping[str, object], name: str) -> Matrix:
    """The matrix of a scale: its axes, then its sheer."""
    value = properties.get(name)
    if isinstance(value, str):
        return _scale_text(name, value)
    struct = _struct(properties, name)
    if struct is None:
        return _IDENTITY
    return _scale_matrix(struct, name)


@lru_cache(maxsize=256)
def _scale_text(name: str, text: str) -> Matrix:
    # A map repeats a few scales hundreds of times.
    struct = _struct({name: text}, name)
    assert struct is not None
    return _scale_matrix(struct, name)


def _scale_matrix(struct: Mapping[str, object], name: str) -> Matrix:
    _members(struct, name, ("Scale", "SheerRate", "SheerAxis"))
    axes: StructValue | object = struct.get("Scale", {})
    if not isinstance(axes, dict):
        raise PlacementError(f"cannot read {name}: Scale is not a struct: {axes!r}")
    _members(axes, f"{name}.Scale", ("X", "Y", "Z"))
    scale = f"{name}.Scale"
    sx, sy, sz = (_number(axes.get(axis, 1.0), scale, axis) for axis in "XYZ")
    rate = _number(struct.get("SheerRate", 0.0), name, "SheerRate")
    axis_word = struct.get("SheerAxis", "SHEER_None")
    if not isinstance(axis_word, str) or axis_word.upper() not in _SHEER_AXES:
        raise PlacementError(f"cannot read {name}: unknown SheerAxis {axis_word!r}")
    rows = [[sx, 0.0, 0.0], [0.0, sy, 0.0], [0.0, 0.0, sz]]
    sheer = _SHEER_AXES[axis_word.upper()]
    if sheer is not None and rate != 0.0:
        moved, by = sheer
        rows[moved][by] += rate * rows[by][by]
    return (
        (rows[0][0], rows[0][1], rows[0][2]),
        (rows[1][0], rows[1][1], rows[1][2]),
        (rows[2][0], rows[2][1], rows[2][2]),
    )


def _product(left: Matrix, right: Matrix) -> Matrix:
    (a, b, c), (d, e, f), (g, h, i) = left
    (j, k, m), (n, o, p), (q, r, s) = right
    return (
        (a * j + b * n + c * q, a * k + b * o + c * r, a * m + b * p + c * s),
        (d * j + e * n + f * q, d * k + e * o + f * r, d * m + e * p + f * s),
        (g * j + h * n + i * q, g * k + h * o + i * r, g * m + h * p + i * s),
    )


def _apply(matrix: Matrix, v: Vector) -> Vector:
    x, y, z = v
    (a, b, c), (d, e, f), (g, h, i) = matrix
    return (a * x + b * y + c * z, d * x + e * y + f * z, g * x + h * y + i * z)


def _determinant(m: Matrix) -> float:
    (a, b, c), (d, e, f), (g, h, i) = m
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
