"""Uses every name that brelk has, with the types its stubs give. The tests
check this file with mypy --strict and run it."""

from typing import TYPE_CHECKING, assert_type

import brelk

if TYPE_CHECKING:
    from brelk import _T3dProperty, _T3dValue  # noqa: F401 (_T3dProperty is used in quoted types)

TEXT = """Begin Actor Class=StaticMeshActor Name=Rock_1
   StaticMesh=StaticMesh'/Game/Props/Rock.Rock'
   Tags(0)="Props"
   Vertex 1.0,2.0,3.0
   Begin Object Name=Mesh0
   End Object
End Actor"""


def as_text(value: "_T3dValue") -> str:
    """A value written back roughly as T3D text."""
    if isinstance(value, brelk.T3dReference):
        return f"{value.type_}'{value.path}'"
    if isinstance(value, dict):
        return "(" + ",".join(f"{name}={as_text(member)}" for name, member in value.items()) + ")"
    if isinstance(value, list):
        return "(" + ",".join(as_text(element) for element in value) + ")"
    return str(value)


def main() -> None:
    objects = brelk.read_t3d(TEXT)
    assert_type(objects, list[brelk.T3dObject])
    actor = objects[0]
    assert_type(actor.type_, str)
    assert_type(actor.properties, "dict[str, _T3dProperty]")
    assert_type(actor["Name"], "_T3dProperty")
    assert_type(actor.vector_properties, list[tuple[str, list[float]]])
    assert_type(actor.children, list[brelk.T3dObject])

    mesh = actor["StaticMesh"]
    assert isinstance(mesh, brelk.T3dReference)
    assert_type(mesh.type_, str)
    assert_type(mesh.path, str)
    assert as_text(mesh) == "StaticMesh'/Game/Props/Rock.Rock'"

    tags = actor.properties["Tags"]
    assert tags == [(0, "Props")]
    [(name, components)] = actor.vector_properties
    assert (name, sum(components)) == ("Vertex", 6.0)
    assert [child.type_ for child in actor.children] == ["Object"]


if __name__ == "__main__":
    main()
