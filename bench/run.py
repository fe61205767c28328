"""Prints how fast brelk reads T3D, against baselines measured in the same run.

Everything compared is timed in rounds, one sample of each per round, so that
the machine's speed drifting during a run moves every figure of a round alike.
Throughput is in MB of T3D text per second, the median over the rounds; a ratio
compares times on the same content (above 1: brelk is faster), the median of
the ratios within each round. The JSON baselines parse the same documents
written as JSON; marshal.loads makes the same objects as plain tuples, dicts
and lists, CPython's fastest way to build them.
"""

import argparse
import gc
import json
import marshal
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import msgspec
import orjson

import brelk
from brelk_cli import accelerator
from brelk_cli.jobs import run_into
from brelk_cli.json_record import JsonRecord, JsonStyle
from brelk_cli.sources import Source
from generate import level, many_children, wide_object

# The corpus of real exports: BRELK_CORPUS, a path relative to the checkout
# unless absolute, else ../shared/corpus beside it.
CORPUS = Path(__file__).resolve().parents[1] / (os.environ.get("BRELK_CORPUS") or "../shared/corpus")


# A sample shorter than this is timed over several calls, so that timer
# overhead and the caches that gc.collect() leaves cold do not swamp it.
SHORTEST_SAMPLE = 0.02


def calls_per_sample(action):
    start = time.perf_counter()
    action()
    return max(1, math.ceil(SHORTEST_SAMPLE / max(time.perf_counter() - start, 1e-9)))


def sample_seconds(action, calls):
    """The time of one call of action(), over `calls` calls, after one call
    untimed: the first call after another reader has freed many objects can
    be far slower (read_t3d of 100 MB took up to three times as long), which
    says more about the order of the samples than about the reader."""
    action()
    gc.collect()
    start = time.perf_counter()
    for _ in range(calls):
        action()
    return (time.perf_counter() - start) / calls


def interleaved_seconds(actions, repeats):
    """Times each of `actions` (a dict of callables) in `repeats` rounds, one
    sample of each per round, so that the machine's speed drifting during a
    run moves every figure of a round alike. Returns, per name, the list of
    its samples: element i of every list comes from round i."""
    calls = {name: calls_per_sample(action) for name, action in actions.items()}
    samples = {name: [] for name in actions}
    for _ in range(repeats):
        for name, action in actions.items():
            samples[name].append(sample_seconds(action, calls[name]))
    return samples


def median_ratio(numerators, denominators):
    """The median of the ratios of samples taken in the same rounds."""
    return statistics.median(n / d for n, d in zip(numerators, denominators, strict=True))


def materialise(objects):
    for obj in objects:
        _ = obj.properties, obj.vector_properties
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


def plain_value(value):
    if isinstance(value, brelk.T3dReference):
        return (value.type_, value.path)
    if isinstance(value, dict):
        return {key: plain_value(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return type(value)(plain_value(item) for item in value)
    return value


def plain_object(obj):
    """An object as marshal can write it: a tuple of its type, properties,
    vector properties and children."""
    return (obj.type_, plain_value(obj.properties), plain_value(obj.vector_properties),
            [plain_object(child) for child in obj.children])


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


def cli_json(path, record, out, native=True):
    """What `brelk json` does for each file it is given: read and decode the
    file, parse it and write its JSON record to out, which the command opens
    once per run, as it makes the record's writer; with native=False, as
    without the accelerator, all in Python."""
    examine = accelerator._examine
    if not native:
        accelerator._examine = None
    try:
        run_into(record, Source(str(path)), out)
    finally:
        accelerator._examine = examine


def measure(name, text, repeats, folder):
    size = len(text.encode()) / 1e6
    objects = brelk.read_t3d(text)
    as_json = json.dumps([json_object(obj) for obj in objects])
    as_marshal = marshal.dumps([plain_object(obj) for obj in objects])
    del objects
    path = Path(folder, "input.t3d")
    path.write_text(text, encoding="utf-8")
    record, exact_record = JsonRecord(JsonStyle(), 1), JsonRecord(JsonStyle(shortest=False), 1)
    without_orjson = JsonRecord(JsonStyle(fast=False), 1)
    with open(os.devnull, "wb") as out:
        samples = interleaved_seconds(
            {
                "read": lambda: brelk.read_t3d(text),
                "full": lambda: materialise(brelk.read_t3d(text)),
                "json": lambda: json.loads(as_json),
                "orjson": lambda: orjson.loads(as_json),
                "msgspec": lambda: msgspec.json.decode(as_json),
                "marshal": lambda: marshal.loads(as_marshal),
                "count": lambda: text.count("\n"),
                "out": lambda: cli_json(path, record, out),
                "out exact": lambda: cli_json(path, exact_record, out),
                "out python": lambda: cli_json(path, record, out, native=False),
                "out no orjson": lambda: cli_json(path, without_orjson, out, native=False),
            },
            repeats,
        )
    return {
        "name": name,
        "MB": size,
        "read MB/s": size / statistics.median(samples["read"]),
        "read+mat MB/s": size / statistics.median(samples["full"]),
        "read vs json": median_ratio(samples["json"], samples["read"]),
        "read vs count": median_ratio(samples["count"], samples["read"]),
        "mat vs json": median_ratio(samples["json"], samples["full"]),
        "mat vs orjson": median_ratio(samples["orjson"], samples["full"]),
        "mat vs msgspec": median_ratio(samples["msgspec"], samples["full"]),
        "mat vs marshal": median_ratio(samples["marshal"], samples["full"]),
        "json out MB/s": size / statistics.median(samples["out"]),
        "out vs mat": median_ratio(samples["full"], samples["out"]),
        "exact out vs mat": median_ratio(samples["full"], samples["out exact"]),
        "out (Python) vs mat": median_ratio(samples["full"], samples["out python"]),
        "out (json module) vs mat": median_ratio(samples["full"], samples["out no orjson"]),
    }


CLI_MEMORY_SCRIPT = """
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
"""


def cli_memory_ratio(size_mb, folder):
    """The peak resident memory of the whole `brelk json` process on a
    generated export of this size, per byte of the file. Measured from a
    process whose only child is brelk; ru_maxrss is in KiB on Linux and in
    bytes on macOS."""
    path = Path(folder, "memory.t3d")
    path.write_text(level(size_mb * 1_000_000), encoding="utf-8")
    brelk_script = Path(sys.executable).with_name("brelk")
    out = subprocess.run([sys.executable, "-c", CLI_MEMORY_SCRIPT, str(brelk_script), "json", str(path)],
                         capture_output=True, text=True, check=True)
    peak = int(out.stdout) * (1 if sys.platform == "darwin" else 1024)
    return peak / path.stat().st_size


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


def size_scaling(sizes_mb, repeats):
    """Time per MB of read_t3d on generated documents of each size, against
    that on the first, with the sizes timed in turn within each round."""
    texts = {size: level(size * 1_000_000) for size in sizes_mb}
    samples = interleaved_seconds({size: lambda text=text: brelk.read_t3d(text) for size, text in texts.items()},
                                  repeats)
    first = sizes_mb[0]
    return {size: median_ratio([t / size for t in samples[size]], [t / first for t in samples[first]])
            for size in sizes_mb}


# A round of item_scaling takes about a second, and the ratio of one round
# moved by up to a third from the next on a shared machine (1.13 to 1.92 in
# one run of 9 rounds, the first rounds lowest while the C heap settles): the
# median of 5 rounds, json.loads's as much as brelk's, moved by up to 0.2 from
# run to run, more than the 0.1 within which brelk's ratio is compared to
# json.loads's. So three times as many rounds, for every reader alike.
ITEM_SCALING_ROUNDS_PER_REPEAT = 3


def item_scaling(make, first, last, repeats):
    """Time per item at `last` items against that at `first`, for brelk (read
    and materialise) and for json.loads and orjson.loads on the same content;
    all timed in turn within each round, over 3 * `repeats` rounds."""
    actions = {}
    for count in (first, last):
        text = make(count)
        as_json = json.dumps([json_object(obj) for obj in brelk.read_t3d(text)])
        actions["brelk", count] = lambda text=text: materialise(brelk.read_t3d(text))
        actions["json", count] = lambda as_json=as_json: json.loads(as_json)
        actions["orjson", count] = lambda as_json=as_json: orjson.loads(as_json)
    samples = interleaved_seconds(actions, repeats * ITEM_SCALING_ROUNDS_PER_REPEAT)
    return {reader: median_ratio([t / last for t in samples[reader, last]], [t / first for t in samples[reader, first]])
            for reader in ("brelk", "json", "orjson")}


def cell(value):
    if isinstance(value, str):
        return value
    return f"{value:.2f}" if value < 100 else f"{value:.0f}"


def print_table(rows, columns):
    print("| " + " | ".join(columns) + " |")
    print("|" + "---|" * len(columns))
    for row in rows:
        cells = [cell(row[c]) for c in columns]
        print("| " + " | ".join(cells) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--sizes", type=int, nargs="*", default=[1, 10, 100], help="generated sizes in MB")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--memory-size", type=int, default=200, metavar="MB",
                        help="generated size in MB on which the peak memory of brelk json is measured (0: none)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        rows = [measure(name, text, args.repeats if len(text) < 50_000_000 else 3, folder)
                for name, text in inputs(args.sizes)]
        print_table(rows, ["name", "MB", "read MB/s", "read+mat MB/s", "read vs json", "read vs count",
                           "mat vs json", "mat vs orjson", "mat vs msgspec", "mat vs marshal"])
        print()
        print("Targets: read vs json >= 20 and read vs count >= 0.6 from 0.5 MB, mat vs json >= 3, "
              "mat vs orjson >= 1, mat vs marshal >= 1.")
        print()
        print("`brelk json`, in process, against read+mat (target: out vs mat >= 0.5):")
        print()
        print("The last two columns: the command without its accelerator, in Python, with orjson and with "
              "the json module alone.")
        print()
        print_table(rows, ["name", "MB", "json out MB/s", "out vs mat", "exact out vs mat", "out (Python) vs mat",
                           "out (json module) vs mat"])
        print()
        if args.memory_size:
            ratio = cli_memory_ratio(args.memory_size, folder)
            print(f"Peak memory of the brelk json process on {args.memory_size} MB, per byte of the file "
                  f"(target <= 3): {ratio:.2f}")

    if len(args.sizes) > 1:
        ratios = size_scaling(sorted(args.sizes), args.repeats)
        print("Time per MB against the smallest generated document (target <= 1.3): "
              + ", ".join(f"{size} MB: {ratio:.2f}" for size, ratio in ratios.items()))
    largest = max(args.sizes) if args.sizes else None
    if largest:
        ratios = memory_ratios(level(largest * 1_000_000))
        if ratios:
            print(f"Memory added by read_t3d on {largest} MB, per byte of text (target <= 4): "
                  f"peak {ratios[0]:.2f}, while holding the result {ratios[1]:.2f}")
    for label, make in (("properties", wide_object), ("children", many_children)):
        ratios = item_scaling(make, 50_000, 200_000, args.repeats)
        print(f"Time per item, 200,000 {label} against 50,000 (target <= 1.3): {ratios['brelk']:.2f} "
              f"(the same content as JSON: json.loads {ratios['json']:.2f}, orjson {ratios['orjson']:.2f})")


if __name__ == "__main__":
    main()
