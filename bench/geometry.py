"""Prints how fast `brelk obj` runs on the largest map, against the full read
of the same text (read_t3d, then every object's properties, vector lines and
children), timed in the same run.

`brelk obj` is run in this process as the command runs it, from reading the
file to writing the OBJ, and once more with every polygon read and written in
Python (the command's path without the accelerator's help there); the full
read starts from the decoded text. All are timed in turns, one sample each
per round, after one untimed call each; a ratio is the median of the ratios
within each round (above 1/3: the target is met). The command's steps are then timed in this process as well, in the
same rounds, each against the full read: decoding the file, read_t3d, the
warning scan every command runs, the brush walk and the OBJ text. Times are
the process's CPU time: on a machine shared with other work, the time spent
waiting for a core is not the command's.
"""

import argparse
import gc
import os
import statistics
import sys
import tempfile
import time
from contextlib import redirect_stderr
from itertools import pairwise
from pathlib import Path

import brelk
from brelk_cli.__main__ import main as brelk_main
from brelk_cli.accelerator import examine
from brelk_cli.geometry import command as geometry_command
from brelk_cli.geometry.brushes import read_map
from brelk_cli.geometry.native import brush_reader
from brelk_cli.geometry.obj import obj_text
from brelk_cli.lints import text_warnings
from brelk_cli.sources import decode as decode_source
from generate import level

# BRELK_CORPUS, relative to the checkout unless absolute, else ../shared/corpus.
CORPUS = Path(__file__).resolve().parents[1] / (os.environ.get("BRELK_CORPUS") or "../shared/corpus")


def decode(data):
    if data.startswith((b"\xff\xfe", b"\xfe\xff")):
        return data.decode("utf-16")
    return data.decode("utf-8-sig")


def largest_map(folder):
    """The largest real export that reads, and its text; a generated map of
    4 MB when there is no corpus."""
    if CORPUS.is_dir():
        for path in sorted(CORPUS.glob("*.t3d"), key=lambda path: path.stat().st_size, reverse=True):
            text = decode(path.read_bytes())
            try:
                brelk.read_t3d(text)
            except SyntaxError:
                continue
            return path.stem, path, text
    text = level(4_000_000)
    path = Path(folder) / "generated.t3d"
    path.write_text(text, encoding="utf-8")
    return "generated 4 MB", path, text


def materialise(objects):
    for obj in objects:
        _ = obj.properties, obj.vector_properties
        materialise(obj.children)


STEPS = ("decode", "read_t3d", "warnings' look", "brush walk", "OBJ text")


def step_seconds(path):
    """The seconds of each step of brelk obj, one after the other, with the
    cycle collector paused over the walk and the text, as the command does."""
    marks = [time.process_time()]
    text = decode_source(str(path), path.read_bytes())
    marks.append(time.process_time())
    objects = brelk.read_t3d(text)
    marks.append(time.process_time())
    # As the command does: the accelerator's parse tells a text that cannot
    # warn, and only another is scanned.
    parsed = examine(text)
    if parsed is None or parsed.might_warn:
        text_warnings(str(path), text, len(text), objects)
    marks.append(time.process_time())
    gc.disable()
    try:
        geometry = read_map(objects, False, brush_reader(parsed))
        marks.append(time.process_time())
        obj_text(path.name, geometry)
        marks.append(time.process_time())
    finally:
        gc.enable()
    return [end - start for start, end in pairwise(marks)]


def seconds(action):
    action()
    gc.collect()
    start = time.process_time()
    action()
    return time.process_time() - start


def run():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=7, help="rounds (default: 7)")
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        name, path, text = largest_map(folder)
        out = str(Path(folder) / "out.obj")

        def obj():
            with open(os.devnull, "w") as quiet, redirect_stderr(quiet):
                assert brelk_main(["obj", str(path), "-o", out]) == 0

        def python_obj():
            geometry_command.brush_reader = lambda parsed: None
            try:
                obj()
            finally:
                geometry_command.brush_reader = brush_reader

        def full():
            materialise(brelk.read_t3d(text))

        obj_samples, python_samples, full_samples, step_samples = [], [], [], []
        step_seconds(path)
        for _ in range(arguments.repeats):
            obj_samples.append(seconds(obj))
            python_samples.append(seconds(python_obj))
            full_samples.append(seconds(full))
            gc.collect()
            step_samples.append(step_seconds(path))
        obj_size = os.path.getsize(out)
    megabytes = len(text.encode()) / 1e6
    ratio = statistics.median(f / o for f, o in zip(full_samples, obj_samples, strict=True))
    print(f"{name}: {megabytes:.2f} MB of T3D, {obj_size / 1e6:.2f} MB of OBJ")
    print(f"brelk obj: {megabytes / statistics.median(obj_samples):.1f} MB/s")
    print(f"full read: {megabytes / statistics.median(full_samples):.1f} MB/s")
    print(f"brelk obj speed against the full read (target >= 0.33): {ratio:.2f}")
    python_ratio = statistics.median(f / o for f, o in zip(full_samples, python_samples, strict=True))
    print(f"  with the polygons read and written in Python: {python_ratio:.2f}")
    shares = [[step / f for step in steps] for steps, f in zip(step_samples, full_samples, strict=True)]
    print("in process, each step's time against the full read's:")
    for number, step in enumerate(STEPS):
        print(f"  {step}: {statistics.median(row[number] for row in shares):.2f}")
    without_scan = statistics.median(1 / (sum(row) - row[STEPS.index("warnings' look")]) for row in shares)
    print(f"  speed against the full read without the warnings' look: {without_scan:.2f}")


if __name__ == "__main__":
    sys.exit(run())
