"""What the objects hold: how statements combine into properties, and values
into Python objects."""

import math
import re
from pathlib import Path

import pytest

import brelk
from conftest import Ref, plain

REPOSITORY = Path(__file__).resolve().parents[1]


def object_of(*statements):
    text = "Begin A\n" + "".join(f"  {statement}\n" for statement in statements) + "End A"
    [obj] = brelk.read_t3d(text)
    return obj


def properties_of(*statements):
    return plain(object_of(*statements).properties)


# Statements of one object and the properties they leave.
PROPERTIES = [
    # A plain name keeps its first assignment.
    (["X=1", "X=2"], {"X": 1}),
    (["X=1", "X(0)=2"], {"X": 1}),
    (["X=1", "X Y=2"], {"X": 1}),
    (["Pan U=0", "Pan V=1"], {"Pan": {"U": 0}}),
    # A name first assigned with an index collects every later assignment.
    (["Arr(2)=5", "Arr(0)=7", "Arr=9"], {"Arr": [(2, 5), (0, 7), (None, 9)]}),
    (["Name(2)=A", "Name=B"], {"Name": [(2, "A"), (None, "B")]}),
    (['Arr(2)=5', 'Arr="x"'], {"Arr": [(2, 5), (None, "x")]}),
    (["A(1)=1", "A(1)=2", "A(-3)=3"], {"A": [(1, 1), (1, 2), (-3, 3)]}),
    (["A(0)=", "A(1)=1"], {"A": [(0, ""), (1, 1)]}),
    (["X(1)=1", "X Y=2"], {"X": [(1, 1), (None, {"Y": 2})]}),
    (["Arr(2)=5", "Other=1", "Arr(3)=6"], {"Arr": [(2, 5), (3, 6)], "Other": 1}),
    # A vector line or a child between entries of a name does not end its list.
    (
        ["Arr(0)=1", "V 1.0,2.0", "Arr(1)=2", "Begin C", "End C", "Arr(2)=3", "Arr(3)=4"],
        {"Arr": [(0, 1), (1, 2), (2, 3), (3, 4)]},
    ),
    (
        ["A(0)=1", "B=2", "B=3", "A(1)=4", "A=5", "B(2)=6", "A(2)=7"],
        {"A": [(0, 1), (1, 4), (None, 5), (2, 7)], "B": 2},
    ),
    # Inside structs and inline structs the last member wins and indexes go.
    (["S=(X=1,X=2)"], {"S": {"X": 2}}),
    (["S=(A(1)=5)"], {"S": {"A": 5}}),
    (["S=(A(1)=5,A(2)=6)"], {"S": {"A": 6}}),
    (["Pan U=0 V=0"], {"Pan": {"U": 0, "V": 0}}),
    (["Pan U=0 U=1"], {"Pan": {"U": 1}}),
    (["Pan U(3)=2"], {"Pan": {"U": 2}}),
    # Names are case-sensitive.
    (["X=1", "x=2"], {"X": 1, "x": 2}),
    # An assignment without a value holds the empty text.
    (["Tag=", "X=1"], {"Tag": "", "X": 1}),
    (["Tag=", "Tag=5"], {"Tag": ""}),
]


@pytest.mark.parametrize("statements, properties", PROPERTIES)
def test_statements_combine_into_properties(statements, properties):
    assert properties_of(*statements) == plain(properties)


# One value on its own: the text after "=" and its Python form.
VALUES = [
    # Bool: "true" or "false" in any ASCII letter case, and nothing else.
    ("true", True),
    ("false", False),
    ("TRUE", True),
    ("FALSE", False),
    ("TrUe", True),
    ("fAlSe", False),
    ("Yes", "Yes"),
    ("None", "None"),
    ("tru", "tru"),
    ("trueish", "trueish"),
    ("True_", "True_"),
    ('"true"', "true"),
    ("1", 1),
    ("0", 0),
    # Quoted text is kept exactly; it and a bare word are both str.
    ("Foo", "Foo"),
    ('"Foo"', "Foo"),
    ('"5"', "5"),
    ('""', ""),
    ('"  padded  "', "  padded  "),
    ('"a\\b"', "a\\b"),
    ('"a\r\nb"', "a\r\nb"),
    ('"\u00c4\u00df"', "\u00c4\u00df"),
    # Arrays and structs, nested.
    ("(1,2,3)", [1, 2, 3]),
    ("(1,(2,3),4)", [1, [2, 3], 4]),
    ('("a",1.5,-2)', ["a", 1.5, -2]),
    ("((X=1),(Y=2))", [{"X": 1}, {"Y": 2}]),
    ("(X=1,Y=2.5)", {"X": 1, "Y": 2.5}),
    ("(A=1,B=(C=2))", {"A": 1, "B": {"C": 2}}),
    ('(A=(1,2),B="q")', {"A": [1, 2], "B": "q"}),
    ("(Foo,Bar)", "(Foo,Bar)"),
    # References.
    ("Class'/Root/X.X'", Ref("Class", "/Root/X.X")),
    ("(Class'/Root/X.X')", [Ref("Class", "/Root/X.X")]),
    ("(R=Texture'Pkg.Group.Name',N=1)", {"R": Ref("Texture", "Pkg.Group.Name"), "N": 1}),
    # Integers: sign and leading zeros, and the limits of 32 bits.
    ("-5", -5),
    ("007", 7),
    ("+5", 5),
    ("-0", 0),
    ("2147483647", 2147483647),
    ("+2147483647", 2147483647),
    ("-2147483648", -2147483648),
    ("-0002147483648", -2147483648),
    ("0000000000000000000000000000001", 1),
    # Out-of-range digits in a bare word are not an integer.
    ("99999999999abc", "99999999999abc"),
    (".5", ".5"),
    ("1e5", "1e5"),
    # A few floats; the rounding itself is tested elsewhere.
    ("1.5", 1.5),
    ("1.5e3", 1500.0),
    ("0.1", 0.10000000149011612),
    ("-0.0", -0.0),
    # The exponent is part of the float, not a 32-bit integer of its own.
    ("1.0e99999999999", math.inf),
]


@pytest.mark.parametrize("text, value", VALUES)
def test_value(text, value):
    assert properties_of("X=" + text) == plain({"X": value})


@pytest.mark.parametrize(
    "text, properties",
    [
        ("Begin A\r\n  B=True\r\nEnd A\r\n", {"B": "True\r"}),
        ("Begin A\r\n  B=false\r\nEnd A\r\n", {"B": "false\r"}),
        ("Begin A\n  Flags A=true B=FALSE\nEnd A", {"Flags": {"A": True, "B": False}}),
        ("Begin A\r\n  Flags A=true B=FALSE\r\nEnd A", {"Flags": {"A": True, "B": "FALSE\r"}}),
    ],
)
def test_bool_needs_the_exact_word(text, properties):
    [obj] = brelk.read_t3d(text)
    assert plain(obj.properties) == plain(properties)


def test_empty_object():
    [obj] = brelk.read_t3d("Begin A\nEnd B")
    assert (obj.type_, obj.properties, obj.vector_properties, obj.children) == ("A", {}, [], [])


def test_top_level_objects_in_text_order():
    objects = brelk.read_t3d("Begin A\nEnd A\nBegin B\nEnd B\nBegin C\nEnd C")
    assert type(objects) is list
    assert [obj.type_ for obj in objects] == ["A", "B", "C"]


def test_children_in_text_order():
    obj = object_of(
        "Begin B", "  X=1", "End B",
        "Y=2",
        "Begin C", "  Begin D", "  End D", "End C",
        "Begin B", "End B",
    )
    assert [child.type_ for child in obj.children] == ["B", "C", "B"]
    assert [child.properties for child in obj.children] == [{"X": 1}, {}, {}]
    assert [grandchild.type_ for grandchild in obj.children[1].children] == ["D"]
    assert obj.properties == {"Y": 2}


def test_vector_properties_keep_every_line_in_order():
    obj = object_of(
        "Vertex 1.0,2.0,3.0",
        "Vertex 4.0,5.0,6.0",
        "Normal 0.0,0.0,1.0",
        "Vertex 7.5,8.0,9.0",
        # A number with an exponent holds a node of its own, which is read with it.
        "Vertex 1.5e3,2.5e-1,4.0",
        # One after plain numbers, which are read before it is met.
        "Vertex 7.5,8.0,2.5e1,9.0",
    )
    vectors = obj.vector_properties
    assert plain(vectors) == plain([
        ("Vertex", [1.0, 2.0, 3.0]),
        ("Vertex", [4.0, 5.0, 6.0]),
        ("Normal", [0.0, 0.0, 1.0]),
        ("Vertex", [7.5, 8.0, 9.0]),
        ("Vertex", [1500.0, 0.25, 4.0]),
        ("Vertex", [7.5, 8.0, 25.0, 9.0]),
    ])
    # The numbers on either side of it are the floats shared by their text.
    assert all(vectors[5][1][at] is vectors[3][1][at] for at in (0, 1))
    assert vectors[5][1][3] is vectors[3][1][2]
    assert obj.properties == {}


def test_reference_fields():
    reference = object_of("R=Class'/Root/X.X'")["R"]
    assert type(reference) is brelk.T3dReference
    assert (reference.type_, reference.path) == ("Class", "/Root/X.X")


def test_subscript_matches_properties():
    obj = object_of("Arr(1)=5", "Arr=x", "S=(A=1,B=(2,3))", "Pan U=0", "Tag=", "R=T'P'")
    for name, value in obj.properties.items():
        assert plain(obj[name]) == plain(value)


# The str objects of names are shared through a table that tells names apart
# by their length and a few words of their bytes: names one byte apart, at
# every position and length around those words, must stay apart.
@pytest.mark.parametrize("length", range(1, 26))
def test_names_one_byte_apart_stay_apart(length):
    names = ["a" * length] + ["a" * at + "b" + "a" * (length - at - 1) for at in range(length)]
    statements = [f"{name}={number}" for number, name in enumerate(names)]
    vectors = [f"{name} {number}.0,0.0" for number, name in enumerate(names)]
    obj = object_of(*statements, *vectors, f"S=({','.join(statements)})")
    expected = {name: number for number, name in enumerate(names)}
    assert obj.properties == {**expected, "S": expected}
    assert obj.vector_properties == [(name, [float(number), 0.0]) for number, name in enumerate(names)]


# More names, vector lines or children than most objects have: every name
# again after all of them keeps its first value, an indexed name collects
# every entry, and each kind keeps its text order, at any count.
@pytest.mark.parametrize("count", [31, 32, 33, 65, 1000])
def test_many_statements_of_a_kind(count):
    numbers = range(count)
    obj = object_of(
        *[f"N{i}={i}" for i in numbers],
        *[f"N{i}=again" for i in numbers],
        *[f"Arr({i})={i}" for i in numbers],
        *[f"V{i} {i}.0,1.0" for i in numbers],
        *[line for i in numbers for line in (f"Begin C{i}", f"End C{i}")],
    )
    assert obj.properties == {**{f"N{i}": i for i in numbers}, "Arr": [(i, i) for i in numbers]}
    assert obj.vector_properties == [(f"V{i}", [float(i), 1.0]) for i in numbers]
    assert [child.type_ for child in obj.children] == [f"C{i}" for i in numbers]


def test_same_text_gives_equal_contents():
    text = "Begin A\n  A=1\n  B=2\n  C=3\n  D=(E=4,F=5,G=6)\n  H=\"h\"\nEnd A"
    first, second = brelk.read_t3d(text)[0], brelk.read_t3d(text)[0]
    assert plain(first.properties) == plain(second.properties)


def test_index_limits():
    assert properties_of("A(2147483647)=1", "A(-2147483648)=2") == plain(
        {"A": [(2147483647, 1), (-2147483648, 2)]}
    )


@pytest.mark.parametrize("number", [-4097, -4096, -6, -1, 0, 256, 257, 4095, 4096, 65536])
def test_integers_read_again_keep_their_value(number):
    # Small ints are kept from one read to the next: a later read, as value
    # or as index, must meet the same number.
    statements = (f"A={number}", f"B({number})={number}", f"C=({number},{number + 1})")
    expected = plain({"A": number, "B": [(number, number)], "C": [number, number + 1]})
    assert properties_of(*statements) == expected
    assert properties_of(*statements) == expected


def internal_failure(text):
    with pytest.raises(BaseException) as caught:
        brelk.read_t3d(text)
    assert type(caught.value).__name__ == "InternalFailure"
    return caught.value


# An integer that does not fit 32 bits: (text, integer text, how, line, column).
OUT_OF_RANGE = [
    ("Begin A\n  X=2147483648\nEnd A", "2147483648", "too large", 2, 5),
    ("Begin A\n  X=+2147483648\nEnd A", "+2147483648", "too large", 2, 5),
    ("Begin A\n  X=-2147483649\nEnd A", "-2147483649", "too small", 2, 5),
    ("Begin A\n  A(99999999999)=1\nEnd A", "99999999999", "too large", 2, 5),
    ("Begin A\n  A(-2147483649)=1\nEnd A", "-2147483649", "too small", 2, 5),
    ("Begin A\n  L=(1,2147483648)\nEnd A", "2147483648", "too large", 2, 8),
    ("Begin A\n  S=(A=-2147483649)\nEnd A", "-2147483649", "too small", 2, 8),
    ("Begin A\n  P A=4294967296\nEnd A", "4294967296", "too large", 2, 7),
    ("Begin A\n  X=" + "9" * 40 + "\nEnd A", "9" * 40, "too large", 2, 5),
    ("Begin A\n  X=1\n  Y=-99999999999999999999\nEnd A", "-99999999999999999999", "too small", 3, 5),
    ("Begin A X=2147483648\nEnd A", "2147483648", "too large", 1, 11),
]


@pytest.mark.parametrize("text, number, how, line, column", OUT_OF_RANGE)
def test_integer_out_of_range(capfd, text, number, how, line, column):
    capfd.readouterr()
    failure = internal_failure(text)
    [message] = failure.args
    assert number in message
    assert how in message
    assert re.search(rf"\bline {line}\b", message)
    assert re.search(rf"\bcolumn {column}\b", message)
    [diagnostic] = capfd.readouterr().err.splitlines()
    assert diagnostic.startswith("brelk: internal failure: ")
    assert message in diagnostic
    # The place is named as it lies in the repository, wherever it was built.
    [place] = re.findall(r"\[at (\S+):\d+ in ", diagnostic)
    assert place == "src/core/tree/tree_reading.cpp"
    assert (REPOSITORY / place).is_file()


# Digits too large for 32 bits that end up in no integer: an exponent, and
# ints matched inside an array or struct that then failed, leaving a bare word.
NOT_INTEGERS = [
    ("X=1.0e99999999999", {"X": float("inf")}),
    ("X=(2147483648,", {"X": "(2147483648,"}),
    ("X=(1,(2147483648)", {"X": "(1,(2147483648)"}),
    ("X=(A=2147483648", {"X": "(A=2147483648"}),
]


@pytest.mark.parametrize("statement, properties", NOT_INTEGERS)
def test_large_digits_outside_integers_read(statement, properties):
    assert properties_of(statement) == plain(properties)


def test_internal_failure_class():
    failure = internal_failure("Begin A\n  X=2147483648\nEnd A")
    cls = type(failure)
    assert cls.__module__ == "brelk"
    assert cls.__mro__ == (cls, BaseException, object)
    assert not hasattr(brelk, "InternalFailure")
    assert type(internal_failure("Begin A\n  X=-2147483649\nEnd A")) is cls


def test_internal_failure_passes_except_exception():
    with pytest.raises(BaseException) as caught:  # noqa: PT012 (the try statement is what is tested)
        try:
            brelk.read_t3d("Begin A\n  X=2147483648\nEnd A")
        except Exception:
            pytest.fail("the internal failure was caught as an Exception")
    assert type(caught.value).__name__ == "InternalFailure"


def test_reader_works_after_internal_failure():
    internal_failure("Begin A\n  X=2147483648\nEnd A")
    assert object_of("X=2147483647")["X"] == 2147483647
