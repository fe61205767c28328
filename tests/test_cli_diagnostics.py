"""What the brelk command says about a file: the help for a failure whose
cause the text shows, warnings about texts that read but surely not as meant,
the three formats, and line ends read as an editor shows them."""

import io
import json
import os
import re
from pathlib import Path

import pytest

from brelk_cli import hints, jobs, lints
from brelk_cli.diagnostic import Diagnostic, Reporting
from brelk_cli.geometry import command as geometry_command
from brelk_cli.jobs import check_output, run_into
from brelk_cli.json_record import JsonRecord, JsonStyle
from brelk_cli.open_object import OpenObject
from brelk_cli.report import text_report
from brelk_cli.sources import Source
from test_cli import CORPUS, brelk, on_a_terminal


@pytest.fixture
def files(tmp_path):
    """Writes files, given as {name: text} (str as UTF-8, or bytes), into a
    temporary folder, and returns the folder."""

    def write(contents):
        for name, text in contents.items():
            (tmp_path / name).write_bytes(text.encode() if isinstance(text, str) else text)
        return tmp_path

    return write


def diagnostics_of(data, produce=check_output, strict=False):
    """The status, the output and the diagnostics, as dicts, that one file
    gives."""
    source = Source("-", data.encode() if isinstance(data, str) else data)
    out = io.BytesIO()
    outcome = run_into(produce, source, out, Reporting("json", False, strict))
    return outcome.status, out.getvalue().decode(), [json.loads(line) for line in outcome.errors.splitlines()]


def keyword_help(word):
    return f"`{word}` is not a keyword: they are written `Begin` and `End`, in this letter case"


def utf16_help(order):
    return (
        f"every other byte of the file is zero, as in UTF-16 {order} text: save it with a byte-order mark, or as UTF-8"
    )


def quote_help(line, column, following):
    return (
        f'this string ends at the `"` at line {line}, column {column}, and `{following}"` follows it directly: '
        'a quoted string cannot hold a `"`'
    )


COMMENT_HELP = "T3D text has no comments: remove the lines that start with `;`"
UNCLOSED_HELP = 'this string is not closed: no `"` follows it in the text'
CUSTOM_PROPERTIES_HELP = (
    "`CustomProperties` lines, such as `CustomProperties Pin (...)` in graphs copied from newer editors, "
    "are not T3D statements"
)
DOTTED_HELP = "a property name holds only letters, digits and underscores: `BoundingBox.Min.X` holds a `.`"
def comma_help(first, second):
    return f"the numbers of a vector line go between commas: none stands between `{first}` and `{second}`"


NUMBERS_HELP = (
    "this line holds only numbers: a statement starts with a name, and a vector line has decimal numbers "
    "between commas (`Vertex 1.0,2.0,3.0`)"
)

# (text, (line, column, code, help)) of the error. Each help names a cause
# that real exports have; where the text shows none, there is no help.
HINTS = [
    ("BEGIN Map\nEND Map\n", (1, 1, "T3D-E010", keyword_help("BEGIN"))),
    # The keyword is the word before the failure.
    ("Begin Map\n  BEGIN ACTORGROUP\n  END ACTORGROUP\nEnd Map\n", (2, 9, "T3D-E010", keyword_help("BEGIN"))),
    ("begin A\nend A\n", (1, 1, "T3D-E010", keyword_help("begin"))),
    ("; Unreal World Editor\nBegin Map\nEnd Map\n", (1, 1, "T3D-E011", COMMENT_HELP)),
    ("Begin Map\n; Brushes\nEnd Map\n", (2, 1, "T3D-E011", COMMENT_HELP)),
    (
        'Begin A\n  Author="Elliot "M" Cannon"\nEnd A\n',
        (2, 10, "T3D-E012", quote_help(2, 18, "M")),
    ),
    ('Begin A\n  X="abc\nEnd A\n', (2, 5, "T3D-E013", UNCLOSED_HELP)),
    (
        'Begin Object\n   CustomProperties Pin (PinId=1,PinName="A")\nEnd Object\n',
        (2, 21, "T3D-E014", CUSTOM_PROPERTIES_HELP),
    ),
    ("Begin StaticMesh\n    Version=2.0 BoundingBox.Min.X=-1.0\nEnd StaticMesh\n", (2, 17, "T3D-E015", DOTTED_HELP)),
    ("Begin TerrainHeight\n  1\t2\t3\nEnd TerrainHeight\n", (2, 5, "T3D-E016", NUMBERS_HELP)),
    # A vector line with a comma missing, where the line fails at its name or at the number after the gap.
    ("Begin Polygon\n  Vertex 1.0 2.0,3.0\nEnd Polygon\n", (2, 3, "T3D-E021", comma_help("1.0", "2.0"))),
    ("Begin Polygon\n  Vertex2 +1.0,-2.0  +3.0\nEnd Polygon\n", (2, 22, "T3D-E021", comma_help("-2.0", "+3.0"))),
    ("Begin A\n  X=1\nEnd\n", (4, 1, "T3D-E017", "an `End` needs a word after it, on the same line: `End A`")),
    ("Begin A\nEnd A\n".encode("utf-16-le"), (1, 1, "T3D-E018", utf16_help("LE"))),
    ("Begin A\nEnd A\n".encode("utf-16-be"), (1, 1, "T3D-E018", utf16_help("BE"))),
    # A missing End: the help names the Begin lines left open.
    (
        "Begin Map\n  Begin Actor\n    X=1\n  End Actor\n",
        (5, 1, "T3D-E019", "the text ends inside `Begin Map` (line 1): it has no `End`."),
    ),
    (
        "Begin Map\n  Begin Actor\n    X=1",
        (3, 7, "T3D-E019", "the text ends inside `Begin Actor` (line 2) and `Begin Map` (line 1): they have no `End`."),
    ),
    # Cut off in the middle of a line: closing the blocks would not help.
    (
        "Begin Map\n  Begin Brush\n    Begin Polygon\n      Vertex 1.0,",
        (
            4,
            18,
            "T3D-E019",
            "the text ends in the middle of this line, inside `Begin Polygon` (line 3), `Begin Brush` (line 2) "
            "and `Begin Map` (line 1): they have no `End`.",
        ),
    ),
    (
        "Begin Map\n  X=(1, 2)",
        (2, 9, "T3D-E019", "the text ends in the middle of this line, inside `Begin Map` (line 1): it has no `End`."),
    ),
    # An End too many, at the top or inside a block.
    (
        "Begin A\nEnd A\nEnd A\n",
        (3, 1, "T3D-E020", "this `End A` closes no block: `End A` at line 2 closed the last one, `Begin A` (line 1)."),
    ),
    (
        "Begin A\nEnd A\n  X=1\n",
        (3, 3, "T3D-E020", "no block is open here: `End A` at line 2 closed the last one, `Begin A` (line 1)."),
    ),
    # No known cause: no help.
    ("Begin A\n  X=(1, 2)\nEnd A\n", (2, 9, "T3D-E001", None)),
    ('Begin A\n  X="a" !\nEnd A\n', (2, 9, "T3D-E001", None)),
    # A comma after a string would end a struct member: no quote in a string.
    ('Begin A\n  X="a",b\nEnd A\n', (2, 5, "T3D-E001", None)),
    # A word in another case is a keyword only with a blank after it.
    ("Begin A\n  END=(1, 2)\nEnd A\n", (2, 11, "T3D-E001", None)),
    (
        "Begin A\n  X=1\nEnd A\nBegin B\n",
        (5, 1, "T3D-E019", "the text ends inside `Begin B` (line 4): it has no `End`."),
    ),
    ("Begin A X=" + "(" * 2000, (1, 1034, "T3D-E002", None)),
    ("Begin A\n  X=2147483648\nEnd A", (2, 5, "T3D-E003", None)),
]


@pytest.mark.parametrize("text, error", HINTS)
def test_help_for_a_known_cause(text, error):
    status, _, diagnostics = diagnostics_of(text)
    assert status == 1
    assert [(d["line"], d["column"], d["code"], d["help"]) for d in diagnostics if d["severity"] == "error"] == [error]


def test_an_end_that_closes_the_wrong_block_is_reported_where_it_stands():
    text = (
        "Begin Map\n"
        "  Begin Actor\n"
        "    Begin Object\n"
        "    End Object\n"
        "    End Object\n"
        '    Label="x"\n'
        "  End Actor\n"
        "End Map\n"
    )
    status, _, diagnostics = diagnostics_of(text)
    assert status == 1
    assert [(d["line"], d["column"], d["severity"], d["code"], d["message"]) for d in diagnostics] == [
        (5, 5, "warning", "T3D-W001", "`End Object` closes `Begin Actor` (line 2)"),
        (7, 3, "warning", "T3D-W001", "`End Actor` closes `Begin Map` (line 1)"),
        (8, 1, "error", "T3D-E020", "expected end of input or a Begin block"),
    ]
    assert diagnostics[-1]["help"] == (
        "this `End Map` closes no block: `End Actor` at line 7 closed the last one, `Begin Map` (line 1). "
        "The first `End` whose word differs from its `Begin` is `End Object` at line 5, closing `Begin Actor` (line 2)."
    )


def test_a_missing_end_names_the_first_end_that_closed_another_block():
    status, _, diagnostics = diagnostics_of("Begin Map\n  Begin Actor\n  End Map\n")
    assert status == 1
    assert [(d["line"], d["code"]) for d in diagnostics] == [(3, "T3D-W001"), (4, "T3D-E019")]
    assert diagnostics[-1]["help"] == (
        "the text ends inside `Begin Map` (line 1): it has no `End`. The first `End` whose word differs from its "
        "`Begin` is `End Map` at line 3, closing `Begin Actor` (line 2)."
    )


def test_utf16_without_a_mark_that_does_not_decode(files):
    data = 'Begin A\n  X="é"\nEnd A\n'.encode("utf-16-le")
    result = brelk("check", "f.t3d", cwd=files({"f.t3d": data}))
    assert (result.status, result.err) == (
        2,
        f"brelk: f.t3d: not valid UTF-8 at byte offset 26 (invalid continuation byte)\nhelp: {utf16_help('LE')}\n",
    )


# (text, [(line, column, code)] of the warnings).
WARNINGS = [
    (
        "Begin Actor\n  Begin Object\n  End Actor\nEnd Object\n",
        [(3, 3, "T3D-W001"), (4, 1, "T3D-W001")],
    ),
    ("Begin Actor\n  Location=(X=1,Y=2\nEnd Actor\n", [(2, 12, "T3D-W002")]),
    ("Begin A\n  Tags(0)=(a\n  Tags(1)=b)\nEnd A\n", [(2, 11, "T3D-W002"), (3, 11, "T3D-W002")]),
    # In a child, on the Begin line.
    ("Begin A\n  Begin B Name=N(1\n  End B\nEnd A\n", [(2, 16, "T3D-W002")]),
    # An "=" typed twice, with or without a blank between, in an indexed value too.
    ("Begin Actor\n  Location==(X=1,Y=2)\nEnd Actor\n", [(2, 12, "T3D-W003")]),
    ("Begin A\n  X= =1\n  Tags(0)==a\nEnd A\n", [(2, 6, "T3D-W003"), (3, 11, "T3D-W003")]),
    # An "=" inside a word, or doubled in a quoted string, is no such typo.
    ('Begin A\n  X=a=b\n  Label="a==b"\nEnd A\n', []),
    # What editors write by design: a brush's scale reads as a word whose
    # parentheses balance.
    ("Begin Brush\n  MainScale=(Scale=(X=1.0),SheerAxis=SHEER_ZX)\nEnd Brush\n", []),
    # A quoted string is no bare word, and a struct with a blank in it is a struct.
    ('Begin A\n  Label="(a"\n  S=(X=1 )\nEnd A\n', []),
    # Case counts: "End actor" differs from "Begin Actor".
    ("Begin Actor\nEnd actor\n", [(2, 1, "T3D-W001")]),
]


@pytest.mark.parametrize("text, warnings", WARNINGS)
def test_warnings(text, warnings):
    status, _, diagnostics = diagnostics_of(text)
    assert status == 0
    assert [(d["line"], d["column"], d["code"]) for d in diagnostics] == warnings
    assert all(d["severity"] == "warning" for d in diagnostics)


def test_doubled_equals_message():
    _, _, [diagnostic] = diagnostics_of("Begin Actor\n  Location==(X=1)\nEnd Actor\n")
    assert (diagnostic["message"], diagnostic["help"]) == (
        "the value of `Location` reads as the bare word `=(X=1)`: it starts with `=`",
        "one `=` goes between a name and its value; with the second one deleted, the value reads as written",
    )


def test_warning_messages():
    _, _, diagnostics = diagnostics_of("Begin Actor\n  Location=(X=1,Y=2\nEnd Object\n")
    assert [(d["message"], d["open_object"]) for d in diagnostics] == [
        (
            "the value of `Location` reads as the bare word `(X=1,Y=2`: its parentheses do not balance",
            {"begin": "Actor", "line": 1},
        ),
        ("`End Object` closes `Begin Actor` (line 1)", {"begin": "Actor", "line": 1}),
    ]


@pytest.mark.parametrize("strict, status", [([], 0), (["--strict"], 1)])
@pytest.mark.parametrize("command", ["check", "json", "tree"])
def test_strict_fails_on_warnings(files, command, strict, status):
    folder = files({"f.t3d": "Begin Actor\nEnd Object\n"})
    result = brelk(command, *strict, "f.t3d", cwd=folder)
    assert result.status == status
    assert result.err.startswith("f.t3d:2:1: warning: `End Object` closes `Begin Actor` (line 1) [T3D-W001]\n")
    # The output is written all the same.
    assert (result.out != "") == (command != "check")


BAD = "Begin Map\nBegin Actor Class=Ladder Name=Ladder3\n  X=(1, 2)\nEnd Actor\nEnd Map\n"


def test_json_format(files):
    result = brelk("check", "--format", "json", "bad.t3d", "missing.t3d", cwd=files({"bad.t3d": BAD}))
    assert result.status == 2
    assert [json.loads(line) for line in result.err.splitlines()] == [
        {
            "file": "bad.t3d", "line": 3, "column": 9, "severity": "error", "code": "T3D-E001",
            "message": "expected a statement", "expected": ["object_statement"], "help": None,
            "open_object": {"begin": "Actor Class=Ladder Name=Ladder3", "line": 2},
        },
        {
            "file": "missing.t3d", "line": None, "column": None, "severity": "error", "code": "T3D-E100",
            "message": "No such file or directory", "expected": [], "help": None, "open_object": None,
        },
    ]


def test_github_format(files):
    folder = files({"bad.t3d": BAD, "a,b.t3d": "Begin A\n  X=\"1\nEnd A", "w.t3d": "Begin A\nEnd B\n"})
    result = brelk("check", "--format", "github", "bad.t3d", "a,b.t3d", "w.t3d", cwd=folder)
    assert result.status == 1
    assert result.err == (
        "::error file=bad.t3d,line=3,col=9,title=T3D-E001::expected a statement"
        "%0Ain Actor Class=Ladder Name=Ladder3 (line 2)\n"
        "::error file=a%2Cb.t3d,line=2,col=5,title=T3D-E013::expected a value%0Ain A (line 1)"
        '%0Ahelp: this string is not closed: no `"` follows it in the text\n'
        "::warning file=w.t3d,line=2,col=1,title=T3D-W001::`End B` closes `Begin A` (line 1)%0Ain A (line 1)"
        "%0Ahelp: an `End` closes the innermost open block, whatever its word: if this one is meant for another "
        "block, an `End` before it is missing or one too many\n"
    )


def test_text_in_colour():
    diagnostic = Diagnostic(
        "f.t3d", 2, 3, "error", "T3D-E013", "expected a value", ("value",), "this string is not closed",
        OpenObject("A", 1, ""),
    )
    assert text_report(diagnostic, 'Begin A\n  "x\n', colour=True) == (
        "\x1b[1mf.t3d:2:3:\x1b[0m \x1b[1;31merror\x1b[0m: \x1b[1mexpected a value\x1b[0m [T3D-E013]\n"
        '  "x\n'
        "  \x1b[1;31m^\x1b[0m\n"
        "in A (line 1)\n"
        "\x1b[1;36mhelp\x1b[0m: this string is not closed\n"
    )


@pytest.mark.skipif(not hasattr(os, "openpty"), reason="needs a pseudo-terminal")
@pytest.mark.parametrize("no_color, coloured", [(None, True), ("1", False), ("", True)])
def test_colour_on_a_terminal(files, no_color, coloured):
    env = {key: value for key, value in os.environ.items() if key != "NO_COLOR"}
    if no_color is not None:
        env["NO_COLOR"] = no_color
    _, shown = on_a_terminal(["check", "bad.t3d"], files({"bad.t3d": BAD}), env)
    assert shown.startswith("bad.t3d:3:9:" if not coloured else "\x1b[1mbad.t3d:3:9:\x1b[0m \x1b[1;31merror")
    assert ("\x1b[" in shown) == coloured


# One text with each reading that a CR changes: a bare word at a line end, a
# boolean, and an inline struct that takes in the lines after it.
LINE_ENDS = "Begin Map\n  Begin Level NAME=L0\n    bHidden=True\n    Pan U=0 V=0\n    Foo=1\n  End Level\nEnd Map\n"
LINE_ENDS_JSON = (
    '{"file":"<stdin>","objects":[{"type":"Map","properties":{},"vector_properties":[],"children":[{"type":'
    '"Level","properties":{"NAME":"L0","Pan":{"Foo":1,"U":0,"V":0},"bHidden":true},"vector_properties":[],'
    '"children":[]}]}]}'
)


@pytest.mark.parametrize(
    "text",
    [
        LINE_ENDS,
        LINE_ENDS.replace("\n", "\r\n"),
        LINE_ENDS.replace("\n", "\r"),
        # A lone CR left once every CR LF is made LF.
        LINE_ENDS.replace("\n", "\r\n", 2).replace("\n", "\r"),
    ],
    ids=["LF", "CR LF", "CR", "CR LF and CR"],
)
def test_line_ends_read_as_in_text_mode(text):
    status, output, diagnostics = diagnostics_of(text, JsonRecord(JsonStyle(), 0))
    assert (status, output, diagnostics) == (0, LINE_ENDS_JSON, [])


# (file text, report): the caret under the column after a lone CR, tabs and
# wide characters, which take two columns on a terminal.
CARETS = [
    (
        'Begin A\r\tN="日" !\rEnd A',
        'f.t3d:2:8: error: expected a statement [T3D-E001]\n\tN="日" !\n\t       ^\nin A (line 1)\n',
    ),
    (
        'Begin A\r\n\t\tN="Ａ\tｶ" !\r\nEnd A\r\n',
        'f.t3d:2:11: error: expected a statement [T3D-E001]\n\t\tN="Ａ\tｶ" !\n\t\t     \t   ^\nin A (line 1)\n',
    ),
]


@pytest.mark.parametrize("text, report", CARETS)
def test_caret_column(files, text, report):
    result = brelk("check", "f.t3d", cwd=files({"f.t3d": text}))
    assert (result.status, result.err) == (1, report)


# The two exports converted from newer maps have an "End Object" too many in
# each actor, from the first on.
STRAY_END_HELP = (
    "no block is open here: `End Object` at line 35 closed the last one, `Begin Actor` (line 28). "
    "The first `End` whose word differs from its `Begin` is `End Object` at line 11, closing `Begin Actor` (line 4)."
)

# Every rejected file of the corpus: where it fails, and the code and help
# that name its cause.
REJECTED = {
    "ue0-prerelease-polylist-uppercase-xyz.t3d": (1, 1, "T3D-E010", keyword_help("BEGIN")),
    "ue0-prerelease-v084-map-semicolon-comments.t3d": (1, 1, "T3D-E011", COMMENT_HELP),
    "ue1-dnf-levelinfo-utf16.t3d": (6, 19, "T3D-E013", UNCLOSED_HELP),
    "ue1-ut99-deck16-map-negzero-innerquotes.t3d": (5, 12, "T3D-E012", quote_help(5, 20, "Myscha")),
    "ue2-staticmesh-asset-triangles.t3d": (2, 22, "T3D-E015", DOTTED_HELP),
    "ue2-tribesv-canyoncrusade-map.t3d": (12114, 7, "T3D-E010", keyword_help("BEGIN")),
    "ue3-ut3-terrain.t3d": (83, 19, "T3D-E016", NUMBERS_HELP),
    "ue4-material-graph-clipboard-vat-rigid.t3d": (5, 21, "T3D-E014", CUSTOM_PROPERTIES_HELP),
    "ue5-blueprint-graph-clipboard-k2nodes.t3d": (7, 21, "T3D-E014", CUSTOM_PROPERTIES_HELP),
    "ue5-uefn-paste-city-poi-converter-output-large.t3d": (36, 13, "T3D-E020", STRAY_END_HELP),
    "ue5-uefn-paste-house-converter-output-stray-end.t3d": (36, 13, "T3D-E020", STRAY_END_HELP),
}

needs_corpus = pytest.mark.skipif(not CORPUS.is_dir(), reason="the corpus of real files is not here")


@needs_corpus
def test_every_rejected_corpus_file_gets_the_help_that_names_its_cause():
    names = sorted(path.name for path in CORPUS.glob("*.t3d"))
    result = brelk("check", "--format", "json", "-j", "2", *names, cwd=CORPUS)
    assert result.status == 1
    diagnostics = [json.loads(line) for line in result.err.splitlines()]
    errors = {
        d["file"]: (d["line"], d["column"], d["code"], d["help"]) for d in diagnostics if d["severity"] == "error"
    }
    assert errors == REJECTED
    # The accepted files give no warnings either.
    assert {d["file"] for d in diagnostics} == set(REJECTED)


@needs_corpus
def test_json_of_a_corpus_file_does_not_depend_on_its_line_ends(tmp_path):
    names = sorted(path.name for path in CORPUS.glob("*.t3d") if path.name not in REJECTED)
    for line_end in ("\n", "\r\n"):
        folder = tmp_path / repr(line_end)
        folder.mkdir()
        for name in names:
            data = (CORPUS / name).read_bytes().replace(b"\r\n", b"\n").replace(b"\n", line_end.encode())
            (folder / name).write_bytes(data)
    outputs = [
        brelk("json", "--lines", "-j", "2", *names, cwd=tmp_path / repr(line_end)) for line_end in ("\n", "\r\n")
    ]
    assert [(output.status, output.err) for output in outputs] == [(0, ""), (0, "")]
    assert outputs[0].out == outputs[1].out
    assert len(outputs[0].out.splitlines()) == len(names)


def test_the_readme_lists_every_code():
    defined = {
        value
        for module in (hints, lints, jobs, geometry_command)
        for name, value in vars(module).items()
        if name.isupper() and isinstance(value, str) and value.startswith("T3D-")
    } | set(hints.FAILURE_CODES.values())
    readme = (Path(__file__).resolve().parents[1] / "README.md").read_text(encoding="utf-8")
    assert set(re.findall(r"^\| `(T3D-[EW][0-9]{3})` \|", readme, flags=re.MULTILINE)) == defined
