"""How the brelk command reads a failure: the message of read_t3d taken
apart, and the object that was open where the text failed."""

import pytest

import brelk
from brelk_cli.messages import Failure, read_failure
from brelk_cli.open_object import innermost_open_object


def message_of(text):
    """The message that read_t3d fails with, whatever the exception class."""
    with pytest.raises(BaseException) as caught:
        brelk.read_t3d(text)
    assert type(caught.value).__name__ in ("SyntaxError", "InternalFailure")
    return str(caught.value)


FAILURES_OF_TEXTS = [
    ("", Failure(1, 1, "expected a Begin block", "syntax", ("object",))),
    (
        "Begin Object\nEnd Object\nxyz",
        Failure(3, 1, "expected end of input or a Begin block", "syntax", ("EOI", "object")),
    ),
    ("Begin A\nEnd\n", Failure(3, 1, "expected a name or a decimal number", "syntax", ("id", "float"))),
    ("Begin Object\n", Failure(2, 1, "expected a statement", "syntax", ("object_statement",))),
    ("Begin A\r\nB(\r\nEnd A", Failure(2, 3, "expected an integer", "syntax", ("int",))),
    # The column counts characters: Ä is two bytes.
    ('Begin A\nN="Ä" !\nEnd A', Failure(2, 7, "expected a statement", "syntax", ("object_statement",))),
    (
        "Begin A X=" + "(" * 2000,
        Failure(1, 1034, "nesting too deep: more than 1024 levels of objects, arrays and structs", "nesting"),
    ),
    ("Begin A\n  X=2147483648\nEnd A", Failure(2, 5, "integer 2147483648 is too large for 32 bits", "integer")),
    ("Begin A\n  A(-2147483649)=1\nEnd A", Failure(2, 5, "integer -2147483649 is too small for 32 bits", "integer")),
    # brelk shows the first 40 characters of a long integer.
    (
        "Begin A X=" + "9" * 50 + "\nEnd A",
        Failure(1, 11, "integer " + "9" * 40 + "... is too large for 32 bits", "integer"),
    ),
]


@pytest.mark.parametrize("text, failure", FAILURES_OF_TEXTS)
def test_failure_of_a_text(capfd, text, failure):
    assert read_failure(message_of(text)) == failure
    capfd.readouterr()  # the internal failure's diagnostic line


def syntax_message(positives, line_text):
    return (
        f"ParseFailure {{ variant: Mismatch {{ positives: [{positives}], negatives: [] }}, location: At(9), "
        f"line_col: At((2, 3)), path: None, line: {line_text}, continued_line: None, parse_attempts: None }}"
    )


MESSAGES = [
    (
        syntax_message("id, int, float", '"x"'),
        Failure(2, 3, "expected a name, an integer or a decimal number", "syntax", ("id", "int", "float")),
    ),
    (
        syntax_message("property_assignment_vector, property_assignment_inline_struct", '""'),
        Failure(
            2, 3, "expected a vector line or an inline struct", "syntax",
            ("property_assignment_vector", "property_assignment_inline_struct"),
        ),
    ),
    # The failing line is taken as it stands, whatever it holds.
    (
        syntax_message("t3d", r'"line_col: At((9, 9)), path: None, \"x\""'),
        Failure(2, 3, "expected a T3D document", "syntax", ("t3d",)),
    ),
    (syntax_message("BEGIN", '""'), None),
    (syntax_message("", '""'), None),
    ("Python API call failed", None),
    ("", None),
]


@pytest.mark.parametrize("message, failure", MESSAGES)
def test_failure_of_a_message(message, failure):
    assert read_failure(message) == failure


# A text with "@" where it failed, and the open object there: its description
# and the line of its Begin, or None when no object is open.
OPEN_OBJECTS = [
    ("Begin Map\nBegin Actor Class=Ladder Name=Ladder3\n  X=@", ("Actor Class=Ladder Name=Ladder3", 2)),
    ("Begin Map\n  Begin Actor Name=A1\n  End Actor\n  @", ("Map", 1)),
    ("Begin A\n  Begin B\n  End B\n  Begin C\n  End C\nEnd A\nBegin D\n @", ("D", 7)),
    ("@Begin A", None),
    ("Begin A\nEnd A\n@", None),
    # Words inside quoted strings do not count, an unclosed string included.
    ('Begin A\n  X="Begin Fake\n"\n  @', ("A", 1)),
    ('Begin A\n  X="End A"\n  @', ("A", 1)),
    ('Begin A\n  X="Begin B\n @', ("A", 1)),
    # Properties, vector lines and inline structs named Begin or End.
    ("Begin A\n  Begin=5\n  End=6\n  @", ("A", 1)),
    ("Begin A\n  Begin 1.0,2.0\n  End X=1\n  @", ("A", 1)),
    # After "=" and a blank the word is a value; after "=" and a line end the
    # value is empty and the next word starts a statement.
    ("Begin A\n  X= Begin B\n  @", ("A", 1)),
    ("Begin A\n  X=\n  Begin B\n  @", ("B", 3)),
    # Class= and Name= as written on the Begin line, in any letter case and
    # order, Class first; nothing else from the line.
    ("Begin Level NAME=PersistentLevel\r\n  @", ("Level NAME=PersistentLevel", 1)),
    ('Begin Object Name="My Thing" Class=Foo\n  @', ('Object Class=Foo Name="My Thing"', 1)),
    ("Begin A\n\tBegin\tB  Archetype=X'Y'\n @", ("B", 2)),
    # Blanks are the Unicode White_Space characters: U+00A0 is one, U+001C is not.
    ("Begin\u00a0A\u00a0Name=N\n@", ("A Name=N", 1)),
    ("Begin\x1cA\n@", None),
]


@pytest.mark.parametrize("text, expected", OPEN_OBJECTS)
def test_innermost_open_object(text, expected):
    found = innermost_open_object(text.replace("@", ""), text.index("@"))
    assert (None if found is None else (found.describe(), found.line)) == expected
