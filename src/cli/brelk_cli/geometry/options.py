"""The command lines of `brelk obj` and `brelk plan`. Apart from their
work (command.py), which is imported only when one of them runs: the other
commands start sooner without it."""

import argparse

# Texture coordinates are in texels; OBJ's are fractions of the image. The
# size of each texture is not in the map, so one size is taken for all.
DEFAULT_TEXTURE_SIZE = 256

_FILE_HELP = "a T3D file (UTF-8, or UTF-8 or UTF-16 with a byte-order mark), or - for standard input"
_EXIT_STATUS = (
    "exit status: 0 when the file parses (with warnings too, unless --strict), 1 when it does not, "
    "2 when it cannot be read or decoded, or the output cannot be written"
)


def _texture_size(text: str) -> float:
    try:
        size = float(text)
    except ValueError:
        size = 0.0
    if not size > 0.0 or size == float("inf"):
        raise argparse.ArgumentTypeError(f"must be a positive number, not {text!r}")
    return size


def _map_command(
    commands: "argparse._SubParsersAction[argparse.ArgumentParser]",
    parents: list[argparse.ArgumentParser],
    name: str,
    summary: str,
    description: str,
    output: str,
) -> argparse.ArgumentParser:
    """A command that reads one map and writes one file: its FILE and -o."""
    command = commands.add_parser(name, parents=parents, help=summary, description=description, epilog=_EXIT_STATUS)
    command.add_argument("file", metavar="FILE", help=_FILE_HELP)
    command.add_argument("-o", "--output", metavar=output, help="write to this file (default: standard output)")
    return command


def add_commands(
    commands: "argparse._SubParsersAction[argparse.ArgumentParser]", parents: list[argparse.ArgumentParser]
) -> None:
    obj = _map_command(
        commands,
        parents,
        "obj",
        "write the brushes of a map as OBJ",
        "Write the brushes of a map as Wavefront OBJ, in world space: one object per brush, named "
        "after its Name, with its CSG operation in a comment; a face per polygon, with its texture as material, "
        "its texture coordinates and its normal. Unreal's Y and Z are swapped: OBJ is right-handed with Y up.",
        "OUT.obj",
    )
    obj.add_argument(
        "--no-subtractive", action="store_true", help="leave out subtractive brushes (CsgOper=CSG_Subtract)"
    )
    obj.add_argument(
        "--texture-size",
        type=_texture_size,
        default=DEFAULT_TEXTURE_SIZE,
        metavar="TEXELS",
        help=f"the size of a texture, for texture coordinates (the map does not say; default: {DEFAULT_TEXTURE_SIZE})",
    )
    _map_command(
        commands,
        parents,
        "plan",
        "draw a plan of a map as SVG",
        "Draw a map seen from above as SVG: the outline of each brush (additive, subtractive and "
        "others told apart), a dot for each actor with a Location, coloured by class, a legend of the most "
        "common classes, a scale bar in Unreal units, and the file's name and counts.",
        "OUT.svg",
    )
