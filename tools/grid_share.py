"""Prints, for each map of the corpus that has brushes, the share of the
world vertices of its subtractive brushes that lie on the editor's grid
(within 0.01 unit of a multiple of the grid size on every axis). Authors
snap brushes to the grid as they place them, so a wrong transform order or
rotation sense shows as a lower share.

    python3 tools/grid_share.py [CORPUS]
"""

import os
import sys
from pathlib import Path

import brelk
from brelk_cli.geometry.brushes import read_map
from brelk_cli.sources import decode

GRIDS = (1, 4, 16)
TOLERANCE = 0.01


def on_grid(value: float, grid: int) -> bool:
    return abs(value - round(value / grid) * grid) <= TOLERANCE


def main() -> int:
    # BRELK_CORPUS, relative to the checkout unless absolute, else ../shared/corpus.
    default = Path(__file__).resolve().parents[1] / (os.environ.get("BRELK_CORPUS") or "../shared/corpus")
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else default)
    print("map | subtractive vertices | " + " | ".join(f"on grid {grid}" for grid in GRIDS))
    for path in sorted(folder.glob("*.t3d")):
        try:
            objects = brelk.read_t3d(decode(path.name, path.read_bytes()))
        except SyntaxError:
            continue
        vertices = [
            vertex
            for brush in read_map(objects).brushes
            if brush.operation == "CSG_Subtract"
            for polygon in brush.world_vertices()
            for vertex in polygon
        ]
        if not vertices:
            continue
        shares = [sum(all(on_grid(c, grid) for c in v) for v in vertices) / len(vertices) for grid in GRIDS]
        print(f"{path.stem} | {len(vertices)} | " + " | ".join(f"{share:.1%}" for share in shares))
    return 0


if __name__ == "__main__":
    sys.exit(main())
