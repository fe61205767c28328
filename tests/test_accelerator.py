"""The command's native accelerator against its Python path, which is the
reference: the same JSON, byte for byte, and no text called clean that the
warnings' scan would warn about."""

import codecs
import io
import random
import struct

import pytest

import brelk
from brelk_cli import accelerator
from brelk_cli.__main__ import main
from brelk_cli.json_record import JsonStyle, write_native_record
from brelk_cli.lints import text_warnings
from brelk_cli.sources import UnreadableSource, decode
from brelk_cli.to_json import write_record
from conftest import corpus_files
from test_json_output import POWERS_OF_TWO, SUBNORMALS, TEXTS, random_floats32

pytestmark = pytest.mark.skipif(accelerator._examine is None, reason="the accelerator is not built")

# (shortest floats, indent, level of the record): compact and indented, as
# an element of the array and as a line of its own.
FORMS = [(True, None, 1), (False, None, 0), (True, 2, 1), (False, 2, 0), (True, 4, 1), (False, 4, 1), (True, 0, 0)]


def python_json(text, shortest, indent, level, fast=False):
    out = io.BytesIO()
    write_record("f.t3d", brelk.read_t3d(text), JsonStyle(shortest, indent, fast), level, out)
    return out.getvalue()


def native_json(text, shortest, indent, level):
    out = io.BytesIO()
    assert write_native_record("f.t3d", text, JsonStyle(shortest, indent), level, out) is True
    return out.getvalue()


def float_text(value):
    """A decimal that the grammar reads as a float and that gives back this
    32-bit float."""
    return f"{value:.9e}"


def vertex_lines(values):
    values = values + [-value for value in values]
    values += [0.0] * (-len(values) % 3)
    return "".join(f" Vertex {','.join(map(float_text, values[i:i + 3]))}\n" for i in range(0, len(values), 3))


def export_floats(count):
    """32-bit floats as exports hold them: coordinates, and magnitudes from
    1e-10 to 1e10."""
    rng = random.Random(5)
    values = [float(f"{rng.uniform(-30000, 30000):.6f}") for _ in range(count)]
    values += [rng.choice((-1, 1)) * 10 ** rng.uniform(-10, 10) for _ in range(count)]
    return [struct.unpack("f", struct.pack("f", value))[0] for value in values]


def nearby_floats32(value, steps=3):
    """The 32-bit float nearest to value and those a few steps on either side."""
    bits = struct.unpack("I", struct.pack("f", value))[0]
    return [struct.unpack("f", struct.pack("I", bits + step))[0] for step in range(-steps, steps + 1)]


# Float texts are worked out in integers over a range of magnitudes and by
# the C library beyond it: floats where a power of ten changes the count of
# digits, at both ends of those ranges and inside; decimals of 17 digits
# ending in 5, whose two neighbours of 16 digits are equally near (repr
# takes the even one); fractions whose exact decimal is shorter than 17
# digits; the largest fractions below 2**24.
EDGE_FLOATS = [value for power in range(-19, 18) for value in nearby_floats32(10.0**power)] + [
    0.0084819793701171875, 0.75833892822265625, 12345.6787109375, 0.099609375, 8388607.5, 16777215.5,
]


CASES = {
    "every value kind": (
        'Begin Actor Class=Light Name=Light0\n I=-12 F=1.5 S="a b" W=word R=Texture\'Pkg.Tex\' T=TRUE U=false\n'
        " A=(1,2.5,\"x\",(3,4)) St=(X=1.0,Y=2,Z=(P=3)) E=\n Last=1\nEnd Actor\n"
    ),
    "indexed and repeated names": (
        "Begin A\n I(0)=1 I(3)=2 I=3 P=first P=second J=4 J(2)=5 K(0)=(A=1,A=2)\n K(1)=\n I(1)=Q'x'\n"
        " Inline X=1 Y=2\nEnd A\nBegin B\n I(0)=1\n I X=9 Y=8\nEnd B\n"
    ),
    "inline structs, a member named twice": "Begin A\n Foo B=2 A=1 B=3\n Bar Z=(Q=1,P=2,Q=3)\nEnd A\n",
    "nested objects and empty ones": (
        "Begin Map\nBegin Actor Name=A\nBegin Brush\n Vertex 1.0,2.0,3.0\nEnd Brush\nEnd Actor\n"
        "Begin Actor\nEnd Actor\nEnd Map\nBegin Other\nEnd Other\n"
    ),
    "a CR kept at the end of a bare word": "Begin A\r\n X=word\r\n Y=\r\n Z=1.5\r\nEnd A\r\n",
    "control characters and non-ASCII in strings": (
        'Begin A\n S="tab\there\x01\x1f\x7f back\\slash é 日本 \U0001f600\u2028" W=\x02mot\x0c\n'
        "Begin B T=\"\u00a0\"\nEnd B\nEnd A\n"
    ),
    "floats that are hard to write": (
        "Begin A\n P=(0.5,1.0,2.0,0.25,16777216.0,33554432.0,1.17549435e-38,9.5367431640625e-07)\n"
        " Sub=(1.0e-45,2.8e-45,1.1754942e-38) Small=(0.0001,0.00001,1.5e-7,0.00012345)\n"
        " Big=(1.0e20,1.5e20,3.4028235e38,1.0e16,1.0e15,123456789.0,1.0e39,-1.0e39)\n"
        " Z=(-0.0,0.0,-00.000) D=(253.653381,0.1,0.3,0.333333333,-2.5,1.5e3)\n"
        " Vertex 1.0e39,-1.0e39,-0.0\nEnd A\n"
    ),
    "escapes at each place of eight bytes, words at the end of the text": (
        "Begin A\n"
        + "".join(f' S{i}="{"a" * i}\t{"b" * (9 - i)}" W{i}={"c" * i}\\{"d" * (9 - i)}\n' for i in range(10))
        + "End A\nBegin B\n X=\\q\x01\nEnd B"
    ),
    "End words that end no object": 'Begin A\n X=End\n S="End A"\nEnd A\n',
    "integers at the 32-bit limits": "Begin A\n Max=2147483647 Min=-2147483648 Z=-0 L=+0000000000000042\nEnd A\n",
    "values nested deep": "Begin A X=" + "(" * 150 + "0.1" + ")" * 150 + "\nEnd A\n",
    "objects nested deep": "Begin A\n" * 150 + "End A\n" * 150,
    "floats of exports": "Begin A\n" + vertex_lines(export_floats(3_000)) + "End A\n",
    "float texts of every length, alike at both ends": (
        "Begin A\n X=(1.5,+1.5,01.5,1.50,-1.5,1.6,1234.5678,1234.5679,12345678.5,1234.5678901,1234.5670001,"
        "1234.56789012345678,1234.56700012345678,1234.567890123456789012,1234.567000123456789012,"
        "1234.5678901234567890123,1234.5678901234567890124,1234.56789012345678901234,1234.56700012345678901234)\n"
        " Vertex 1234.56789012345678,1234.56700012345678,1.5\n Vertex 1234.5670001,01.5,1234.56789012345678901234\n"
        "End A\n"
    ),
    "floats at the edges of the ways to write them": "Begin A\n" + vertex_lines(EDGE_FLOATS) + "End A\n",
    "random floats, powers of two, subnormals": (
        "Begin A\n" + vertex_lines(random_floats32(3_000) + POWERS_OF_TWO + SUBNORMALS) + "End A\n"
    ),
}


@pytest.mark.parametrize("name", CASES)
@pytest.mark.parametrize("shortest, indent, level", FORMS)
def test_cases_written_as_the_python_path_writes_them(name, shortest, indent, level):
    text = CASES[name]
    assert native_json(text, shortest, indent, level) == python_json(text, shortest, indent, level)


@pytest.mark.parametrize("name", TEXTS)
def test_texts_written_as_the_python_path_writes_them(name):
    """The fuzz seeds that parse, generated exports, the corpus, and values
    that are hard to write."""
    text = TEXTS[name]
    parsed = accelerator.examine(text)
    assert parsed is not None
    # A text that might warn is left to the Python path, which looks for the warnings.
    if parsed.might_warn or not parsed.writes_json:
        return
    forms = FORMS if len(text) < 1_000_000 else [FORMS[0], FORMS[3]]
    for shortest, indent, level in forms:
        assert native_json(text, shortest, indent, level) == python_json(text, shortest, indent, level), (
            shortest, indent, level,
        )


def test_written_in_chunks():
    text = TEXTS["generated"]
    parsed = accelerator.examine(text)
    chunks = []
    parsed.write_json_objects(chunks.append, True, None, 1)
    assert len(chunks) > 1 and max(map(len, chunks)) < (1 << 16) + (1 << 12)
    assert b"".join(chunks).startswith(b'[{"type":')


def test_a_failed_write_stops_the_writing():
    parsed = accelerator.examine(TEXTS["generated"])
    calls = []

    def write(chunk):
        calls.append(chunk)
        raise OSError("disk full")

    with pytest.raises(OSError, match="disk full"):
        parsed.write_json_objects(write, True, None, 1)
    assert len(calls) == 1


@pytest.mark.parametrize(
    "text",
    [
        "Begin A\n X=(1, 2)\nEnd A\n",  # fails to parse
        "Begin A\n X=2147483648\nEnd A\n",  # an integer out of range
        "Begin A\n X=\ud800\nEnd A\n",  # no UTF-8 form
    ],
)
def test_declined_texts(text):
    assert accelerator.examine(text) is None


@pytest.mark.parametrize(
    "text",
    [
        "Begin A X=" + "(" * 250 + "0.1" + ")" * 250 + "\nEnd A\n",
        "Begin A\n" * 250 + "End A\n" * 250,
    ],
)
def test_too_deep_to_write(text):
    parsed = accelerator.examine(text)
    assert parsed is not None and not parsed.writes_json


WARNING_TEXTS = {
    "End word differs": "Begin A\nBegin B\nEnd C\nEnd A\n",
    "End word differs at the top": "Begin Actor\n X=1\nEnd actor\n",
    "unbalanced bare word": "Begin A\n X=f(1\nEnd A\n",
    "unbalanced indexed bare word": "Begin A\n X(0)=1 X(1)=g)(\nEnd A\n",
    "unbalanced bare word of a child": "Begin A\nBegin B\n Y=a(1,2))\nEnd B\nEnd A\n",
    "End in a string": 'Begin A\n S="\nEnd A "\nEnd A\n',
    "unbalanced string": 'Begin A\n S="(" T="x A=(1 "\nEnd A\n',
    "unbalanced reference path": "Begin A\n R=Class'a(b'\nEnd A\n",
    "doubled equals": "Begin A\n X==1\nEnd A\n",
    "doubled equals with a blank": "Begin A\n X(0)= =1\nEnd A\n",
}


@pytest.mark.parametrize("name", WARNING_TEXTS)
def test_texts_built_to_warn_are_sent_to_the_scan(name):
    parsed = accelerator.examine(WARNING_TEXTS[name])
    assert parsed is not None and parsed.might_warn


@pytest.mark.parametrize("name", [*TEXTS, *CASES, *WARNING_TEXTS])
def test_clean_only_when_the_scan_finds_nothing(name):
    text = {**TEXTS, **CASES, **WARNING_TEXTS}[name]
    parsed = accelerator.examine(text)
    if parsed is not None and not parsed.might_warn:
        assert text_warnings("f", text, len(text), brelk.read_t3d(text)) == []


def test_edited_texts_clean_only_when_the_scan_finds_nothing():
    """Real exports with an End word changed, or a parenthesis put into a
    value, here and there."""
    rng = random.Random(13)
    bases = [CASES["every value kind"], CASES["nested objects and empty ones"], TEXTS["generated"][:20_000]]
    checked = 0
    for _ in range(1000):
        text = rng.choice(bases)
        at = rng.randrange(len(text))
        text = text[:at] + rng.choice(["(", ")", "End X ", "End A\n", "x"]) + text[at:]
        try:
            objects = brelk.read_t3d(text)
        except SyntaxError:
            continue
        parsed = accelerator.examine(text)
        if not parsed.might_warn:
            assert text_warnings("f", text, len(text), objects) == [], text
        checked += 1
    assert checked > 100


@pytest.mark.parametrize("name", ["Begin A\n X=1\nEnd A\n", CASES["every value kind"]])
def test_clean_texts_are_told_clean(name):
    assert not accelerator.examine(name).might_warn


def test_check_of_clean_files_reads_no_objects(tmp_path, monkeypatch):
    """The command's check, as run from the command line, takes the
    accelerator's word for a clean text: the module's objects are not made."""
    paths = []
    for number, text in enumerate(CASES.values()):
        path = tmp_path / f"{number}.t3d"
        path.write_text(text, encoding="utf-8", newline="")
        paths.append(str(path))

    def refused(text):
        raise AssertionError("read_t3d called for a clean text")

    monkeypatch.setattr(brelk, "read_t3d", refused)
    assert main(["check", *paths]) == 0


def run_command(arguments, tmp_path, monkeypatch, native):
    if not native:
        monkeypatch.setattr(accelerator, "_examine", None)
    out = tmp_path / ("native.out" if native else "python.out")
    writes = arguments[0] != "check"
    status = main([*arguments, "-o", str(out)] if writes else arguments)
    monkeypatch.undo()
    return status, out.read_bytes() if writes else None


COMMAND_FORMS = [[], ["--exact-floats"], ["--indent", "2"], ["--indent", "4", "--exact-floats"], ["--lines"]]


@pytest.mark.parametrize("form", COMMAND_FORMS)
def test_the_command_writes_the_same_without_the_accelerator(form, tmp_path, monkeypatch, capsys):
    """Files the accelerator writes, declines or sends to the scan, and one
    that fails."""
    declined = {"fails": "Begin A\n X=(1, 2)\nEnd A\n", "too deep": "Begin A\n" * 250 + "End A\n" * 250}
    files = {**CASES, **WARNING_TEXTS, **declined}
    paths = []
    for number, text in enumerate(files.values()):
        path = tmp_path / f"{number}.t3d"
        path.write_text(text, encoding="utf-8", newline="")
        paths.append(str(path))
    native = run_command(["json", *form, *paths], tmp_path, monkeypatch, True)
    native_errors = capsys.readouterr().err
    python = run_command(["json", *form, *paths], tmp_path, monkeypatch, False)
    assert native == python
    assert native_errors == capsys.readouterr().err


@pytest.mark.parametrize("command", [["check"], ["check", "--strict"], ["tree"]])
def test_other_commands_give_the_same_without_the_accelerator(command, tmp_path, monkeypatch, capsys):
    paths = []
    for number, text in enumerate([*CASES.values(), *WARNING_TEXTS.values()]):
        path = tmp_path / f"{number}.t3d"
        path.write_text(text, encoding="utf-8", newline="")
        paths.append(str(path))
    native = run_command([*command, *paths], tmp_path, monkeypatch, True)
    native_errors = capsys.readouterr().err
    python = run_command([*command, *paths], tmp_path, monkeypatch, False)
    assert native == python
    assert native_errors == capsys.readouterr().err


@pytest.mark.parametrize("path", corpus_files(), ids=lambda path: path.name)
def test_corpus_written_the_same_without_the_accelerator(path, tmp_path, monkeypatch, capsys):
    forms = COMMAND_FORMS if path.stat().st_size < 1_000_000 else COMMAND_FORMS[:2]
    for form in forms:
        native = run_command(["json", *form, str(path)], tmp_path, monkeypatch, True)
        python = run_command(["json", *form, str(path)], tmp_path, monkeypatch, False)
        assert native == python, form
    capsys.readouterr()


def test_float32_text_table_matches_one_by_one():
    """The same float met again is written from the table as it was first."""
    values = random_floats32(50)
    text = "Begin A\n" + vertex_lines(values * 4) + "End A\n"
    for shortest in (True, False):
        assert native_json(text, shortest, None, 0) == python_json(text, shortest, None, 0)


def test_every_float32_of_a_span_written_as_the_python_path_writes_it():
    """Consecutive 32-bit floats around powers of two and through the
    subnormals, where decimals are tried on both sides."""
    values = []
    for start in (1.0, 2.0**-126, 2.0**33, 1024.0, 2.0**-149):
        bits = struct.unpack("I", struct.pack("f", start))[0]
        values += [struct.unpack("f", struct.pack("I", bits + step))[0] for step in range(-40, 40) if bits + step > 0]
    text = "Begin A\n" + vertex_lines(values) + "End A\n"
    for shortest in (True, False):
        assert native_json(text, shortest, 2, 1) == python_json(text, shortest, 2, 1)


def decoded(data):
    """The text of a file's bytes as the command reads it, or why it cannot."""
    try:
        return decode("f.t3d", data)
    except UnreadableSource as error:
        return error.reason


# CR LF and lone CRs in every place, with and without a byte-order mark, and
# bytes that are not valid UTF-8 (the mark's UTF-8 too), which the Python path reports.
LINE_ENDS = [
    b"",
    b"A\r\nB\r\n",
    b"A\rB",
    b"A\r",
    b"\r",
    b"\r\r\n\n\r",
    "\u00e9\r\n\u4e2d\rx\r\n".encode(),
    codecs.BOM_UTF8 + b"A\r\nB",
    b"A\r\n\xffB",
    b"A\r\n\xed\xa0\x80",
    "A\r\nB".encode("utf-16"),
]


@pytest.mark.parametrize("data", LINE_ENDS)
def test_line_ends_made_lf_as_the_python_path_makes_them(data, monkeypatch):
    native = decoded(data)
    monkeypatch.setattr(accelerator, "_examine", None)
    assert native == decoded(data)


def test_random_line_ends_made_lf_as_the_python_path_makes_them(monkeypatch):
    rng = random.Random(7)
    pieces = [b"a", b"\r", b"\n", "\u00e9".encode(), b"\xff"]
    texts = [b"".join(rng.choices(pieces, k=rng.randrange(40))) for _ in range(3000)]
    native = [decoded(data) for data in texts]
    monkeypatch.setattr(accelerator, "_examine", None)
    assert native == [decoded(data) for data in texts]


def test_line_ends_are_made_lf_natively():
    assert accelerator.lf_text(b"\xef\xbb\xbfA\r\nB\rC", 3) == "A\nB\nC"
    assert accelerator.lf_text(b"A\r\n\xff", 0) is None
