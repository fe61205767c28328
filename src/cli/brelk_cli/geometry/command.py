"""`brelk obj` and `brelk plan`: one file in, one file out, warnings on
standard error."""

import argparse
import gc
import sys
from collections.abc import Callable, Iterator
from contextlib import contextmanager

import brelk

from ..accelerator import ParsedText
from ..diagnostic import WARNING, Diagnostic, Reporting
from ..jobs import run
from ..report import render
from ..sources import Source, decode, source_of
from .brushes import MapGeometry, read_map
from .diagnostics import GeometryWarning, PendingWarning, located
from .native import BrushReader, brush_reader
from .obj import obj_text
from .plan import plan_svg

# The code of a warning about a map's geometry.
GEOMETRY = "T3D-W100"


def obj_command(arguments: argparse.Namespace, reporting: Reporting) -> int:
    def produce(name: str, geometry: MapGeometry) -> str:
        return obj_text(name, geometry, not arguments.no_subtractive, arguments.texture_size)

    return _run(arguments.file, arguments.output, produce, False, reporting, True)


def _run(
    path: str,
    output: str | None,
    produce: Callable[[str, MapGeometry], str],
    with_actors: bool,
    reporting: Reporting,
    native: bool = False,
) -> int:
    """native: brushes' polygons are read by the accelerator where it can,
    for a geometry that only the OBJ text reads."""
    source = source_of(path)
    warnings: list[GeometryWarning] = []
    reader: BrushReader | None = None

    def keep_parsed(parsed: ParsedText | None) -> None:
        nonlocal reader
        reader = brush_reader(parsed)

    def make(name: str, objects: list[brelk.T3dObject]) -> str:
        with _collection_paused():
            geometry = read_map(objects, with_actors, reader)
            pending = list(geometry.warnings)
            if not geometry.brushes:
                pending.append(PendingWarning(None, "no brush geometry in this file"))
            warnings.extend(located(name, pending, objects, lambda: _text(source)))
            return produce(name, geometry)

    outcome = run(make, source, reporting, keep_parsed if native else None)
    sys.stderr.write(outcome.errors)
    _tell(warnings, reporting)
    if outcome.status != 0:
        return outcome.status
    status = 1 if warnings and reporting.strict else 0
    if output is None:
        sys.stdout.write(outcome.output)
        return status
    try:
        with open(output, "w", encoding="utf-8", newline="\n") as file:
            file.write(outcome.output)
    except OSError as error:
        sys.stderr.write(f"brelk: {output}: {error.strerror or error}\n")
        return 2
    return status


def _tell(warnings: list[GeometryWarning], reporting: Reporting) -> None:
    """Writes the warnings: as one line each in text, where the place is
    the Begin of the object they are about, or as diagnostics in the other
    formats."""
    if reporting.format == "text":
        sys.stderr.write("".join(f"{warning}\n" for warning in warnings))
        return
    diagnostics = [
        Diagnostic(warning.file, warning.line, warning.column, WARNING, GEOMETRY, warning.message)
        for warning in warnings
    ]
    sys.stderr.write(render(diagnostics, "", reporting))


@contextmanager
def _collection_paused() -> Iterator[None]:
    """Pauses the cycle collector: the geometry is tens of thousands of
    tuples and lists that hold no cycles, and collections that find nothing
    took a fifth of the time."""
    enabled = gc.isenabled()
    gc.disable()
    try:
        yield
    finally:
        if enabled:
            gc.enable()


def _text(source: Source) -> str:
    # Read again only to find lines for warnings.
    return decode(source.name, source.read())


def plan_command(arguments: argparse.Namespace, reporting: Reporting) -> int:
    return _run(arguments.file, arguments.output, plan_svg, True, reporting)
