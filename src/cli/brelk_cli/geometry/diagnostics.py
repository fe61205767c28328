"""Warnings about a map's geometry, as values. A warning names the object it
is about by its place among the objects read, in pre-order; the line of that
object's Begin is looked up only when warnings are written."""

from collections.abc import Callable
from dataclasses import dataclass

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
    """A warning before its line is known: the pre-order index of the object
    it is about (None for the file as a whole) and its message."""

    index: int | None
    message: str


def located(
    file: str, pending: list[PendingWarning], object_count: int, text: Callable[[], str]
) -> list[GeometryWarning]:
    """The warnings with the line and column of their objects' Begin. The
    Begin words found in the text must be as many as the objects read;
    otherwise no warning gets a line, rather than a wrong one."""
    if not pending:
        return []
    lines: list[str] = []
    starts: list[int] = []
    if any(warning.index is not None for warning in pending):
        source = text()
        starts = begin_lines(source)
        if len(starts) == object_count:
            lines = source.split("\n")
        else:
            starts = []
    warnings = []
    for warning in pending:
        if warning.index is None or not starts:
            warnings.append(GeometryWarning(file, None, None, warning.message))
            continue
        line = starts[warning.index]
        written = lines[line - 1]
        # The Begin is the first word of its line.
        column = len(written) - len(written.lstrip(" \t")) + 1
        warnings.append(GeometryWarning(file, line, column, warning.message))
    return warnings
