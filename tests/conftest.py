"""Helpers the tests share: the corpus of real exports and how to decode its
files, plain forms of read values for exact comparison, and the message of a
text that fails the grammar, built from its parts.

pytest puts this folder on sys.path, so tests import these with
`from conftest import ...`."""

import codecs
import os
from collections import namedtuple
from pathlib import Path

import brelk

# The corpus of real exports: BRELK_CORPUS, relative to the checkout unless
# absolute, else ../shared/corpus beside the checkout. Tests that read it
# skip when it is absent.
CORPUS = Path(__file__).resolve().parents[1] / (os.environ.get("BRELK_CORPUS") or "../shared/corpus")


def corpus_files():
    """The corpus's exports, sorted by name; none when there is no corpus."""
    return sorted(CORPUS.glob("*.t3d")) if CORPUS.is_dir() else []


def decode(data):
    """The text of an export as editors write it: UTF-16 when it starts with
    a UTF-16 byte-order mark, else UTF-8, with any mark dropped."""
    if data.startswith((codecs.BOM_UTF16_LE, codecs.BOM_UTF16_BE)):
        return data.decode("utf-16")
    return data.decode("utf-8-sig")


# An expected reference: it equals a T3dReference with the same texts.
Ref = namedtuple("Ref", "type_ path")


def plain(value):
    """The value with its exact types spelled out, so that 1, 1.0 and True
    differ and references compare by their texts instead of by identity.
    Fails on a type that no read value can have, a key that is not a str, or
    a reference that does not print as it is written."""
    if isinstance(value, brelk.T3dReference):
        assert type(value.type_) is str and type(value.path) is str
        assert repr(value) == str(value) == f"{value.type_}'{value.path}'"
    if isinstance(value, (brelk.T3dReference, Ref)):
        return ("ref", value.type_, value.path)
    if isinstance(value, dict):
        assert all(type(key) is str for key in value)
        return ("dict", {key: plain(item) for key, item in value.items()})
    if isinstance(value, list):
        return ("list", [plain(item) for item in value])
    if isinstance(value, tuple):
        return ("tuple", tuple(plain(item) for item in value))
    if isinstance(value, float):
        return ("float", repr(value))
    assert value is None or type(value) in (int, bool, str), type(value)
    return (type(value).__name__, value)


def mismatch(positives, offset, line, column, line_text):
    """The message of a text that fails the grammar: the rules expected at
    the byte offset, the line and column (in characters) there, and the
    failing line as the message writes it (line_text: its escapes included)."""
    return (
        f"ParseFailure {{ variant: Mismatch {{ positives: [{', '.join(positives)}], negatives: [] }}, "
        f"location: At({offset}), line_col: At(({line}, {column})), path: None, "
        f'line: "{line_text}", continued_line: None, parse_attempts: None }}'
    )
