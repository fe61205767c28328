"""brelk obj's native help: a brush's polygons read straight from the
accelerator's parse of the text, and their OBJ records written there. The
Python reading and writing stay the reference: whatever the accelerator
declines (a polygon that is warned about, a value it does not write) is
read in Python, and a brush comes out the same either way."""

from typing import Protocol

from ..accelerator import ParsedText

Rows = tuple[tuple[float, float, float], tuple[float, float, float], tuple[float, float, float]]


class BrushRecords(Protocol):
    """A brush's polygons, read."""

    def obj_text(
        self,
        linear: Rows,
        offset: tuple[float, float, float],
        normals: Rows,
        moved_only: bool,
        backwards: bool,
        texel_scale: float,
    ) -> str:
        """The records of the polygons: linear and offset place a vertex with
        OBJ's Y and Z already swapped, normals turns a normal (before the
        swap); moved_only says linear is the identity."""


class BrushReader(Protocol):
    def records(self, path: tuple[int, ...], alone: bool) -> BrushRecords | None:
        """The polygons of the Brush at path (of the PolyList there, when
        alone), or None where they are for the Python reading."""


def brush_reader(parsed: ParsedText | None) -> BrushReader | None:
    if parsed is None:
        return None
    make = getattr(parsed, "brush_reader", None)
    return None if make is None else make()
