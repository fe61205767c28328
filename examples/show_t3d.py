"""Print everything a T3D file holds, as an indented outline."""

import sys

import brelk


def show(obj: brelk.T3dObject, depth: int = 0) -> None:
    pad = "  " * depth
    print(f"{pad}{obj.type_}")
    for name, value in obj.properties.items():
        print(f"{pad}  {name} = {value!r}")
    for name, components in obj.vector_properties:
        print(f"{pad}  {name} {components}")
    for child in obj.children:
        show(child, depth + 1)


def main() -> None:
    with open(sys.argv[1], encoding="utf-8-sig") as file:
        contents = file.read()
    for obj in brelk.read_t3d(contents):
        show(obj)


if __name__ == "__main__":
    main()
