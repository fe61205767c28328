"""Prints what the brelk command's own work on a file costs, against read_t3d
of the same text measured in the same run.

For each file, in rounds (one sample of each per round, so that the machine
drifting moves a whole round): `parse` is read_t3d of the decoded text; `check`
is all that `brelk check` does with the file's bytes in its process: decode,
line ends made LF, read_t3d, and the warnings scan, or for a file that fails,
the report with its help. Throughput is in MB of the file per second, the
median over the rounds; the ratio is the median over the rounds of check's
time over parse's within the round (1.0: the command adds nothing). A file
that fails stops read_t3d early, so its ratio says little: look at check's
throughput.

    python diagnostics.py [--repeats N] [--sizes MB ...]
"""

import argparse
import io
import os
import statistics
import sys
import time
from pathlib import Path

import brelk
from brelk_cli.jobs import check_output, run_into
from brelk_cli.sources import Source, decode
from generate import level

CORPUS = Path(os.environ.get("BRELK_CORPUS") or Path(__file__).resolve().parents[2] / "shared" / "corpus")

# A sample shorter than this is timed over several calls.
SHORTEST_SAMPLE = 0.02


def parse(text: str) -> None:
    try:
        brelk.read_t3d(text)
    except SyntaxError:
        pass


def seconds(action, calls: int) -> float:
    action()
    start = time.perf_counter()
    for _ in range(calls):
        action()
    return (time.perf_counter() - start) / calls


def calls_for(action) -> int:
    start = time.perf_counter()
    action()
    return max(1, int(SHORTEST_SAMPLE / max(time.perf_counter() - start, 1e-9)) + 1)


def measure(name: str, data: bytes, repeats: int) -> tuple[str, float, bool, float, float, float]:
    text = decode(name, data)
    source = Source("-", data)
    actions = {"parse": lambda: parse(text), "check": lambda: run_into(check_output, source, io.BytesIO())}
    calls = {key: calls_for(action) for key, action in actions.items()}
    rounds = [{key: seconds(action, calls[key]) for key, action in actions.items()} for _ in range(repeats)]
    parse_seconds = statistics.median(round_["parse"] for round_ in rounds)
    check_seconds = statistics.median(round_["check"] for round_ in rounds)
    ratio = statistics.median(round_["check"] / round_["parse"] for round_ in rounds)
    failed = run_into(check_output, source, io.BytesIO()).status != 0
    megabytes = len(data) / 1e6
    return name, megabytes, failed, megabytes / parse_seconds, megabytes / check_seconds, ratio


def main() -> None:
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--repeats", type=int, default=5)
    options.add_argument("--sizes", type=float, nargs="*", default=[1, 10], metavar="MB")
    arguments = options.parse_args()
    inputs = [(path.stem, path.read_bytes()) for path in sorted(CORPUS.glob("*.t3d"))] if CORPUS.is_dir() else []
    for size in arguments.sizes:
        text = level(int(size * 1e6))
        inputs.append((f"generated {size:g} MB", text.encode()))
        inputs.append((f"generated {size:g} MB, CR LF", text.replace("\n", "\r\n").encode()))
    print("| name | MB | reads | parse MB/s | check MB/s | check time / parse time |")
    print("|---|---|---|---|---|---|")
    for name, data in inputs:
        name, megabytes, failed, parse_rate, check_rate, ratio = measure(name, data, arguments.repeats)
        reads = "no" if failed else "yes"
        print(f"| {name} | {megabytes:.2f} | {reads} | {parse_rate:.0f} | {check_rate:.1f} | {ratio:.1f} |")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
