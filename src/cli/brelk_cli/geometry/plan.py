"""A plan of a map seen from above, as SVG: brush outlines, a dot for each
actor, a legend, a scale bar and the file's name and counts.

Seen from above, Unreal's X runs right and Y runs down the page, as in the
editor's top view: that is SVG's own sense, so nothing is flipped. A brush is
drawn as the outline of its vertices seen from above (their convex hull): a
plan shows where brushes stand, and one short path per brush keeps the
file small on large maps."""

import math
import os
from collections import Counter
from collections.abc import Iterable
from html import escape

from ..outline import counted
from .brushes import Actor, Brush, MapGeometry

# The longer side of the map, in pixels.
_MAP_SIZE = 1000
_MARGIN = 24
_PANEL = 280
_CLASSES_SHOWN = 10
_PALETTE = [
    "#e6194b",
    "#3cb44b",
    "#4363d8",
    "#f58231",
    "#911eb4",
    "#42d4f4",
    "#f032e6",
    "#9a6324",
    "#808000",
    "#000075",
]
_OTHER_CLASSES = "#a9a9a9"
# Positions closer than this are never taken for far from the rest.
_LEAST_SPREAD = 1024.0

# How each kind of brush is drawn, in drawing order: open space first, what
# is built into it on top.
_KINDS = [
    ("subtract", "subtractive", 'fill="#dce9f7" stroke="#2f6db5"'),
    ("add", "additive", 'fill="none" stroke="#8a4b12"'),
    ("other", "other (volumes, movers, builder)", 'fill="none" stroke="#555" stroke-dasharray="4 3"'),
]


def brush_kind(brush: Brush) -> str:
    operation = (brush.operation or "").lower()
    if operation == "csg_subtract":
        return "subtract"
    if operation == "csg_add":
        return "add"
    return "other"


def plan_svg(name: str, geometry: MapGeometry) -> str:
    outlines = [(brush_kind(brush), _hull(_footprint(brush))) for brush in geometry.brushes]
    outlines = [(kind, hull) for kind, hull in outlines if len(hull) >= 2]
    outlines, actors, far = _framed(outlines, geometry.actors)
    points = [point for _, hull in outlines for point in hull] + [(actor.x, actor.y) for actor in actors]
    if points:
        left, right = min(x for x, _ in points), max(x for x, _ in points)
        top, bottom = min(y for _, y in points), max(y for _, y in points)
    else:
        left = right = top = bottom = 0.0
    span = max(right - left, bottom - top, 1.0)
    scale = _MAP_SIZE / span
    width = _MARGIN * 2 + (right - left) * scale
    height = _MARGIN * 2 + (bottom - top) * scale

    def place(x: float, y: float) -> tuple[str, str]:
        return _round(_MARGIN + (x - left) * scale), _round(_MARGIN + (y - top) * scale)

    parts = []
    for kind, _, style in _KINDS:
        paths = []
        for brush_kind_, hull in outlines:
            if brush_kind_ != kind:
                continue
            placed = _distinct(place(x, y) for x, y in hull)
            if len(placed) >= 2:
                paths.append("M" + "L".join(f"{x} {y}" for x, y in placed) + "Z")
        if paths:
            parts.append(
                f'<path class="{kind}" {style} stroke-width="1" stroke-linejoin="round" d="{"".join(paths)}"/>'
            )

    classes = Counter(actor.class_ for actor in geometry.actors)
    shown = [class_ for class_, _ in classes.most_common(_CLASSES_SHOWN)]
    colours = dict(zip(shown, _PALETTE, strict=False))
    dots: dict[str, list[str]] = {}
    for actor in actors:
        x, y = place(actor.x, actor.y)
        dots.setdefault(colours.get(actor.class_, _OTHER_CLASSES), []).append(f"M{x} {y}h0")
    # Dots of the most common classes last, on top of the rest.
    for colour in [_OTHER_CLASSES, *reversed(list(colours.values()))]:
        if colour in dots:
            parts.append(
                f'<path stroke="{colour}" stroke-width="6" stroke-linecap="round" d="{"".join(dots[colour])}"/>'
            )

    panel_left = width + 8
    total_width = panel_left + _PANEL
    legend, legend_height = _legend(name, geometry, classes, shown, colours, panel_left, far)
    total_height = max(height + 40, legend_height + 20)
    parts.append(_scale_bar(scale, _MARGIN, height + 18))
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{math.ceil(total_width)}" height="{math.ceil(total_height)}" '
        f'viewBox="0 0 {math.ceil(total_width)} {math.ceil(total_height)}" font-family="sans-serif" font-size="13">\n'
        f'<rect width="100%" height="100%" fill="#fff"/>\n' + "\n".join(parts + legend) + "\n</svg>\n"
    )


def _legend(
    name: str,
    geometry: MapGeometry,
    classes: Counter[str],
    shown: list[str],
    colours: dict[str, str],
    left: float,
    far: int,
) -> tuple[list[str], float]:
    kinds = Counter(brush_kind(brush) for brush in geometry.brushes)
    lines = [
        f'<text x="{left}" y="24" font-weight="bold" font-size="15">{escape(os.path.basename(name))}</text>',
        f'<text x="{left}" y="44">{counted(len(geometry.brushes), "brush", "brushes")}, '
        f'{counted(len(geometry.actors), "actor", "actors")} placed</text>',
    ]
    y = 70
    if far:
        lines.append(f'<text x="{left}" y="64">{far} far from the rest, beyond the frame</text>')
        y += 20
    for kind, label, style in _KINDS:
        lines.append(f'<rect x="{left}" y="{y - 10}" width="18" height="12" {style}/>')
        lines.append(f'<text x="{left + 26}" y="{y}">{kinds[kind]} {escape(label)}</text>')
        y += 20
    y += 10
    for class_ in shown:
        lines.append(_dot_entry(left, y, colours[class_], f"{classes[class_]} {class_}"))
        y += 20
    rest = sum(classes.values()) - sum(classes[class_] for class_ in shown)
    if rest:
        others = counted(len(classes) - len(shown), "other class", "other classes")
        lines.append(_dot_entry(left, y, _OTHER_CLASSES, f"{rest} of {others}"))
        y += 20
    return lines, y


def _dot_entry(left: float, y: float, colour: str, label: str) -> str:
    return (
        f'<circle cx="{left + 9}" cy="{y - 4}" r="3" fill="{colour}"/>'
        f'<text x="{left + 26}" y="{y}">{escape(label)}</text>'
    )


def _scale_bar(scale: float, left: float, y: float) -> str:
    """A bar of a round length in Unreal units, about a sixth of the map."""
    target = _MAP_SIZE / 6 / scale
    step = 10 ** math.floor(math.log10(target))
    length = max((m * step for m in (1, 2, 5) if m * step <= target), default=step)
    pixels = _round(length * scale)
    return (
        f'<path stroke="#000" stroke-width="2" fill="none" d="M{left} {y - 5}v5h{pixels}v-5"/>'
        f'<text x="{_round(left + float(pixels) + 8)}" y="{y + 4}">{length:g} Unreal units</text>'
    )


def _framed(
    outlines: list[tuple[str, list[tuple[float, float]]]], actors: list[Actor]
) -> tuple[list[tuple[str, list[tuple[float, float]]]], list[Actor], int]:
    """The outlines and actors within the frame of the map, and how many are
    left out. Maps can hold a few things far from the rest (a signature at
    the edge of the world); framing them would shrink the map to a dot. Kept
    is what lies within three times the spread of the middle half of all
    positions, beyond that middle half."""
    centres = [_centre(hull) for _, hull in outlines] + [(actor.x, actor.y) for actor in actors]
    if len(centres) < 4:
        return outlines, actors, 0
    xs = sorted(x for x, _ in centres)
    ys = sorted(y for _, y in centres)
    quarter, three_quarters = len(centres) // 4, (3 * len(centres)) // 4
    spread = max(xs[three_quarters] - xs[quarter], ys[three_quarters] - ys[quarter], _LEAST_SPREAD)
    left, right = xs[quarter] - 3 * spread, xs[three_quarters] + 3 * spread
    top, bottom = ys[quarter] - 3 * spread, ys[three_quarters] + 3 * spread
    kept_outlines = [(kind, hull) for kind, hull in outlines if _inside(*_centre(hull), left, right, top, bottom)]
    kept_actors = [actor for actor in actors if _inside(actor.x, actor.y, left, right, top, bottom)]
    return kept_outlines, kept_actors, len(outlines) + len(actors) - len(kept_outlines) - len(kept_actors)


def _centre(hull: list[tuple[float, float]]) -> tuple[float, float]:
    return (min(x for x, _ in hull) + max(x for x, _ in hull)) / 2, (
        min(y for _, y in hull) + max(y for _, y in hull)
    ) / 2


def _inside(x: float, y: float, left: float, right: float, top: float, bottom: float) -> bool:
    return left <= x <= right and top <= y <= bottom


def _footprint(brush: Brush) -> list[tuple[float, float]]:
    flat = brush.placement.flat_points(brush.polygons)
    return list(zip(flat[0::3], flat[1::3], strict=True))


def _hull(points: list[tuple[float, float]]) -> list[tuple[float, float]]:
    """The convex hull of points, counter-clockwise (monotone chain)."""
    points = sorted(set(points))
    if len(points) <= 2:
        return points

    def cross(o: tuple[float, float], a: tuple[float, float], b: tuple[float, float]) -> float:
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower: list[tuple[float, float]] = []
    for point in points:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], point) <= 0:
            lower.pop()
        lower.append(point)
    upper: list[tuple[float, float]] = []
    for point in reversed(points):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], point) <= 0:
            upper.pop()
        upper.append(point)
    return lower[:-1] + upper[:-1]


def _distinct(points: Iterable[tuple[str, str]]) -> list[tuple[str, str]]:
    """Points with those that round to the one before left out."""
    kept: list[tuple[str, str]] = []
    for point in points:
        if not kept or kept[-1] != point:
            kept.append(point)
    if len(kept) > 1 and kept[0] == kept[-1]:
        kept.pop()
    return kept


def _round(value: float) -> str:
    text = f"{value:.1f}"
    return text.removesuffix(".0")
