"""No input makes the brelk command print a traceback: every file of the
corpus and of the fuzz corpora, and broken variants of them, go through
every command, many files to a process."""

import codecs
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from test_cli import CORPUS, brelk_command

FUZZ_CORPUS = Path(__file__).resolve().parents[1] / "fuzz" / "corpus"

# Each command line, run over all the files at once. A new command joins here.
COMMANDS = [
    ["check"],
    ["json"],
    ["json", "--lines", "--exact-floats", "-j", "2"],
    ["json", "--indent", "3", "-j", "2"],
    ["tree"],
    ["tree", "--depth", "2", "-j", "2"],
]

# Variants are made from the start of a file: enough to break it in every way.
VARIANT_SIZE = 16_384


def _utf16_without_mark(data: bytes) -> bytes:
    try:
        return data.decode("utf-8-sig").encode("utf-16-le")
    except UnicodeDecodeError:
        return data[::2]


VARIANTS = {
    "cut-third": lambda data: data[: len(data) // 3],
    "cut-two-thirds": lambda data: data[: len(data) * 2 // 3],
    "cut-last-byte": lambda data: data[:-1],
    "flipped-byte": lambda data: (
        data[: len(data) // 2] + bytes([data[len(data) // 2] ^ 0xFF]) + data[len(data) // 2 + 1 :] if data else b"\xff"
    ),
    "crlf": lambda data: data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"),
    "cr-only": lambda data: data.replace(b"\r\n", b"\n").replace(b"\n", b"\r"),
    "utf16-without-mark": _utf16_without_mark,
    "utf16-odd-length": lambda data: codecs.BOM_UTF16_LE + _utf16_without_mark(data)[:-1],
    "nul-inside": lambda data: data[: len(data) // 2] + b"\x00" + data[len(data) // 2 :],
    "no-end-lines": lambda data: b"\n".join(line for line in data.split(b"\n") if not line.lstrip().startswith(b"End")),
}


def _originals() -> list[Path]:
    found = sorted(FUZZ_CORPUS.glob("*/*"))
    if CORPUS.is_dir():
        found += sorted(CORPUS.glob("*.t3d"))
    return found


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    """The originals, their variants, and a file name that is not UTF-8, a
    folder and a missing file: paths in a folder of their own."""
    folder = tmp_path_factory.mktemp("broken")
    names = []
    for number, original in enumerate(_originals()):
        data = original.read_bytes()
        names.append(str(original))
        for label, variant in VARIANTS.items():
            name = f"{number}-{original.stem[:30]}-{label}.t3d"
            (folder / name).write_bytes(variant(data[:VARIANT_SIZE]))
            names.append(name)
    if sys.platform.startswith("linux"):
        (folder / os.fsdecode(b"name-\xff.t3d")).write_bytes(b"Begin A\nEnd A\n")
        names.append(os.fsdecode(b"name-\xff.t3d"))
    (folder / "a-folder").mkdir()
    names += ["a-folder", "missing.t3d"]
    return folder, names


@pytest.mark.parametrize("command", COMMANDS, ids=" ".join)
def test_no_traceback(inputs, command):
    folder, names = inputs
    done = subprocess.run([brelk_command(), *command, *names], cwd=folder, capture_output=True, timeout=600)
    errors = done.stderr.decode(errors="replace")
    assert "Traceback" not in errors
    # A folder and a missing file are among the inputs.
    assert done.returncode == 2
    assert "brelk: a-folder: a folder without .t3d files" in errors
    if command[0] == "json":
        # Whatever failed, the output is whole JSON.
        if "--lines" in command:
            records = [json.loads(line) for line in done.stdout.splitlines()]
        else:
            records = json.loads(done.stdout)
        assert {record["file"] for record in records} <= set(names) | {os.fsdecode(b"name-\xff.t3d")}
