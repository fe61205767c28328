"""Texts at the limits: the deepest nesting allowed, very long lines, very
many properties and children, one name assigned very many times."""

import ast
import json
import re
import subprocess
import sys

import pytest

import brelk

# Finds the nesting limit of the thread it runs on, from the failure of a
# text far deeper than any limit, then reads texts exactly at the limit
# (parsed, built, every value converted, then destroyed) and one level past
# it. In a process of its own, so that a crash fails the test instead of
# ending the test run. argv[1]: the thread's stack size, or 0 for the main
# thread.
AT_THE_LIMIT_SCRIPT = r"""
import json
import sys
import threading

import brelk


def nested(kind, levels):
    # The object is the first level.
    if kind == "objects":
        return "Begin A\n" * levels + "End A\n" * levels
    opening, value = ("(", "1") if kind == "arrays" else ("(A=", "1")
    return "Begin A\n X=" + opening * (levels - 1) + value + ")" * (levels - 1) + "\nEnd A"


def convert_everything(objects):
    outcome = "converted"
    pending = list(objects)
    while pending:
        obj = pending.pop()
        try:
            obj.properties
        except RecursionError:
            outcome = "converted up to the recursion limit"
        obj.vector_properties
        pending.extend(obj.children)
    return outcome


def read(text):
    try:
        objects = brelk.read_t3d(text)
    except SyntaxError as error:
        return str(error)
    outcome = convert_everything(objects)
    del objects
    return outcome


def run(report):
    # The interpreter's first calls through a call site take a longer path,
    # which leaves a level or so less stack: the probe runs once they are past.
    for _ in range(10):
        read("Begin A\nEnd A")
    probe = read("Begin A\n" * 1_000_000)
    report["limit"] = limit = int(probe.split()[5])
    for kind in ("objects", "arrays", "structs"):
        report[kind] = [read(nested(kind, limit)), read(nested(kind, limit + 1))]


report = {}
stack_size = int(sys.argv[1])
if stack_size:
    threading.stack_size(stack_size)
    worker = threading.Thread(target=run, args=(report,))
    worker.start()
    worker.join()
else:
    run(report)
print(json.dumps(report))
"""


def too_deep(limit, line, column, offset):
    return (
        f"Nesting too deep: more than {limit} levels of objects, arrays and structs, "
        f"at line {line}, column {column} (offset {offset})"
    )


# Where level limit + 1 opens in the texts of AT_THE_LIMIT_SCRIPT, as (line,
# column, offset): the limit-th "Begin", "(" or "(A=". "Begin A\n X=" is 11
# characters.
PAST_THE_LIMIT = {
    "objects": lambda limit: (limit + 1, 1, 8 * limit),
    "arrays": lambda limit: (2, 3 + limit, 10 + limit),
    "structs": lambda limit: (2, 1 + 3 * limit, 8 + 3 * limit),
}


@pytest.mark.parametrize(
    "stack_size", [0, 32 * 1024, 64 * 1024, 256 * 1024], ids=["main-thread", "32-KiB", "64-KiB", "256-KiB"]
)
def test_deepest_nesting_allowed(stack_size):
    finished = subprocess.run(
        [sys.executable, "-c", AT_THE_LIMIT_SCRIPT, str(stack_size)],
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert finished.returncode == 0, finished.stderr
    report = json.loads(finished.stdout)
    limit = report.pop("limit")
    assert 0 < limit <= 1024
    if stack_size == 0:
        assert limit == 1024
    allowed = {"converted", "converted up to the recursion limit"}
    for kind, (at_limit, past_limit) in report.items():
        assert at_limit in (allowed if kind != "objects" else {"converted"}), (kind, at_limit)
        assert past_limit == too_deep(limit, *PAST_THE_LIMIT[kind](limit)), kind


# Parses a deep struct on the main thread, then reads it, a shallow property
# of the same object, and an object whose values are shallow, on a thread
# whose stack could not have held the parse. In a process of its own, as above.
READ_ON_A_SMALL_THREAD_SCRIPT = r"""
import threading

import brelk

deep, shallow = brelk.read_t3d(
    "Begin A\n X=" + "(A=" * 1000 + "1" + ")" * 1000 + "\n N=(1,(2))\nEnd A\n"
    "Begin B\n X=(A=(B=1))\n V 1.0,2.0\nEnd B"
)
outcomes = []


def read():
    attempts = (lambda: deep.properties, lambda: deep["X"], lambda: deep["N"], lambda: shallow.properties)
    for attempt in attempts:
        try:
            outcomes.append(attempt())
        except RecursionError as error:
            outcomes.append(str(error))
    outcomes.append(shallow.vector_properties)


threading.stack_size(128 * 1024)
worker = threading.Thread(target=read)
worker.start()
worker.join()
print(outcomes)
"""


def test_deep_values_read_on_a_thread_with_less_stack():
    finished = subprocess.run(
        [sys.executable, "-c", READ_ON_A_SMALL_THREAD_SCRIPT], capture_output=True, text=True, timeout=300
    )
    assert finished.returncode == 0, finished.stderr
    refused = "T3D values nested 1000 levels deep need more stack than this thread has"
    expected = [refused, refused, [1, [2]], {"X": {"A": {"B": 1}}}, [("V", [1.0, 2.0])]]
    assert finished.stdout.strip() == str(expected)


# Parses a text and reads every value on a thread with a small stack, in a
# process of its own, as above. argv[1]: the thread's stack size.
SHALLOW_ON_A_SMALL_THREAD_SCRIPT = r"""
import sys
import threading

import brelk

outcomes = []


def read():
    [obj] = brelk.read_t3d("Begin A\n  X=(1,(2))\n  S=(A=1)\n  N=5\n  V 1.0,2.0\nEnd A")
    outcomes.append([obj["N"], obj["X"], obj["S"], obj.properties, obj.vector_properties])


threading.stack_size(int(sys.argv[1]))
worker = threading.Thread(target=read)
worker.start()
worker.join()
print(outcomes)
"""


@pytest.mark.parametrize("stack_size", [32 * 1024, 64 * 1024, 128 * 1024], ids=["32-KiB", "64-KiB", "128-KiB"])
def test_shallow_text_on_a_thread_with_a_small_stack(stack_size):
    finished = subprocess.run(
        [sys.executable, "-c", SHALLOW_ON_A_SMALL_THREAD_SCRIPT, str(stack_size)],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert finished.returncode == 0, finished.stderr
    properties = {"X": [1, [2]], "S": {"A": 1}, "N": 5}
    expected = [[5, [1, [2]], {"A": 1}, properties, [("V", [1.0, 2.0])]]]
    assert ast.literal_eval(finished.stdout) == expected


FIFTY_MB = 50_000_000


def test_fifty_megabyte_string_on_one_line():
    [obj] = brelk.read_t3d('Begin A X="' + "Quoted, (text) " * (FIFTY_MB // 15) + '" Y=1 End A')
    assert obj["X"] == "Quoted, (text) " * (FIFTY_MB // 15)
    assert obj["Y"] == 1


def test_fifty_megabyte_word_on_one_line():
    [obj] = brelk.read_t3d("Begin A X=" + "Word." * (FIFTY_MB // 5) + " End A")
    assert obj["X"] == "Word." * (FIFTY_MB // 5)


def test_fifty_megabyte_vector_on_one_line():
    [obj] = brelk.read_t3d("Begin A\n V " + "1.5," * (FIFTY_MB // 4) + "2.5\nEnd A")
    [(name, components)] = obj.vector_properties
    assert name == "V"
    assert len(components) == FIFTY_MB // 4 + 1
    assert components[0] == components[-2] == 1.5 and components[-1] == 2.5


MISMATCH = re.compile(
    r"ParseFailure \{ variant: Mismatch \{ positives: \[[a-zA-Z_, ]+\], negatives: \[\] \}, "
    r"location: At\((\d+)\), line_col: At\(\((\d+), (\d+)\)\), path: None, "
    r'line: "(.*)", continued_line: None, parse_attempts: None \}'
)


def test_failure_on_a_fifty_megabyte_line():
    # An unclosed struct at the start of a long last line, which has no End.
    line = " X=(A=1," + "Word," * (FIFTY_MB // 5)
    with pytest.raises(SyntaxError) as caught:
        brelk.read_t3d("Begin A\n" + line)
    [message] = caught.value.args
    match = MISMATCH.fullmatch(message)
    assert match, message[:200]
    offset, line_number, column = map(int, match.groups()[:3])
    assert line_number == 2 and column == offset - 8 + 1
    assert match.group(4) == line


COUNT = 200_000


# A struct on every line makes more nodes than the parse reserves for a text
# of its size, so their array grows, past the size where it is mapped whole.
@pytest.mark.parametrize(
    ("value_text", "value"),
    [(str, lambda number: number), ("(X={},Y=2)".format, lambda number: {"X": number, "Y": 2})],
    ids=["numbers", "structs"],
)
def test_object_with_many_properties(value_text, value):
    text = "Begin A\n" + "".join(f" P{number}={value_text(number)}\n" for number in range(COUNT)) + "End A"
    [obj] = brelk.read_t3d(text)
    properties = obj.properties
    assert len(properties) == COUNT
    assert properties == {f"P{number}": value(number) for number in range(COUNT)}
    for number in (0, 1, COUNT // 2, COUNT - 1):
        assert obj[f"P{number}"] == value(number)
    with pytest.raises(KeyError):
        obj[f"P{COUNT}"]


# A node array of 32 to 64 MiB (a struct on every line of 100,000 to 250,000
# lines) is kept when its tree is freed, and serves the next parse that fits
# in it. Trees read in turn, each dropped or held while the next are read,
# keep their own values: a block handed out twice, or one too small, would
# mix them up or overrun it.
@pytest.mark.parametrize("counts", [(200_000, 200_000), (200_000, 120_000, 240_000), (240_000, 60_000, 200_000)])
@pytest.mark.parametrize("hold", [False, True], ids=["dropped", "held"])
def test_large_trees_read_in_turn(counts, hold):
    held = []
    for turn, count in enumerate(counts):
        text = "Begin A\n" + "".join(f" P{number}=(X={number},Y={turn})\n" for number in range(count)) + "End A"
        [obj] = brelk.read_t3d(text)
        assert obj.properties == {f"P{number}": {"X": number, "Y": turn} for number in range(count)}
        if hold:
            held.append((turn, count, obj))
    for turn, count, obj in held:
        assert obj[f"P{count - 1}"] == {"X": count - 1, "Y": turn}
        assert obj.properties == {f"P{number}": {"X": number, "Y": turn} for number in range(count)}


def test_object_with_many_children():
    text = "Begin A\n" + "".join(f" Begin C{number}\n End C\n" for number in range(COUNT)) + "End A"
    [obj] = brelk.read_t3d(text)
    children = obj.children
    assert [child.type_ for child in children] == [f"C{number}" for number in range(COUNT)]


REPEATS = 100_000

REPEATED_NAME = [
    ("plain", "".join(f" X={number}\n" for number in range(REPEATS)), 0),
    (
        "indexed",
        "".join(f" X({number})={number}\n" for number in range(REPEATS)),
        [(number, number) for number in range(REPEATS)],
    ),
    (
        "indexed-then-plain",
        " X(7)=-1\n" + " X=1\n" * REPEATS,
        [(7, -1)] + [(None, 1)] * REPEATS,
    ),
    ("struct-member", " X=(" + ",".join(f"A={number}" for number in range(REPEATS)) + ")\n", {"A": REPEATS - 1}),
]


@pytest.mark.parametrize(
    "statements, value", [case[1:] for case in REPEATED_NAME], ids=[case[0] for case in REPEATED_NAME]
)
def test_name_repeated_many_times(statements, value):
    [obj] = brelk.read_t3d("Begin A\n" + statements + "End A")
    assert obj.properties == {"X": value}


def test_vector_name_repeated_many_times():
    [obj] = brelk.read_t3d("Begin A\n" + " V 1.0,2.0\n" * REPEATS + "End A")
    assert obj.vector_properties == [("V", [1.0, 2.0])] * REPEATS
