# Types of the brelk extension module, for type checkers and editors.
#
# _T3dValue and _T3dProperty exist only here, not in the module: import them
# under `if typing.TYPE_CHECKING:` (the leading underscore keeps
# `python -m mypy.stubtest brelk` from asking for them at run time).

from typing import TypeAlias, final

__all__ = ["T3dObject", "T3dReference", "read_t3d"]

# One value of a property, a struct member or an array element.
_T3dValue: TypeAlias = int | float | bool | str | T3dReference | list[_T3dValue] | dict[str, _T3dValue]

# What a property holds: its value, or for an indexed property such as
# Tags(0)="A" the (index, value) pairs in text order, None where an
# assignment had no index.
_T3dProperty: TypeAlias = _T3dValue | list[tuple[int | None, _T3dValue]]

@final
class T3dReference:
    """A reference value, Class'/Path/To.Thing'."""

    @property
    def type_(self) -> str: ...
    @property
    def path(self) -> str: ...

@final
class T3dObject:
    """One Begin/End block."""

    @property
    def type_(self) -> str: ...
    @property
    def properties(self) -> dict[str, _T3dProperty]: ...
    @property
    def vector_properties(self) -> list[tuple[str, list[float]]]: ...
    @property
    def children(self) -> list[T3dObject]: ...
    def __getitem__(self, name: str, /) -> _T3dProperty: ...

def read_t3d(contents: str) -> list[T3dObject]: ...
