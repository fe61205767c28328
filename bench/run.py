"""Prints how fast brelk reads T3D, against baselines measured in the same run.

Every figure is the median of several repetitions. Throughput is in MB of T3D
text per second; a ratio compares times on the same content (above 1: brelk is
faster). The JSON baselines parse the same documents written as JSON.
"""

import argparse
import gc
import json
import math
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

import msgspec
import orjson

import brelk
from generate import level, many_children, wide_object

CORPUS = Path(os.environ.get("BRELK_CORPUS") or Path(__file__).resolve().parents[2] / "shared" / "corpus")


# A sample shorter than this is timed over several calls, so that timer
# overhead and the caches that gc.collect() leaves cold do not swamp it.
SHORTEST_SAMPLE = 0.02


def median_seconds(action, repeats):
    """Median over `repeats` samples of the time of one call of action()."""
    start = time.perf_counter()
    action()
    calls = max(1, math.ceil(SHORTEST_SAMPLE / max(time.perf_counter() - start, 1e-9)))
    times = []
    for _ in range(repeats):
        gc.collect()
        start = time.perf_counter()
        for _ in range(calls):
            action()
        times.append((time.perf_counter() - start) / calls)
    return statistics.median(times)


def materialise(objects):
    for obj in objects:
        obj.properties
        obj.vector_properties
        materialise(obj.children)


def json_value(value):
    if isinstance(value, brelk.T3dReference):
        return {"type": value.type_, "path": value.path}
    if isinstance(value, dict):
        return {key: json_value(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [json_value(item) for item in value]
    if isinstance(value, float) and not math.isfinite(value):
        return None  # JSON has no infinities
    return value


def json_object(obj):
    return {
        "type": obj.type_,
        "properties": json_value(obj.properties),
        "vector_properties": json_value(obj.vector_properties),
        "children": [json_object(child) for child in obj.children],
    }


def decode(data):
    if data.startswith((b"\xff\xfe", b"\xfe\xff")):
        return data.decode("utf-16")
    return data.decode("utf-8-sig")


MEMORY_SCRIPT = """
import gc, sys, brelk

def kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])

text = sys.stdin.read()
size = len(text.encode())
gc.collect()
with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")  # starts the peak (VmHWM) afresh
before = kib("VmRSS")
result = brelk.read_t3d(text)
print((kib("VmHWM") - before) * 1024 / size, (kib("VmRSS") - before) * 1024 / size)
"""


def memory_ratios(text):
    """Resident memory that read_t3d adds, per byte of text: at its peak, and
    while the result is held. Reads Linux's /proc; None elsewhere."""
    if not Path("/proc/self/clear_refs").exists():
        return None
    out = subprocess.run([sys.executable, "-c", MEMORY_SCRIPT], input=text, capture_output=True, text=True, check=True)
    peak, held = map(float, out.stdout.split())
    return peak, held


def measure(name, text, repeats):
    size = len(text.encode()) / 1e6
    objects = brelk.read_t3d(text)
    as_json = json.dumps([json_object(obj) for obj in objects])
    del objects
    read = median_seconds(lambda: brelk.read_t3d(text), repeats)
    full = median_seconds(lambda: materialise(brelk.read_t3d(text)), repeats)
    std_json = median_seconds(lambda: json.loads(as_json), repeats)
    fast_json = median_seconds(lambda: orjson.loads(as_json), repeats)
    msgspec_json = median_seconds(lambda: msgspec.json.decode(as_json), repeats)
    count = median_seconds(lambda: text.count("\n"), repeats)
    return {
        "name": name,
        "MB": size,
        "read MB/s": size / read,
        "read+mat MB/s": size / full,
        "read vs json": std_json / read,
        "read vs count": count / read,
        "mat vs json": std_json / full,
        "mat vs orjson": fast_json / full,
        "mat vs msgspec": msgspec_json / full,
        "s/MB": read / size,
    }


def inputs(sizes_mb):
    if CORPUS.is_dir():
        for path in sorted(CORPUS.glob("*.t3d")):
            text = decode(path.read_bytes())
            try:
                brelk.read_t3d(text)
            except SyntaxError:
                continue
            yield path.stem[:40], text
    for size in sizes_mb:
        yield f"generated {size} MB", level(size * 1_000_000)


def scaling(make, counts, repeats):
    """Time per item at each count relative to the first, for brelk (read and
    materialise) and for json.loads and orjson.loads on the same content."""
    per_item = {"brelk": [], "json": [], "orjson": []}
    for count in counts:
        text = make(count)
        as_json = json.dumps([json_object(obj) for obj in brelk.read_t3d(text)])
        per_item["brelk"].append(median_seconds(lambda: materialise(brelk.read_t3d(text)), repeats) / count)
        per_item["json"].append(median_seconds(lambda: json.loads(as_json), repeats) / count)
        per_item["orjson"].append(median_seconds(lambda: orjson.loads(as_json), repeats) / count)
    return {name: [value / times[0] for value in times] for name, times in per_item.items()}


def print_table(rows, columns):
    print("| " + " | ".join(columns) + " |")
    print("|" + "---|" * len(columns))
    for row in rows:
        cells = [row[c] if isinstance(row[c], str) else f"{row[c]:.2f}" if row[c] < 100 else f"{row[c]:.0f}" for c in columns]
        print("| " + " | ".join(cells) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--sizes", type=int, nargs="*", default=[1, 10, 100], help="generated sizes in MB")
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    rows = [measure(name, text, args.repeats if len(text) < 50_000_000 else 3) for name, text in inputs(args.sizes)]
    print_table(rows, ["name", "MB", "read MB/s", "read+mat MB/s", "read vs json", "read vs count",
                       "mat vs json", "mat vs orjson", "mat vs msgspec"])
    print()
    print("Targets: read vs json >= 20, read vs count >= 0.25, mat vs json >= 3, mat vs orjson >= 1.")

    generated = [row for row in rows if row["name"].startswith("generated")]
    if len(generated) > 1:
        base = generated[0]["s/MB"]
        print("Time per MB against the smallest generated document (target <= 1.3): "
              + ", ".join(f"{row['name'][10:]}: {row['s/MB'] / base:.2f}" for row in generated))
    largest = max(args.sizes) if args.sizes else None
    if largest:
        ratios = memory_ratios(level(largest * 1_000_000))
        if ratios:
            print(f"Memory added by read_t3d on {largest} MB, per byte of text (target <= 4): "
                  f"peak {ratios[0]:.2f}, while holding the result {ratios[1]:.2f}")
    for label, make in (("properties", wide_object), ("children", many_children)):
        ratios = scaling(make, [50_000, 200_000], args.repeats)
        print(f"Time per item, 200,000 {label} against 50,000 (target <= 1.3): {ratios['brelk'][1]:.2f} "
              f"(the same content as JSON: json.loads {ratios['json'][1]:.2f}, orjson {ratios['orjson'][1]:.2f})")


if __name__ == "__main__":
    main()
