"""Real files, very large texts and very deep nesting."""

import gc
import re
import subprocess
import sys

import pytest

import brelk
from conftest import CORPUS, corpus_files, decode, plain


def walk(obj):
    """Reads every attribute of an object and of everything beneath it."""
    assert type(obj) is brelk.T3dObject
    assert type(obj.type_) is str
    properties = obj.properties
    assert type(properties) is dict
    for name, value in properties.items():
        assert plain(obj[name]) == plain(value)
    for name, components in obj.vector_properties:
        assert type(name) is str
        assert components and all(type(component) is float for component in components)
    for child in obj.children:
        walk(child)


@pytest.mark.skipif(not CORPUS.is_dir(), reason="no corpus of real files here")
@pytest.mark.parametrize("path", corpus_files(), ids=lambda path: path.name)
def test_corpus_file(path):
    text = decode(path.read_bytes())
    try:
        objects = brelk.read_t3d(text)
    except SyntaxError as error:
        assert error.args[0].startswith("ParseFailure { variant: Mismatch { positives: [")
        return
    assert type(objects) is list and objects
    for obj in objects:
        walk(obj)


@pytest.mark.parametrize("text", ["", " ", "\n", "\r\n\t \r\n", "\u3000\u00a0\x85"])
def test_no_objects_is_rejected(text):
    with pytest.raises(SyntaxError):
        brelk.read_t3d(text)


LARGE_BLOCK = (
    "Begin Actor Class=Light Name=Light\n"
    "    Location=(X=1.0,Y=2.0,Z=3.0)\n"
    "    Tags(0)=Lamp\n"
    "    Tags(1)=Light\n"
    '    Description="' + "A light that shines on the level. " * 20 + '"\n'
    "    Begin Polygon\n"
    "        Vertex -128.000000,-128.000000,+128.000000\n"
    "        Vertex +128.000000,-128.000000,+128.000000\n"
    "    End Polygon\n"
    "End Actor\n"
)


def test_hundred_megabytes():
    count = 100_000_000 // len(LARGE_BLOCK) + 1
    objects = brelk.read_t3d(LARGE_BLOCK * count + "Begin Last\nEnd Last\n")
    assert len(objects) == count + 1
    for obj in (objects[0], objects[count // 2], objects[-2]):
        assert obj.type_ == "Actor"
        assert obj["Tags"] == [(0, "Lamp"), (1, "Light")]
        assert obj["Location"] == {"X": 1.0, "Y": 2.0, "Z": 3.0}
        [polygon] = obj.children
        assert polygon.vector_properties == [
            ("Vertex", [-128.0, -128.0, 128.0]),
            ("Vertex", [128.0, -128.0, 128.0]),
        ]
    assert objects[-1].type_ == "Last"


def nested_objects(depth):
    return "Begin A\n" * depth + "End A\n" * depth


def nested_arrays(depth):
    return "Begin A\n  X=" + "(" * depth + "1" + ")" * depth + "\nEnd A"


def nested_structs(depth):
    return "Begin A\n  X=" + "(A=" * depth + "1" + ")" * depth + "\nEnd A"


def object_depth(obj):
    depth = 1
    while children := obj.children:
        [obj] = children
        depth += 1
    return depth


def value_depth(value):
    """How many single-entry lists and dicts the value is wrapped in."""
    depth = 0
    while type(value) in (list, dict) and len(value) == 1:
        value = value[0] if type(value) is list else next(iter(value.values()))
        depth += 1
    return depth, value


def test_thousand_nested_objects():
    [obj] = brelk.read_t3d(nested_objects(1000))
    assert object_depth(obj) == 1000


@pytest.mark.parametrize("text", [nested_arrays(1000), nested_structs(1000)], ids=["arrays", "structs"])
def test_thousand_nested_values(text):
    [obj] = brelk.read_t3d(text)
    try:
        properties = obj.properties
    except RecursionError:
        pass
    else:
        assert value_depth(properties) == (1001, 1)
        del properties
    del obj
    gc.collect()


NESTING_TOO_DEEP = re.compile(
    r"Nesting too deep: more than (\d+) levels of objects, arrays and structs, "
    r"at line (\d+), column (\d+) \(offset (\d+)\)"
)


def nesting_failure(text):
    """The limit and the (line, column, offset) that the failure reports."""
    with pytest.raises(SyntaxError) as caught:
        brelk.read_t3d(text)
    [message] = caught.value.args
    match = NESTING_TOO_DEEP.fullmatch(message)
    assert match, message
    limit, line, column, offset = map(int, match.groups())
    return limit, (line, column, offset)


# Where the level past the limit opens, as (line, column, offset). The object
# is the first level and each "(" one more; "Begin A\n  X=" is 12 characters.
def object_past(limit):
    return (limit + 1, 1, 8 * limit)


def parenthesis_past(limit):
    return (2, limit + 4, 12 + limit - 1)


def struct_past(limit):
    return (2, 3 * limit + 2, 12 + 3 * (limit - 1))


# Texts far past the limit; at the limit and one level past it, see
# test_limits.py.
def test_million_nested_parentheses():
    limit, place = nesting_failure(nested_arrays(1_000_000))
    assert place == parenthesis_past(limit)


def test_million_nested_objects():
    limit, place = nesting_failure("Begin A\n" * 1_000_000)
    assert place == object_past(limit)


def test_too_many_nested_structs():
    limit, place = nesting_failure(nested_structs(5000))
    assert place == struct_past(limit)


# Runs a text in a thread with a small stack, in a process of its own so
# that a crash fails the test instead of ending the test run.
SMALL_STACK_SCRIPT = r"""
import sys
import threading

import brelk


def value_depth(value):
    depth = 0
    while type(value) in (list, dict) and len(value) == 1:
        value = value[0] if type(value) is list else next(iter(value.values()))
        depth += 1
    return depth


def run(text, report):
    try:
        objects = brelk.read_t3d(text)
    except SyntaxError as error:
        report.append("SyntaxError: " + str(error))
        return
    obj, depth = objects[0], 1
    while True:
        try:
            values = str(value_depth(obj.properties))
        except RecursionError:
            values = "RecursionError"
        children = obj.children
        if not children:
            break
        [obj] = children
        depth += 1
    report.append(f"objects {depth}, values {values}")


threading.stack_size(256 * 1024)
report = []
worker = threading.Thread(target=run, args=(sys.stdin.read(), report))
worker.start()
worker.join()
print(report[0] if report else "no report")
"""

SMALL_STACK_CASES = [
    ("objects-1000", nested_objects(1000), object_past, {"objects 1000, values 0"}),
    (
        "arrays-1000",
        nested_arrays(1000),
        parenthesis_past,
        {"objects 1, values 1001", "objects 1, values RecursionError"},
    ),
    (
        "structs-1000",
        nested_structs(1000),
        struct_past,
        {"objects 1, values 1001", "objects 1, values RecursionError"},
    ),
    ("arrays-million", nested_arrays(1_000_000), parenthesis_past, set()),
    ("objects-million", "Begin A\n" * 1_000_000, object_past, set()),
]


@pytest.mark.parametrize(
    "text, place_past, results",
    [case[1:] for case in SMALL_STACK_CASES],
    ids=[case[0] for case in SMALL_STACK_CASES],
)
def test_small_thread_stack(text, place_past, results):
    finished = subprocess.run(
        [sys.executable, "-c", SMALL_STACK_SCRIPT],
        input=text,
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert finished.returncode == 0, finished.stderr
    outcome = finished.stdout.rstrip("\n")
    if outcome.startswith("SyntaxError: "):
        match = NESTING_TOO_DEEP.fullmatch(outcome.removeprefix("SyntaxError: "))
        assert match, outcome
        limit, line, column, offset = map(int, match.groups())
        assert (line, column, offset) == place_past(limit)
    else:
        assert outcome in results, finished.stdout + finished.stderr
