"""How the brelk command writes JSON, in process: the shortest decimals of
32-bit floats, and the same text through orjson and through the json module."""

import importlib.util
import io
import random
import re
import struct
from decimal import ROUND_CEILING, ROUND_FLOOR, Context
from pathlib import Path

import pytest

import brelk
from brelk_cli import to_json
from brelk_cli.json_record import JsonStyle
from brelk_cli.to_json import shortest_float32, shortest_float32s, write_record
from test_cli import CORPUS

ROOT = Path(__file__).resolve().parents[1]


def float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def read_float(text):
    """The value read_t3d gives for a number written so."""
    [obj] = brelk.read_t3d(f"Begin A X={text}\nEnd A")
    return obj["X"]


@pytest.mark.parametrize(
    "text, shortest",
    [
        ("253.653381", "253.65338"),
        ("0.1", "0.1"),
        ("0.3", "0.3"),
        ("-2.5", "-2.5"),
        ("1.5e3", "1500.0"),
        ("+00128.000000", "128.0"),
        ("0.333333333", "0.33333334"),
        ("16777217.0", "16777216.0"),
        ("0.0001", "0.0001"),
        ("0.00001", "1e-05"),
        ("-0.0", "-0.0"),
        ("3.4028235e38", "3.4028235e+38"),
        # Powers of two and subnormals: neighbours not evenly spaced, or far apart.
        ("1.17549435e-38", "1.1754944e-38"),
        ("9.5367431640625e-07", "9.536743e-07"),
        ("1.0e-45", "1e-45"),
        ("1.0e39", "inf"),
    ],
)
def test_shortest_decimal(text, shortest):
    assert repr(shortest_float32(read_float(text))) == shortest


def significant_digits(text):
    mantissa = text.split("e")[0].lstrip("-").replace(".", "").lstrip("0").rstrip("0")
    return max(len(mantissa), 1)


def random_floats32(count):
    rng = random.Random(3)
    values = []
    while len(values) < count:
        value = struct.unpack("f", struct.pack("I", rng.getrandbits(32)))[0]
        if value == value and abs(value) != float("inf"):
            values.append(value)
    return values


POWERS_OF_TWO = [2.0**exponent for exponent in range(-149, 128)]
SUBNORMALS = [float32(number * 2.0**-149) for number in (1, 2, 3, 7, 1000, 2**22 + 1, 2**23 - 1)]


def test_shortest_decimals_read_back_and_none_is_shorter():
    for value in random_floats32(5_000) + POWERS_OF_TWO + SUBNORMALS:
        for x in (value, -value):
            written = repr(shortest_float32(x))
            assert float32(float(written)) == x, written
            digits = significant_digits(written)
            assert digits <= 9, written
            if digits > 1:
                # Neither decimal of one digit fewer around x reads back.
                for rounding in (ROUND_FLOOR, ROUND_CEILING):
                    shorter = Context(prec=digits - 1, rounding=rounding).create_decimal_from_float(x)
                    assert float32(float(shorter)) != x, (written, shorter)


@pytest.mark.parametrize("count", [3, 5_000])
def test_shortest_decimals_in_passes_are_those_one_by_one(count):
    """Few values are worked out one by one, many in passes over them all,
    with powers of two and subnormals among them, whose neighbours are not
    evenly spaced."""
    rng = random.Random(count)
    # As exports write them, and with few digits (0.25, -12.5), shorter than seven.
    exports = [float32(float(f"{rng.uniform(-30000, 30000):.6f}")) for _ in range(count)]
    exports += [float32(float(f"{rng.uniform(-300, 300):.2f}")) for _ in range(count)]
    # Just above 2**33, neighbours lie further apart than decimals of seven
    # digits: a decimal of six may read back where that of seven differs.
    exports += [float32(2.0**33 + 1024 * k) for k in range(count)]
    odd = POWERS_OF_TWO + SUBNORMALS + [float("inf"), 16777216.0, 16777218.0, 3.4028234663852886e38]
    values = list(set(random_floats32(count) + exports + rng.sample(odd, 2) + [-x for x in rng.sample(odd, 2)]))
    if count > 100:
        values = list(set(values + odd + [-x for x in odd]))
    shortest = shortest_float32s(values)
    assert shortest.keys() == set(values)
    assert [repr(shortest[x]) for x in values] == [repr(shortest_float32(x)) for x in values]


def load_generator():
    spec = importlib.util.spec_from_file_location("generate", ROOT / "bench" / "generate.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def texts():
    """Texts that read_t3d accepts: the corpus, the fuzz corpora, generated
    exports, and values that are hard to write."""
    found = {}
    paths = sorted((ROOT / "fuzz" / "corpus").glob("*/*")) + sorted(CORPUS.glob("*.t3d") if CORPUS.is_dir() else [])
    for path in paths:
        data = path.read_bytes()
        for codec in ("utf-16" if data[:2] in (b"\xff\xfe", b"\xfe\xff") else "utf-8-sig",):
            try:
                text = data.decode(codec)
                brelk.read_t3d(text)
            except (UnicodeDecodeError, SyntaxError):
                continue
            except BaseException as error:  # an integer out of range
                if type(error).__name__ != "InternalFailure":
                    raise
                continue
            found[path.name] = text
    found["generated"] = load_generator().level(300_000)
    found["hard values"] = (
        'Begin A\n X=1.0e39\n Y=-1.0e39\n Z=0.00001\n W=1.5e-7\n I(0)=1.0e39\n I=2\n'
        ' S="a,1.5,b" T=(1.5e-7,"x\\\\") U=Class\'1.0e39\'\n Vertex 1.0e-30,2.0,-1.0e39\n'
        # -0.0 equals 0.0 as a key of a table, but is written apart.
        " N=(-0.0,0.0,(Z=-0.0)) M(0)=-0.0\n Vertex -0.0,0.0,-00.000\n Normal 0.0,-0.0,1.0e39\nEnd A\n"
        "Begin B X=" + "(" * 300 + "0.1" + ")" * 300 + "\nEnd B\n"
    )
    return found


TEXTS = texts()
# (shortest floats, indent): other indents go through the json module alone.
STYLES = [(True, None), (False, None), (True, 2), (False, 2)]


@pytest.mark.parametrize("name", TEXTS)
def test_orjson_and_json_write_the_same(name):
    pytest.importorskip("orjson")
    objects = brelk.read_t3d(TEXTS[name])
    # The largest exports in two styles that take every path between them.
    styles = STYLES if len(TEXTS[name]) < 1_000_000 else [STYLES[0], STYLES[3]]
    for shortest, indent in styles:
        written = []
        for fast in (True, False):
            out = io.BytesIO()
            write_record(name, objects, JsonStyle(shortest=shortest, indent=indent, fast=fast), 1, out)
            written.append(out.getvalue())
        assert written[0] == written[1], (shortest, indent)


def test_float_tables_emptied_part_way(monkeypatch):
    """The tables of floats' texts are emptied as they fill; writing goes on
    from texts worked out afresh."""
    pytest.importorskip("orjson")
    monkeypatch.setattr(to_json, "_TABLE_SIZE", 8)
    objects = brelk.read_t3d(TEXTS["generated"] + TEXTS["hard values"])
    for shortest, indent in STYLES:
        written = []
        for fast in (True, False):
            out = io.BytesIO()
            write_record("f", objects, JsonStyle(shortest=shortest, indent=indent, fast=fast), 1, out)
            written.append(out.getvalue())
        assert written[0] == written[1], (shortest, indent)


def test_strings_that_look_like_numbers_are_left_alone():
    text = 'Begin A\n S="1.5,0.10000000149011612" N=0.1 W=(1.5e3,"2.5")\nEnd A\n'
    for fast in (True, False):
        out = io.BytesIO()
        write_record("f", brelk.read_t3d(text), JsonStyle(fast=fast), 0, out)
        assert re.search(rb'"properties":(\{.*?\}),"vector', out.getvalue())[1] == (
            b'{"N":0.1,"S":"1.5,0.10000000149011612","W":[1500.0,"2.5"]}'
        )


@pytest.mark.parametrize("fast", [True, False])
def test_negative_zero_keeps_its_sign(fast):
    if fast:
        pytest.importorskip("orjson")
    text = "Begin A\n N=(-0.0,0.0,0.5) Z=-0.0\n Vertex -0.0,0.0,-0.5\n Vertex 0.0,-0.0,0.5\nEnd A\n"
    out = io.BytesIO()
    write_record("f", brelk.read_t3d(text), JsonStyle(fast=fast), 0, out)
    assert re.search(rb'"properties":(.*),"children"', out.getvalue())[1] == (
        b'{"N":[-0.0,0.0,0.5],"Z":-0.0},"vector_properties":[["Vertex",[-0.0,0.0,-0.5]],["Vertex",[0.0,-0.0,0.5]]]'
    )
