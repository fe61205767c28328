"""Warnings about a map's geometry, as values. A warning names the object it
is about by its place among the objects read, in pre-order; the line of that
object's Begin is looked up only when warnings are written."""

from collections.abc import Callable
from dataclasses import dataclass

import brelk

from ..grammar_facts import WHITE_SPACE
from ..open_object import begin_lines


@dataclass(frozen=True)
class GeometryWarning:
    """One warning, written as a compiler writes one. line and column are
    None when the object's Begin could not be told for sure."""

    file: str
    line: int | None
    column: int | None
    message: str

    def __str__(self) -> str:
        place = self.file if self.line is None else f"{self.file}:{self.line}:{self.column}"
        return f"{place}: warning: {self.message}"


@dataclass(frozen=True)
class PendingWarning:
    """A warning before its line is known: the path of the object it is
    about (its position among the top-level objects, then among its
    parent's children, and so on; None for the file as a whole) and its
    message."""

    path: tuple[int, ...] | None
    message: str


def object_count(objects: list[brelk.T3dObject]) -> int:
    """How many objects there are, nested ones included."""
    return sum(1 + object_count(obj.children) for obj in objects)


def preorder_index(objects: list[brelk.T3dObject], path: tuple[int, ...]) -> int:
    """The place of an object among all objects taken parents first, which
    is the place of its Begin among those of the text."""
    index = 0
    for depth, position in enumerate(path):
        index += object_count(objects[:position])
        if depth < len(path) - 1:
            index += 1
            objects = objects[position].children
    return index


def located(
    file: str, pending: list[PendingWarning], objects: list[brelk.T3dObject], text: Callable[[], str]
) -> list[GeometryWarning]:
    """The warnings with the line and column of their objects' Begin. The
    Begin words found in the text must be as many as the objects read;
    otherwise no warning gets a line, rather than a wrong one."""
    if not pending:
        return []
    lines: list[str] = []
    starts: list[int] = []
    if any(warning.path is not None for warning in pending):
        source = text()
        starts = begin_lines(source)
        if len(starts) == object_count(objects):
            lines = source.split("\n")
        else:
            starts = []
    warnings = []
    for warning in pending:
        if warning.path is None or not starts:
            warnings.append(GeometryWarning(file, None, None, warning.message))
            continue
        line = starts[preorder_index(objects, warning.path)]
        written = lines[line - 1]
        # The Begin is the first word of its line.
        column = len(written) - len(written.lstrip(WHITE_SPACE)) + 1
        warnings.append(GeometryWarning(file, line, column, warning.message))
    return warnings
