"""The exact SyntaxError message for text that does not follow the grammar."""

import pytest

import brelk


def failure(text):
    with pytest.raises(SyntaxError) as caught:
        brelk.read_t3d(text)
    return caught.value


# Where the parse gives up, which rules it expected there, and the line shown.
MESSAGES = [
    (
        "",
        r'ParseFailure { variant: Mismatch { positives: [object], negatives: [] }, location: At(0), line_col: At((1, 1)), path: None, line: "", continued_line: None, parse_attempts: None }',
    ),
    (
        "Hello",
        r'ParseFailure { variant: Mismatch { positives: [object], negatives: [] }, location: At(0), line_col: At((1, 1)), path: None, line: "Hello", continued_line: None, parse_attempts: None }',
    ),
    (
        "  \tHello",
        r'ParseFailure { variant: Mismatch { positives: [object], negatives: [] }, location: At(3), line_col: At((1, 4)), path: None, line: "  \tHello", continued_line: None, parse_attempts: None }',
    ),
    (
        "Begin A",
        r'ParseFailure { variant: Mismatch { positives: [object], negatives: [] }, location: At(0), line_col: At((1, 1)), path: None, line: "Begin A", continued_line: None, parse_attempts: None }',
    ),
    (
        "Begin Object\nEnd Object\nxyz",
        r'ParseFailure { variant: Mismatch { positives: [EOI, object], negatives: [] }, location: At(24), line_col: At((3, 1)), path: None, line: "xyz", continued_line: None, parse_attempts: None }',
    ),
    (
        "Begin Object\n",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(13), line_col: At((2, 1)), path: None, line: "", continued_line: None, parse_attempts: None }',
    ),
    (
        "Begin A\nEnd\n",
        r'ParseFailure { variant: Mismatch { positives: [id, float], negatives: [] }, location: At(12), line_col: At((3, 1)), path: None, line: "", continued_line: None, parse_attempts: None }',
    ),
    (
        "Begin Object\nA(1)=2\nB(\n",
        r'ParseFailure { variant: Mismatch { positives: [int], negatives: [] }, location: At(22), line_col: At((3, 3)), path: None, line: "B(␊", continued_line: None, parse_attempts: None }',
    ),
    (
        "Begin A\r\nB(\r\nEnd A",
        r'ParseFailure { variant: Mismatch { positives: [int], negatives: [] }, location: At(11), line_col: At((2, 3)), path: None, line: "B(␍␊", continued_line: None, parse_attempts: None }',
    ),
    (
        'Begin A\nN="q" !\nEnd A',
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(14), line_col: At((2, 7)), path: None, line: "N=\"q\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        'Begin A\nN="\u00c4" !\nEnd A',
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(15), line_col: At((2, 7)), path: None, line: "N=\"Ä\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\ufeffBegin A\nEnd A",
        r'ParseFailure { variant: Mismatch { positives: [object], negatives: [] }, location: At(0), line_col: At((1, 1)), path: None, line: "\u{feff}Begin A", continued_line: None, parse_attempts: None }',
    ),
]


@pytest.mark.parametrize("text, message", MESSAGES)
def test_failure_message(text, message):
    assert failure(text).args == (message,)


# The offset is where the furthest failed rule began, not where matching
# stopped; every rule that failed there is listed, by rule number.
FURTHEST_RULE = [
    # The statement "X=(1," matched as a bare word; "2)" starts a statement.
    (
        "Begin A\n  X=(1, 2)\nEnd A",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(16), line_col: At((2, 9)), path: None, line: "  X=(1, 2)", continued_line: None, parse_attempts: None }',
    ),
    # The lone vector component took the line end, leaving no blank before
    # "End"; the last rules to fail were tried at the start of the statement.
    (
        "Begin A\n  Scale 2.5\nEnd A",
        r'ParseFailure { variant: Mismatch { positives: [property_assignment, object], negatives: [] }, location: At(10), line_col: At((2, 3)), path: None, line: "  Scale 2.5", continued_line: None, parse_attempts: None }',
    ),
    # An unterminated string fails the whole value at its opening quote.
    (
        'Begin A\n  X="abc\nEnd A',
        r'ParseFailure { variant: Mismatch { positives: [value], negatives: [] }, location: At(12), line_col: At((2, 5)), path: None, line: "  X=\"abc", continued_line: None, parse_attempts: None }',
    ),
    (
        "Begin A\n  V 1.0,2.0 ,3.0\nEnd A",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(20), line_col: At((2, 13)), path: None, line: "  V 1.0,2.0 ,3.0", continued_line: None, parse_attempts: None }',
    ),
    # The float "1.0" matched; the last rules to fail were the ones tried
    # before it at the start of the value.
    (
        "Begin A\n  X=1.0E5\nEnd A",
        r'ParseFailure { variant: Mismatch { positives: [array, struct_], negatives: [] }, location: At(12), line_col: At((2, 5)), path: None, line: "  X=1.0E5", continued_line: None, parse_attempts: None }',
    ),
    (
        "Begin A\n  X=(1,2)X\nEnd A",
        r'ParseFailure { variant: Mismatch { positives: [float, array, struct_], negatives: [] }, location: At(15), line_col: At((2, 8)), path: None, line: "  X=(1,2)X", continued_line: None, parse_attempts: None }',
    ),
    (
        "Begin A\n  X=Foo'My Path'\nEnd A",
        r'''ParseFailure { variant: Mismatch { positives: [int, float, reference, array, struct_], negatives: [] }, location: At(12), line_col: At((2, 5)), path: None, line: "  X=Foo'My Path'", continued_line: None, parse_attempts: None }''',
    ),
]


@pytest.mark.parametrize("text, message", FURTHEST_RULE)
def test_reported_at_furthest_failed_rule(text, message):
    assert failure(text).args == (message,)


# Line breaks in the shown line: drawn as ␍/␊ when the character at the
# offset is one, removed otherwise. A lone CR is not a line break for the
# line and column count.
LINE_BREAKS = [
    (
        "Begin A\r  B(\nEnd A",
        r'ParseFailure { variant: Mismatch { positives: [int], negatives: [] }, location: At(12), line_col: At((1, 13)), path: None, line: "Begin A␍  B(␊", continued_line: None, parse_attempts: None }',
    ),
    (
        "Begin A\n  B(\rX\nEnd A",
        r'ParseFailure { variant: Mismatch { positives: [int], negatives: [] }, location: At(12), line_col: At((2, 5)), path: None, line: "  B(␍X␊", continued_line: None, parse_attempts: None }',
    ),
    (
        'Begin A\r\nN="q" !\r\nEnd A',
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(15), line_col: At((2, 7)), path: None, line: "N=\"q\" !", continued_line: None, parse_attempts: None }',
    ),
    # At the end of the text there is no character at the offset.
    (
        "Begin A\r\n  X=1\r",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(15), line_col: At((2, 7)), path: None, line: "  X=1", continued_line: None, parse_attempts: None }',
    ),
]


@pytest.mark.parametrize("text, message", LINE_BREAKS)
def test_line_breaks_in_failing_line(text, message):
    assert failure(text).args == (message,)


# The characters of a quoted value on a failing line, as the message writes
# them. The failure is always at the "!" after the value.
ESCAPES = [
    (
        "\t",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(14), line_col: At((2, 7)), path: None, line: "N=\"\t\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\\",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(14), line_col: At((2, 7)), path: None, line: "N=\"\\\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\x00",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(14), line_col: At((2, 7)), path: None, line: "N=\"\0\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "'",
        r'''ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(14), line_col: At((2, 7)), path: None, line: "N=\"'\" !", continued_line: None, parse_attempts: None }''',
    ),
    (
        "\x01",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(14), line_col: At((2, 7)), path: None, line: "N=\"\u{1}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\x0b",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(14), line_col: At((2, 7)), path: None, line: "N=\"\u{b}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\x1b",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(14), line_col: At((2, 7)), path: None, line: "N=\"\u{1b}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\x7f",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(14), line_col: At((2, 7)), path: None, line: "N=\"\u{7f}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\x85",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(15), line_col: At((2, 7)), path: None, line: "N=\"\u{85}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\u00a0",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(15), line_col: At((2, 7)), path: None, line: "N=\"\u{a0}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\u00ad",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(15), line_col: At((2, 7)), path: None, line: "N=\"\u{ad}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\u0378",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(15), line_col: At((2, 7)), path: None, line: "N=\"\u{378}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\u200d",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(16), line_col: At((2, 7)), path: None, line: "N=\"\u{200d}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\u2028",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(16), line_col: At((2, 7)), path: None, line: "N=\"\u{2028}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\u3000",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(16), line_col: At((2, 7)), path: None, line: "N=\"\u{3000}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\ue000",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(16), line_col: At((2, 7)), path: None, line: "N=\"\u{e000}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\ufeff",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(16), line_col: At((2, 7)), path: None, line: "N=\"\u{feff}\" !", continued_line: None, parse_attempts: None }',
    ),
    # Grapheme extenders are escaped whatever their category: a nonspacing
    # mark, a spacing mark (U+09BE) and a modifier letter (U+FF9E).
    (
        "e\u0301",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(16), line_col: At((2, 8)), path: None, line: "N=\"e\u{301}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\u09be",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(16), line_col: At((2, 7)), path: None, line: "N=\"\u{9be}\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\uff9e",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(16), line_col: At((2, 7)), path: None, line: "N=\"\u{ff9e}\" !", continued_line: None, parse_attempts: None }',
    ),
    # Other non-ASCII characters stand as themselves.
    (
        "\u65e5\u672c",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(19), line_col: At((2, 8)), path: None, line: "N=\"日本\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\U0001f600",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(17), line_col: At((2, 7)), path: None, line: "N=\"😀\" !", continued_line: None, parse_attempts: None }',
    ),
    (
        "\u240d\u240a",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(19), line_col: At((2, 8)), path: None, line: "N=\"␍␊\" !", continued_line: None, parse_attempts: None }',
    ),
    # A CR inside the line counts as a column and is dropped from the line.
    (
        "a\rb",
        r'ParseFailure { variant: Mismatch { positives: [object_statement], negatives: [] }, location: At(16), line_col: At((2, 9)), path: None, line: "N=\"ab\" !", continued_line: None, parse_attempts: None }',
    ),
]


@pytest.mark.parametrize(
    "content, message", ESCAPES, ids=[" ".join(f"U+{ord(c):04X}" for c in content) for content, _ in ESCAPES]
)
def test_escaping_of_failing_line(content, message):
    assert failure('Begin A\nN="' + content + '" !\nEnd A').args == (message,)


def test_syntax_error_carries_only_the_message():
    message = r'ParseFailure { variant: Mismatch { positives: [object], negatives: [] }, location: At(0), line_col: At((1, 1)), path: None, line: "Hello", continued_line: None, parse_attempts: None }'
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
