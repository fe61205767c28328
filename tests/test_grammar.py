"""Which texts the reader accepts, seen through the objects it returns."""

import pytest

import brelk
from conftest import Ref, plain


def snapshot(obj):
    return (
        obj.type_,
        plain(obj.properties),
        plain(obj.vector_properties),
        [snapshot(child) for child in obj.children],
    )


def expected(type_, properties=None, vectors=None, children=None):
    return (
        type_,
        plain(properties or {}),
        plain(vectors or []),
        list(children or []),
    )


def read(text):
    return [snapshot(obj) for obj in brelk.read_t3d(text)]


def in_object(statement):
    return "Begin A\n  " + statement + "\nEnd A"


def rejects(text):
    with pytest.raises(SyntaxError):
        brelk.read_t3d(text)


# Whole texts: top-level layout, the Begin/End frame and line ends.
ACCEPTED_TEXTS = [
    ("Begin A\nEnd A", [expected("A")]),
    ("Begin A\nEnd A\n", [expected("A")]),
    ("\n\n  Begin A\nEnd A  \n\n", [expected("A")]),
    ("Begin A End A", [expected("A")]),
    ("Begin A\n\n\n   \nEnd A", [expected("A")]),
    ("Begin A\nEnd B", [expected("A")]),
    ("Begin A\nEnd A\nBegin B\nEnd B", [expected("A"), expected("B")]),
    ("Begin A\nEnd A\tBegin B\nEnd B", [expected("A"), expected("B")]),
    ("Begin 3DScale\nEnd 3DScale", [expected("3DScale")]),
    ("Begin End\nEnd Begin", [expected("End")]),
    ("Begin A X=1 B=2 End B", [expected("A", {"X": 1, "B": 2})]),
    ("Begin Actor Name=Foo\n  Tag=7\nEnd Actor", [expected("Actor", {"Name": "Foo", "Tag": 7})]),
    ("Begin A\n  Begin=5\nEnd A", [expected("A", {"Begin": 5})]),
    ("Begin A\n  Begin B\n  End B\nEnd A", [expected("A", children=[expected("B")])]),
    (
        "Begin A\n  X=1\n  Begin B\n    Y=2\n    Begin C\n    End C\n  End B\n  Z=3\n  Begin D\n  End D\nEnd A",
        [
            expected(
                "A",
                {"X": 1, "Z": 3},
                children=[expected("B", {"Y": 2}, children=[expected("C")]), expected("D")],
            )
        ],
    ),
    # An empty value is a line end right after "="; the next statement still
    # needs a blank of its own before it.
    ("Begin A Name=Foo\n   Tag=\n   X=1\nEnd A", [expected("A", {"Name": "Foo", "Tag": "", "X": 1})]),
    ("Begin A\n  Tag=\n  End A", [expected("A", {"Tag": ""})]),
    ("Begin A\r\n  Tag=\r\n  X=1\r\nEnd A", [expected("A", {"Tag": "", "X": 1})]),
    ("Begin A\r  Tag=\r  X=1\rEnd A", [expected("A", {"Tag": "", "X": 1})]),
    # A blank after "=" makes the value the next word, even on the next line.
    ("Begin A\n  Foo= \n  Bar=1\nEnd A", [expected("A", {"Foo": "Bar=1"})]),
    # Line ends: CR LF, a lone CR, and a bare word that runs into the CR.
    ("Begin A\r\nEnd A\r\n", [expected("A")]),
    ("Begin A\rEnd A\r", [expected("A")]),
    ("Begin A\r\n  Name=Foo\r\nEnd A\r\n", [expected("A", {"Name": "Foo\r"})]),
    ("Begin A\n  X=1\r\nEnd A", [expected("A", {"X": 1})]),
    # U+00A0 and U+0085 are blanks everywhere a blank is allowed.
    ("Begin\u00a0A\u00a0End\u00a0A", [expected("A")]),
    ("Begin A\x85  X=Foo\x85End A", [expected("A", {"X": "Foo"})]),
]


@pytest.mark.parametrize("text, objects", ACCEPTED_TEXTS)
def test_accepted_text(text, objects):
    assert read(text) == objects


REJECTED_TEXTS = [
    "",
    " ",
    "\n\r\n\t \x0b\x0c",
    "\u3000",
    "Hello",
    "Begin A",
    "Begin A\n",
    "Begin A\n  X=1\n",
    "Begin A\nEnd A garbage",
    "Begin A\nEnd A\nEnd A",
    "Begin A\nEnd A;",
    "Begin A\nEnd A\x00",
    "Begin A\nEnd ABegin B\nEnd B",
    "begin A\nEnd A",
    "BEGIN A\nEND A",
    "BeginA\nEnd A",
    "Begin A\nEnd",
    "Begin A\nEndA",
    "Begin A\nend A",
    "Begin A\n  X=1\nend A",
    "Begin A.B\nEnd A",
    "Begin \u00c4\nEnd \u00c4",
    # An empty value consumes the line end, so "End" at column 1 has no blank.
    "Begin A\n  Tag=\nEnd A",
    "Begin A\r\n  Tag=\r\nEnd A",
    # A lone vector component takes every blank after it, leaving none to
    # separate it from what follows.
    "Begin A\n  Scale 2.5\nEnd A",
    "Begin A\n  Scale 2.5\n  End A",
    "Begin A\n  Scale 2.5 \n  X=1\nEnd A",
    # A blank after "=" takes "End" as the value and leaves "A" dangling.
    "Begin A\n  X= \nEnd A",
    # The byte-order mark is not a blank.
    "\ufeffBegin A\nEnd A",
    "Begin A\nEnd A\ufeff",
]


@pytest.mark.parametrize("text", REJECTED_TEXTS)
def test_rejected_text(text):
    rejects(text)


# The 25 code points of White_Space; str.isspace() would add U+001C..U+001F.
WHITE_SPACE = [
    "\t", "\n", "\x0b", "\x0c", "\r", " ", "\x85", "\xa0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f",
    "\u205f", "\u3000",
]
NOT_WHITE_SPACE = ["\x1c", "\x1d", "\x1e", "\x1f", "\ufeff", "\u200b", "\u180e", "\u2060", "\x00"]


@pytest.mark.parametrize("blank", WHITE_SPACE, ids=lambda c: f"U+{ord(c):04X}")
def test_white_space_separates_everything(blank):
    text = blank.join(["", "Begin", "A", "X=1", "Y=2", "End", "A", ""])
    assert read(text) == [expected("A", {"X": 1, "Y": 2})]


@pytest.mark.parametrize("character", NOT_WHITE_SPACE, ids=lambda c: f"U+{ord(c):04X}")
def test_other_characters_do_not_separate(character):
    rejects(character.join(["Begin", "A", "End", "A"]))


# Statements on an indented line of an object: (statement, properties, vectors).
ACCEPTED_STATEMENTS = [
    # Property assignments and indexes.
    ("X=1", {"X": 1}, []),
    ("X = 1", {"X": 1}, []),
    ("X=\t1", {"X": 1}, []),
    ("Arr(2)=5", {"Arr": [(2, 5)]}, []),
    ("Arr(-1)=2", {"Arr": [(-1, 2)]}, []),
    ("Arr(+1)=2", {"Arr": [(1, 2)]}, []),
    ("X(1) =1", {"X": [(1, 1)]}, []),
    ("X==1", {"X": "=1"}, []),
    ('Foo="q" Bar=1', {"Foo": "q", "Bar": 1}, []),
    # Numbers: a float needs a digit on both sides of "."; an int may not run
    # into a letter, in which case the whole word is a bare name.
    ("X=15", {"X": 15}, []),
    ("X=+5", {"X": 5}, []),
    ("X=-0", {"X": 0}, []),
    ("X=007", {"X": 7}, []),
    ("X=1.5", {"X": 1.5}, []),
    ("F=-2.5e-1", {"F": -0.25}, []),
    ("F=+1.5e3", {"F": 1500.0}, []),
    ("X=1_0", {"X": "1_0"}, []),
    ("N=12abc", {"N": "12abc"}, []),
    ("X=.5", {"X": ".5"}, []),
    ("X=1e5", {"X": "1e5"}, []),
    ("X=True", {"X": True}, []),
    # Bare words run over commas, parentheses and "=".
    ("X=/Root/Class", {"X": "/Root/Class"}, []),
    ("X=Foo,Bar", {"X": "Foo,Bar"}, []),
    ("X=Foo(1)", {"X": "Foo(1)"}, []),
    ("X=a=b", {"X": "a=b"}, []),
    ("L=(Foo,Bar)", {"L": "(Foo,Bar)"}, []),
    ("L=()", {"L": "()"}, []),
    ("L=(1,)", {"L": "(1,)"}, []),
    ("S=(X=,Y=2)", {"S": "(X=,Y=2)"}, []),
    ("S=(X=Foo)", {"S": "(X=Foo)"}, []),
    ("S=(A=true)", {"S": "(A=true)"}, []),
    # A bare word stops a struct unless, past its blanks, "," or ")" follows.
    ("S=(X=1,Y=Foo)", {"S": "(X=1,Y=Foo)"}, []),
    ("S=(A=(B=1),C=Foo)", {"S": "(A=(B=1),C=Foo)"}, []),
    ("S(0)=(X=Foo)", {"S": [(0, "(X=Foo)")]}, []),
    ("S=(X=)", {"S": "(X=)"}, []),
    ("S=(X=Foo) Bar=1", {"S": "(X=Foo)", "Bar": 1}, []),
    ("S=(X=Foo\u00a0)", {"S": {"X": "Foo"}}, []),
    ("S=(X=Foo )", {"S": {"X": "Foo"}}, []),
    ("S=(X=Foo\n)", {"S": {"X": "Foo"}}, []),
    ("S=(X=Foo ,Y=1)", {"S": {"X": "Foo", "Y": 1}}, []),
    # Arrays.
    ("L=(1,2,3)", {"L": [1, 2, 3]}, []),
    ("L=(1,(2,3),4)", {"L": [1, [2, 3], 4]}, []),
    ('L=("a",1.5,-2)', {"L": ["a", 1.5, -2]}, []),
    ("X=((X=1),(Y=2))", {"X": [{"X": 1}, {"Y": 2}]}, []),
    # Structs: blanks after commas, before a comma only after the first
    # member, and before ")" only with a single member.
    ("S=(X=1,Y=2)", {"S": {"X": 1, "Y": 2}}, []),
    ("S=(X=1, Y=2)", {"S": {"X": 1, "Y": 2}}, []),
    ("S=(X=1 ,Y=2)", {"S": {"X": 1, "Y": 2}}, []),
    ("S=(X=1,\tY=2)", {"S": {"X": 1, "Y": 2}}, []),
    ("S=(X=1 )", {"S": {"X": 1}}, []),
    ("S=(A(1)=5)", {"S": {"A": 5}}, []),
    ("S=(A=\n,B=1)", {"S": {"A": "", "B": 1}}, []),
    ("X=(A=1,B=(C=2))", {"X": {"A": 1, "B": {"C": 2}}}, []),
    ('S=(X="a b",Y=(1,2))', {"S": {"X": "a b", "Y": [1, 2]}}, []),
    # References.
    ("R=Class'/Root/X.X'", {"R": Ref("Class", "/Root/X.X")}, []),
    ("R=(Class'/Root/X.X')", {"R": [Ref("Class", "/Root/X.X")]}, []),
    ("R=(1,Class'/Root/X.X')", {"R": [1, Ref("Class", "/Root/X.X")]}, []),
    ("S=(R=Class'/A.B',N=1)", {"S": {"R": Ref("Class", "/A.B"), "N": 1}}, []),
    ("R=Tex'(a,b)=c'", {"R": Ref("Tex", "(a,b)=c")}, []),
    # Quoted strings: no escapes, any character, may span lines.
    ('X=""', {"X": ""}, []),
    ('X="a\nb"', {"X": "a\nb"}, []),
    ('X="\u00c4\u3000\u65e5"', {"X": "\u00c4\u3000\u65e5"}, []),
    ('X="a\\"', {"X": "a\\"}, []),
    ("X=\"it's (a, b)\"", {"X": "it's (a, b)"}, []),
    # Vector lines.
    (
        "Vertex   -00128.000000,-00128.000000,+00128.000000",
        {},
        [("Vertex", [-128.0, -128.0, 128.0])],
    ),
    ("Vertex 1.0 ,2.0, 3.0", {}, [("Vertex", [1.0, 2.0, 3.0])]),
    ("Origin 1.0e2,2.5", {}, [("Origin", [100.0, 2.5])]),
    # Inline structs.
    ("Pan U=0 V=0", {"Pan": {"U": 0, "V": 0}}, []),
    ("Pan U=(1,2) V=\"x y\"", {"Pan": {"U": [1, 2], "V": "x y"}}, []),
    ("Pan U= V=1", {"Pan": {"U": "V=1"}}, []),
    # A line starting with "End" ends the object only where no statement
    # can be read from it.
    ("End=1", {"End": 1}, []),
    ("End(0)=1", {"End": [(0, 1)]}, []),
    ("End 1.0,2.0", {}, [("End", [1.0, 2.0])]),
    ("End Foo=1", {"End": {"Foo": 1}}, []),
    ("End\tFoo(2)=1", {"End": {"Foo": 1}}, []),
    ("End Foo\n  =1", {"End": {"Foo": 1}}, []),
    ("End Foo\u3000=1", {"End": {"Foo": 1}}, []),
    ("End Foo \u00a0\n =1", {"End": {"Foo": 1}}, []),
    ("EndFoo Bar=1", {"EndFoo": {"Bar": 1}}, []),
]


@pytest.mark.parametrize("statement, properties, vectors", ACCEPTED_STATEMENTS)
def test_accepted_statement(statement, properties, vectors):
    assert read(in_object(statement)) == [expected("A", properties, vectors)]


REJECTED_STATEMENTS = [
    "X",
    "=1",
    "X (1)=1",
    "Foo()=2",
    "X(1.5)=1",
    "X(a)=1",
    "X=1=2",
    "X=Foo Bar",
    # An int or float that matched a prefix settles the value.
    "X=1.0E5",
    "V=1.5.3",
    "X=10-20",
    "X=5.",
    "X=1.5x",
    "F=1.5e3x",
    # Arrays allow no blank and no empty element.
    "L=(1, 2)",
    "L=(1,2)X",
    "L=( 1,2)",
    "S=(X=1, Y=2 ,Z=3)",
    "S=(X=1,Y=2 )",
    "S=( X=1)",
    # A bare word in an array swallows the closing parenthesis.
    "R=(Class'/Root/X.X',None)",
    "X=Foo'My Path'",
    "S=(X='a')",
    'S=(X=a"b")',
    "X=/Root/Class'Foo'",
    "X=\u00c4",
    'X="a\\"b"',
    'X="open',
    "Vertex 1.0,2.0 ,3.0",
    "Vertex 1,2,3",
    "Vertex 1.0,2.0,",
]


@pytest.mark.parametrize("statement", REJECTED_STATEMENTS)
def test_rejected_statement(statement):
    rejects(in_object(statement))


# After another statement, a statement and the End that may follow it are
# read on a path of their own.
def after_another(statement):
    return "Begin A\n  Q=0\n  " + statement + "\nEnd A"


@pytest.mark.parametrize("statement, properties, vectors", ACCEPTED_STATEMENTS)
def test_accepted_statement_after_another(statement, properties, vectors):
    assert read(after_another(statement)) == [expected("A", {"Q": 0, **properties}, vectors)]


@pytest.mark.parametrize("statement", REJECTED_STATEMENTS)
def test_rejected_statement_after_another(statement):
    rejects(after_another(statement))


# WS (space, tab, line feed) joins inline structs and ends bare words; the
# other blanks separate statements but do neither.
WHITE_SPACE_KINDS = [
    ("Pan\tU=0\tV=0", {"Pan": {"U": 0, "V": 0}}, []),
    ("Pan U=0\n  V=1", {"Pan": {"U": 0, "V": 1}}, []),
    ("Vertex\u00a01.0,2.0,3.0", {}, [("Vertex", [1.0, 2.0, 3.0])]),
    ("X=Foo\x0bY=1", {"X": "Foo\x0bY=1"}, []),
    ("X=Foo\x0cY=1", {"X": "Foo\x0cY=1"}, []),
    ("X=Foo\u00a0Y=1", {"X": "Foo", "Y": 1}, []),
    ("X=Foo\u2028Y=1", {"X": "Foo", "Y": 1}, []),
    ("X=1\x0bY=2", {"X": 1, "Y": 2}, []),
]


@pytest.mark.parametrize("statement, properties, vectors", WHITE_SPACE_KINDS)
def test_ws_and_unicode_white_space(statement, properties, vectors):
    assert read(in_object(statement)) == [expected("A", properties, vectors)]


@pytest.mark.parametrize("statement", ["Pan\u00a0U=0", "Pan\rU=0", "Pan\x0bU=0"])
def test_inline_struct_needs_ws(statement):
    rejects(in_object(statement))


# An inline struct takes in the assignments of following lines across a line
# feed, but a carriage return ends it.
INLINE_STRUCT_LINES = [
    (
        "Begin A\n  Pan U=0 V=0\n  Foo=1\nEnd A",
        {"Pan": {"U": 0, "V": 0, "Foo": 1}},
    ),
    (
        "Begin A\r\n  Pan U=0 V=0\r\n  Foo=1\r\nEnd A",
        {"Pan": {"U": 0, "V": 0}, "Foo": 1},
    ),
    (
        "Begin A\r  Pan U=0 V=0\r  Foo=1\rEnd A",
        {"Pan": {"U": 0, "V": 0}, "Foo": 1},
    ),
    # A bare word takes the CR, and the LF after it is WS again.
    (
        "Begin A\r\n  Pan U=Foo V=Bar\r\n  Foo=1\r\nEnd A",
        {"Pan": {"U": "Foo", "V": "Bar\r", "Foo": 1}},
    ),
]


@pytest.mark.parametrize("text, properties", INLINE_STRUCT_LINES)
def test_inline_struct_across_lines(text, properties):
    assert read(text) == [expected("A", properties)]


def test_inline_struct_stops_at_nested_object():
    text = "Begin A\n  Pan U=0\n  Begin B\n  End B\nEnd A"
    assert read(text) == [expected("A", {"Pan": {"U": 0}}, children=[expected("B")])]


# Brush vector lines as UnrealEd writes them (three 13-byte floats and two
# commas after the blanks) are read in one straight run; anything around
# that shape, by the rules. (statement, floats), None where it is rejected.
BRUSH_VECTOR_LINES = [
    ("Vertex   -00128.000000,+00256.000000,+00001.500000", [-128.0, 256.0, 1.5]),
    ("Vertex   -00128.000000,+00256.000000", [-128.0, 256.0]),
    ("Vertex   -00128.000000,+00256.000000,+00001.500000,+00002.000000", [-128.0, 256.0, 1.5, 2.0]),
    ("Vertex   -00128.000000,+00256.000000,+00001.500000e2", [-128.0, 256.0, 150.0]),
    ("Vertex   -00128.000000e1,+00256.000000,+00001.500000", [-1280.0, 256.0, 1.5]),
    ("Vertex   -00128.000000,+00256.2500001,+00001.500000", [-128.0, 256.25, 1.5]),
    ("Vertex   -00128.000000,+00256.000000,+00001.0000000", [-128.0, 256.0, 1.0]),
    ("Vertex   -000128.000000,+00256.000000,+00001.500000", [-128.0, 256.0, 1.5]),
    ("Vertex   00128.000000,+00256.000000,+00001.500000", [128.0, 256.0, 1.5]),
    ("Vertex   -00128.000000 ,+00256.000000,+00001.500000", [-128.0, 256.0, 1.5]),
    ("Vertex   -00128.000000,\t+00256.000000, +00001.500000", [-128.0, 256.0, 1.5]),
    ("Vertex   -00128.000000,+00256.000000 ,+00001.500000", None),
    ("Vertex   -00128.000000,+00256.000000,+00001.500000,", None),
    ("Vertex   -00128.000000,+00256.000000,+00001.500000x", None),
    ("Vertex   -00128.000000,+00256.000000,+00001.", None),
    ("Vertex   -00128.000000,+00256.000000,+0000a.500000", None),
    ("Vertex   -00128.000000.+00256.000000,+00001.500000", None),
    ("Vertex   -00128.000000,+00256.000000,+00001,500000", None),
    ("Vertex   -00128.000000,\n  +00256.000000,+00001.500000", [-128.0, 256.0, 1.5]),
    ("Vertex   -0.0,+0.5", [-0.0, 0.5]),
    ("Vertex   1234567890123456789.25,-0.0", [1.2345679395506094e18, -0.0]),
    ("Vertex   +.5,1.0", None),
]

# Where the line is: alone, after another statement, or before an object.
def before_object(statement):
    return in_object(statement + "\n  Begin B\n  End B")


LAYOUTS = [in_object, after_another, before_object]


def reads_in_layout(layout, statement, properties, vectors):
    """The statement, placed by `layout`, reads as object A with these
    properties and vectors besides what the layout adds; or is rejected
    where properties is None."""
    text = layout(statement)
    if properties is None:
        rejects(text)
        return
    if layout is after_another:
        properties = {"Q": 0, **properties}
    children = [expected("B")] if layout is before_object else []
    assert read(text) == [expected("A", properties, vectors, children)]


@pytest.mark.parametrize("statement, floats", BRUSH_VECTOR_LINES)
@pytest.mark.parametrize("layout", LAYOUTS)
def test_brush_vector_line(layout, statement, floats):
    text = layout(statement)
    if floats is None:
        rejects(text)
        return
    [(_, _, vectors, _)] = read(text)
    assert vectors == plain([("Vertex", floats)])


# A brush polygon's "Pan U=0 V=0", read straight where its members are
# "name=number"; any other member, by the rules. (statement, properties,
# vectors)
INLINE_STRUCT_MEMBERS = [
    ("Pan      U=-112 V=+16", {"Pan": {"U": -112, "V": 16}}, []),
    ("Pan U=0 V=0\n  Vertex 1.0,2.0", {"Pan": {"U": 0, "V": 0}}, [("Vertex", [1.0, 2.0])]),
    ("Pan UV=0 W_2=1", {"Pan": {"UV": 0, "W_2": 1}}, []),
    ("Pan U=0 V =1", {"Pan": {"U": 0, "V": 1}}, []),
    ("Pan U=0 V(1)=2", {"Pan": {"U": 0, "V": 2}}, []),
    ("Pan U=0 W\u00a0=1", {"Pan": {"U": 0, "W": 1}}, []),
    ("Pan U=0\u00a0V=0", {"Pan": {"U": 0}, "V": 0}, []),
    ("Pan U=1.5 V=x", {"Pan": {"U": 1.5, "V": "x"}}, []),
    ("Pan U=1e5 V=2", {"Pan": {"U": "1e5", "V": 2}}, []),
    ("Pan U=1.5e3 V=2", {"Pan": {"U": 1500.0, "V": 2}}, []),
    ("Pan U=-0.0 V=+0.5", {"Pan": {"U": -0.0, "V": 0.5}}, []),
    ("Pan U=0012 V=-0", {"Pan": {"U": 12, "V": 0}}, []),
    ("Pan U=12345678901234567890.5 V=1", {"Pan": {"U": 1.2345679395506094e19, "V": 1}}, []),
    ("Pan U=+.5 V=1", {"Pan": {"U": "+.5", "V": 1}}, []),
    ("Pan U=1e V=2", {"Pan": {"U": "1e", "V": 2}}, []),
    ("Pan U=2x V=1", {"Pan": {"U": "2x", "V": 1}}, []),
    ("Pan U=\n  V=1", {"Pan": {"U": "", "V": 1}}, []),
    ("Pan U=7. V=2", None, None),
    ("Pan U=0 V", None, None),
    ("Vertex _1=2", {"Vertex": {"_1": 2}}, []),
    ("Vertex 1a=2", {"Vertex": {"1a": 2}}, []),
    ("Vertex X", None, None),
]


@pytest.mark.parametrize("statement, properties, vectors", INLINE_STRUCT_MEMBERS)
@pytest.mark.parametrize("layout", LAYOUTS)
def test_inline_struct_members(layout, statement, properties, vectors):
    reads_in_layout(layout, statement, properties, vectors)


# "True" and "False" are read by a compare where nothing that would make
# them longer follows: a path character makes a longer bare word, a "'" a
# reference. (statement, properties; None where the text is rejected)
BOOLEAN_WORDS = [
    ("B=True", {"B": True}),
    ("B=False", {"B": False}),
    ("B=TRUE", {"B": True}),
    ("B=Truer", {"B": "Truer"}),
    ("B=False_1", {"B": "False_1"}),
    ("B=True.5", {"B": "True.5"}),
    ("B=True,False", {"B": "True,False"}),
    ("B=False(1)", {"B": "False(1)"}),
    ("B=True'X.Y'", {"B": Ref("True", "X.Y")}),
    ("B=False'X'", {"B": Ref("False", "X")}),
    ("B=True C=False", {"B": True, "C": False}),
    ("B=True\u00a0C=1", {"B": True, "C": 1}),
    ("B=Tru", {"B": "Tru"}),
    ("B=Fals", {"B": "Fals"}),
    ("B=Void", {"B": "Void"}),
    ("B=True'", None),
    ('B=True"x"', None),
]


@pytest.mark.parametrize("statement, properties", BOOLEAN_WORDS)
@pytest.mark.parametrize("layout", LAYOUTS)
def test_boolean_words(layout, statement, properties):
    reads_in_layout(layout, statement, properties, [])


# Runs of path characters (bare words and reference paths) are measured
# several bytes at a time, looking up only bytes below "(" and beyond ASCII.
# Around every block length a run must end exactly at a blank, a tab, a line
# end, a quote or a non-ASCII character, and go on through the other bytes
# below "(".
@pytest.mark.parametrize("length", range(1, 20))
def test_path_runs_end_exactly(length):
    word = "w" * length
    low_bytes = "!&%#$"
    inner = ["w" * at + low_bytes[at % len(low_bytes)] + "w" * (length - at - 1) for at in range(length)]
    if length > 2:
        inner.append("w" + "\r" + "w" * (length - 2))
    statements = [f"A={word}", f"B={word} ", f"C={word}\t", f"D={word}\u00a0", f"R=T'{word}'"]
    statements += [f"I{at}={text}" for at, text in enumerate(inner)]
    [obj] = brelk.read_t3d("Begin A\n" + "".join(f"  {statement}\n" for statement in statements) + "End A")
    properties = obj.properties
    assert [properties[name] for name in "ABCD"] == [word] * 4
    assert properties["R"].path == word
    assert [properties[f"I{at}"] for at in range(len(inner))] == inner


# Runs of digits are measured several bytes at a time. Around every block
# length a run must end exactly at the first byte that is not a digit: one
# read short or long leaves the struct unclosed, and the value a bare word.
@pytest.mark.parametrize("length", range(1, 19))
def test_digit_runs_end_at_the_first_non_digit(length):
    digits = "0" * (length - 1) + "1"
    text = f"Begin A\n  I=(A={digits})\n  F=(A=0.{digits})\n  J=(A={digits}:)\n  G=(A=0.{digits}/)\nEnd A"
    [obj] = brelk.read_t3d(text)
    properties = obj.properties
    assert properties["I"] == {"A": 1}
    assert isinstance(properties["F"]["A"], float)
    assert properties["J"] == f"(A={digits}:)"
    assert properties["G"] == f"(A=0.{digits}/)"
