"""The quick look that shows a text clean of warnings agrees with the full
scan: on texts made to mislead it, on the real exports and on edits of them."""

import random
import re

import pytest

import brelk
from brelk_cli import lints
from conftest import corpus_files, decode

# Texts that read, where a look at the End words or the parentheses alone
# would go wrong.
MISLEADING = [
    # End words in a quoted string, and as a value.
    'Begin A\n  Label="End B"\nEnd A\n',
    'Begin A\n  Label="x\nEnd B\n"\nEnd A\n',
    "Begin A\n  X= End\n  Y=1\nEnd B\n",
    # As many End words of each kind as Begin words, two of them swapped.
    "Begin A\n  Begin B\n  End A\nEnd B\n",
    "Begin M\n  Begin A\n  End A\n  Begin B\n  End B\nEnd M\nBegin B\nEnd A\n",
    # Unbalanced words that cancel out over the text.
    "Begin A\n  Tags(0)=(a\n  Tags(1)=b)\nEnd A\n",
    "Begin A\n  X=a)(b\nEnd A\n",
    # The value on the line after the "=", and after blanks.
    "Begin A\n  X= \n  (a\nEnd A\n",
    "Begin A\n  X =  (a\nEnd A\n",
    # Nested deeper than the balanced groups taken out.
    "Begin A\n  L=((((1)))\nEnd A\n",
    "Begin A\n  L=((((1))))\nEnd A\n",
    # A quoted string whose text is an assignment of an unbalanced word that
    # the object has, and parentheses in quoted strings that are no value.
    'Begin A\n  Label="a X=(b c"\n  X="(b"\nEnd A\n',
    'Begin A\n  Name="Some (Rocket Launcher)"\n  Group="(a b"\nEnd A\n',
    # What editors write: a struct with a blank, a brush's scale, references.
    "Begin A\n  S=(X=1 )\n  MainScale=(Scale=(X=1.0),SheerAxis=SHEER_ZX)\nEnd A\n",
    "Begin A\n  M=Mesh'/Game/A(1.A'\n  N=Mesh'/Game/B.B'\nEnd A\n",
    # A parenthesis in the Begin line, and in a child with the same property.
    "Begin A Name=N(1\n  Begin B\n    Name=N(1\n  End B\nEnd A\n",
    # A doubled "=" in a quoted string and inside a word, and one that is a
    # value's first character, in a child.
    'Begin A\n  Label="a==b"\n  X=a=b\n  Begin B\n    Y= =c\n  End B\nEnd A\n',
]


def agree(text):
    objects = brelk.read_t3d(text)
    assert lints.text_warnings("t", text, len(text), objects) == lints.scanned_warnings("t", text, len(text), objects)


# A piece size of one makes a piece of every line that can end one, so
# that the look also agrees across the ends of pieces.
@pytest.fixture(params=[None, 1], ids=["whole", "in pieces"])
def pieces(request, monkeypatch):
    if request.param is not None:
        monkeypatch.setattr(lints, "_PIECE_SIZE", request.param)


@pytest.mark.parametrize("text", MISLEADING)
def test_misleading_texts(text, pieces):
    agree(text)


# The End words of levels past the recursion are compared by the walk; a
# depth of 0 takes it from the top-level objects' children on.
@pytest.mark.parametrize("depth", [0, 1])
@pytest.mark.parametrize("text", MISLEADING)
def test_misleading_texts_past_the_recursion(text, depth, monkeypatch):
    monkeypatch.setattr(lints, "_RECURSION_DEPTH", depth)
    agree(text)


def nested(depth, inner_end="L0"):
    """Objects L{depth-1} ... L0 each inside the one before, then a sibling."""
    begins = "".join(f"Begin L{level}\n" for level in reversed(range(depth)))
    ends = "".join(f"End L{level}\n" for level in range(1, depth))
    return f"{begins}End {inner_end}\n{ends}Begin S\nEnd S\n"


@pytest.mark.parametrize("depth", [63, 64, 65, 200])
def test_nesting_deeper_than_the_recursion(depth):
    clean = nested(depth)
    assert lints._surely_clean(clean, brelk.read_t3d(clean))
    swapped = nested(depth, inner_end="S")
    assert not lints._surely_clean(swapped, brelk.read_t3d(swapped))
    warnings = lints.text_warnings("t", swapped, len(swapped), brelk.read_t3d(swapped))
    assert [(warning.line, warning.code) for warning in warnings] == [(depth + 1, lints.END_WORD_DIFFERS)]


def readable_corpus():
    texts = []
    for path in corpus_files():
        text = decode(path.read_bytes())
        if text is None:
            continue
        text = text.replace("\r\n", "\n").replace("\r", "\n")
        try:
            brelk.read_t3d(text)
        except SyntaxError:
            continue
        texts.append(pytest.param(text, id=path.name))
    return texts


@pytest.mark.parametrize("text", readable_corpus())
def test_real_exports_are_shown_clean_without_the_full_scan(text):
    # Otherwise check would be as slow as the full scan on every export.
    assert lints._surely_clean(text, brelk.read_t3d(text))


_END_LINE = re.compile(r"(?m)^[ \t]*End[ \t]+(\w+)")


def edited(text, rng):
    """The text with a few edits of the kinds that give warnings: an End
    word changed, a parenthesis taken out or put into a value, a line with
    a parenthesis repeated without its ")"."""
    for _ in range(rng.randint(1, 4)):
        kind = rng.choice(["end", "paren", "paren", "insert", "repeat"])
        if kind == "end":
            found = list(_END_LINE.finditer(text))
            if found:
                end = rng.choice(found)
                word = rng.choice(["Object", "Actor", "actor", "Polygon", "Brush", end[1]])
                text = text[: end.start(1)] + word + text[end.end(1) :]
        elif kind == "paren":
            places = [match.start() for match in re.finditer(r"[()]", text)]
            if places:
                at = rng.choice(places)
                text = text[:at] + text[at + 1 :]
        elif kind == "insert":
            places = [match.end() for match in re.finditer(r"=[^ \t\n\"'(]", text)]
            if places:
                at = rng.choice(places)
                text = text[:at] + rng.choice("()") + text[at:]
        else:
            lines = text.split("\n")
            with_paren = [number for number, line in enumerate(lines) if ")" in line and "Begin" not in line]
            if with_paren:
                number = rng.choice(with_paren)
                lines.insert(number, lines[number].replace(")", "", 1))
                text = "\n".join(lines)
    return text


# The full scan takes a while on the largest exports.
SMALL_EXPORTS = [text for text in readable_corpus() if len(text.values[0]) < 700_000]


@pytest.mark.parametrize("text", SMALL_EXPORTS)
def test_edited_real_exports(text, pieces):
    rng = random.Random(len(text))
    for _ in range(4):
        mutant = edited(text, rng)
        try:
            agree(mutant)
        except SyntaxError:
            continue
