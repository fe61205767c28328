"""The exact SyntaxError message for text that does not follow the grammar."""

import pytest

import brelk
from conftest import mismatch


def failure(text):
    with pytest.raises(SyntaxError) as caught:
        brelk.read_t3d(text)
    return caught.value


# Where the parse gives up, which rules it expected there, and the line shown.
MESSAGES = [
    ("", mismatch(["object"], 0, 1, 1, "")),
    ("Hello", mismatch(["object"], 0, 1, 1, "Hello")),
    ("  \tHello", mismatch(["object"], 3, 1, 4, r"  \tHello")),
    ("Begin A", mismatch(["object"], 0, 1, 1, "Begin A")),
    ("Begin Object\nEnd Object\nxyz", mismatch(["EOI", "object"], 24, 3, 1, "xyz")),
    ("Begin Object\n", mismatch(["object_statement"], 13, 2, 1, "")),
    ("Begin A\nEnd\n", mismatch(["id", "float"], 12, 3, 1, "")),
    ("Begin Object\nA(1)=2\nB(\n", mismatch(["int"], 22, 3, 3, "B(␊")),
    ("Begin A\r\nB(\r\nEnd A", mismatch(["int"], 11, 2, 3, "B(␍␊")),
    ('Begin A\nN="q" !\nEnd A', mismatch(["object_statement"], 14, 2, 7, r'N=\"q\" !')),
    ('Begin A\nN="\u00c4" !\nEnd A', mismatch(["object_statement"], 15, 2, 7, r'N=\"Ä\" !')),
    ("\ufeffBegin A\nEnd A", mismatch(["object"], 0, 1, 1, r"\u{feff}Begin A")),
]


@pytest.mark.parametrize("text, message", MESSAGES)
def test_failure_message(text, message):
    assert failure(text).args == (message,)


# The offset is where the furthest failed rule began, not where matching
# stopped; every rule that failed there is listed, by rule number.
FURTHEST_RULE = [
    # The statement "X=(1," matched as a bare word; "2)" starts a statement.
    ("Begin A\n  X=(1, 2)\nEnd A", mismatch(["object_statement"], 16, 2, 9, "  X=(1, 2)")),
    # The lone vector component took the line end, leaving no blank before
    # "End"; the last rules to fail were tried at the start of the statement.
    ("Begin A\n  Scale 2.5\nEnd A", mismatch(["property_assignment", "object"], 10, 2, 3, "  Scale 2.5")),
    # An unterminated string fails the whole value at its opening quote.
    ('Begin A\n  X="abc\nEnd A', mismatch(["value"], 12, 2, 5, r'  X=\"abc')),
    ("Begin A\n  V 1.0,2.0 ,3.0\nEnd A", mismatch(["object_statement"], 20, 2, 13, "  V 1.0,2.0 ,3.0")),
    # The float "1.0" matched; the last rules to fail were the ones tried
    # before it at the start of the value.
    ("Begin A\n  X=1.0E5\nEnd A", mismatch(["array", "struct_"], 12, 2, 5, "  X=1.0E5")),
    ("Begin A\n  X=(1,2)X\nEnd A", mismatch(["float", "array", "struct_"], 15, 2, 8, "  X=(1,2)X")),
    (
        "Begin A\n  X=Foo'My Path'\nEnd A",
        mismatch(["int", "float", "reference", "array", "struct_"], 12, 2, 5, "  X=Foo'My Path'"),
    ),
]


@pytest.mark.parametrize("text, message", FURTHEST_RULE)
def test_reported_at_furthest_failed_rule(text, message):
    assert failure(text).args == (message,)


# Line breaks in the shown line: drawn as ␍/␊ when the character at the
# offset is one, removed otherwise. A lone CR is not a line break for the
# line and column count.
LINE_BREAKS = [
    ("Begin A\r  B(\nEnd A", mismatch(["int"], 12, 1, 13, "Begin A␍  B(␊")),
    ("Begin A\n  B(\rX\nEnd A", mismatch(["int"], 12, 2, 5, "  B(␍X␊")),
    ('Begin A\r\nN="q" !\r\nEnd A', mismatch(["object_statement"], 15, 2, 7, r'N=\"q\" !')),
    # At the end of the text there is no character at the offset.
    ("Begin A\r\n  X=1\r", mismatch(["object_statement"], 15, 2, 7, "  X=1")),
]


@pytest.mark.parametrize("text, message", LINE_BREAKS)
def test_line_breaks_in_failing_line(text, message):
    assert failure(text).args == (message,)


# The characters of a quoted value on a failing line, as the message writes
# them. The failure is always at the "!" after the value.
ESCAPES = [
    ("\t", mismatch(["object_statement"], 14, 2, 7, r'N=\"\t\" !')),
    ("\\", mismatch(["object_statement"], 14, 2, 7, r'N=\"\\\" !')),
    ("\x00", mismatch(["object_statement"], 14, 2, 7, r'N=\"\0\" !')),
    ("'", mismatch(["object_statement"], 14, 2, 7, r'''N=\"'\" !''')),
    ("\x01", mismatch(["object_statement"], 14, 2, 7, r'N=\"\u{1}\" !')),
    ("\x0b", mismatch(["object_statement"], 14, 2, 7, r'N=\"\u{b}\" !')),
    ("\x1b", mismatch(["object_statement"], 14, 2, 7, r'N=\"\u{1b}\" !')),
    ("\x7f", mismatch(["object_statement"], 14, 2, 7, r'N=\"\u{7f}\" !')),
    ("\x85", mismatch(["object_statement"], 15, 2, 7, r'N=\"\u{85}\" !')),
    ("\u00a0", mismatch(["object_statement"], 15, 2, 7, r'N=\"\u{a0}\" !')),
    ("\u00ad", mismatch(["object_statement"], 15, 2, 7, r'N=\"\u{ad}\" !')),
    ("\u0378", mismatch(["object_statement"], 15, 2, 7, r'N=\"\u{378}\" !')),
    ("\u200d", mismatch(["object_statement"], 16, 2, 7, r'N=\"\u{200d}\" !')),
    ("\u2028", mismatch(["object_statement"], 16, 2, 7, r'N=\"\u{2028}\" !')),
    ("\u3000", mismatch(["object_statement"], 16, 2, 7, r'N=\"\u{3000}\" !')),
    ("\ue000", mismatch(["object_statement"], 16, 2, 7, r'N=\"\u{e000}\" !')),
    ("\ufeff", mismatch(["object_statement"], 16, 2, 7, r'N=\"\u{feff}\" !')),
    # Grapheme extenders are escaped whatever their category: a nonspacing
    # mark, a spacing mark (U+09BE) and a modifier letter (U+FF9E).
    ("e\u0301", mismatch(["object_statement"], 16, 2, 8, r'N=\"e\u{301}\" !')),
    ("\u09be", mismatch(["object_statement"], 16, 2, 7, r'N=\"\u{9be}\" !')),
    ("\uff9e", mismatch(["object_statement"], 16, 2, 7, r'N=\"\u{ff9e}\" !')),
    # Other non-ASCII characters stand as themselves.
    ("\u65e5\u672c", mismatch(["object_statement"], 19, 2, 8, r'N=\"日本\" !')),
    ("\U0001f600", mismatch(["object_statement"], 17, 2, 7, r'N=\"😀\" !')),
    ("\u240d\u240a", mismatch(["object_statement"], 19, 2, 8, r'N=\"␍␊\" !')),
    # A CR inside the line counts as a column and is dropped from the line.
    ("a\rb", mismatch(["object_statement"], 16, 2, 9, r'N=\"ab\" !')),
]


@pytest.mark.parametrize(
    "content, message", ESCAPES, ids=[" ".join(f"U+{ord(c):04X}" for c in content) for content, _ in ESCAPES]
)
def test_escaping_of_failing_line(content, message):
    assert failure('Begin A\nN="' + content + '" !\nEnd A').args == (message,)


def test_syntax_error_carries_only_the_message():
    # The whole format once, as written; the tables above build it from its parts.
    message = (
        "ParseFailure { variant: Mismatch { positives: [object], negatives: [] }, location: At(0), "
        'line_col: At((1, 1)), path: None, line: "Hello", continued_line: None, parse_attempts: None }'
    )
    assert mismatch(["object"], 0, 1, 1, "Hello") == message
    error = failure("Hello")
    assert type(error) is SyntaxError
    assert error.args == (message,)
    assert str(error) == message
    assert (error.msg, error.filename, error.lineno, error.offset) == (message, None, None, None)


def test_syntax_error_is_an_ordinary_exception():
    try:
        brelk.read_t3d("Begin A")
    except Exception as error:
        caught = error
    assert isinstance(caught, SyntaxError)
