"""The outline of parsed objects: one line per object, indented by depth."""

from collections.abc import Iterator, Mapping
from typing import IO

import brelk


def counted(number: int, singular: str, plural: str) -> str:
    """'1 child', '2 children'."""
    return f"{number} {singular if number == 1 else plural}"


def _shown(value: object) -> str:
    """A value as it reads in a line of text. A bare word at the end of a
    CR LF line keeps the CR in its value; it is left out here, as it is part
    of the line end in the file. Other control characters show escaped."""
    text = value.removesuffix("\r") if isinstance(value, str) else repr(value)
    return text if text.isprintable() else repr(text)


def _assignment(properties: Mapping[str, object], name: str) -> str:
    """' Name=Value' for the property of that name, or '' without one.
    Exports differ in the letter case of names (NAME=PersistentLevel), so
    any case is taken when the name itself is not there."""
    lowered = name.lower()
    key = name if name in properties else next((k for k in properties if k.lower() == lowered), None)
    return "" if key is None else f" {key}={_shown(properties[key])}"


def outline_lines(objects: list[brelk.T3dObject], depth: int | None = None) -> Iterator[str]:
    """One line per object, in text order, indented two spaces per level:
    'Actor Class=Light Name=Lamp_1: 2 properties, 0 vector lines, 3 children'.
    With a depth, only the objects of the first that many levels."""
    # A stack of (object, level), not recursion: objects nest deeper than
    # Python's recursion limit.
    pending = [(obj, 0) for obj in reversed(objects)]
    while pending:
        obj, level = pending.pop()
        properties = obj.properties
        children = obj.children
        yield (
            f"{'  ' * level}{obj.type_}{_assignment(properties, 'Class')}{_assignment(properties, 'Name')}: "
            f"{counted(len(properties), 'property', 'properties')}, "
            f"{counted(len(obj.vector_properties), 'vector line', 'vector lines')}, "
            f"{counted(len(children), 'child', 'children')}"
        )
        if depth is None or level + 1 < depth:
            pending.extend((child, level + 1) for child in reversed(children))


class TreeOutput:
    """Writes a file's outline, in the encoding of standard output."""

    def __init__(self, depth: int | None, encoding: str) -> None:
        self.depth = depth
        self.encoding = encoding

    def __call__(self, name: str, objects: list[brelk.T3dObject], out: IO[bytes]) -> None:
        lines = []
        for line in outline_lines(objects, self.depth):
            lines.append(line)
            if len(lines) == 1024:
                out.write(("\n".join(lines) + "\n").encode(self.encoding, "backslashreplace"))
                lines.clear()
        if lines:
            out.write(("\n".join(lines) + "\n").encode(self.encoding, "backslashreplace"))
