"""Replays the seed corpora of both fuzz targets through the Python fuzz
target's checks, so that the target keeps working between fuzzing runs."""

import importlib.util
from pathlib import Path

import pytest

FUZZ = Path(__file__).resolve().parents[1] / "fuzz"


def load_fuzz_target():
    spec = importlib.util.spec_from_file_location("fuzz_read_t3d", FUZZ / "fuzz_read_t3d.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


fuzz_read_t3d = load_fuzz_target()

SEEDS = sorted((FUZZ / "corpus").glob("*/*"))


@pytest.mark.parametrize("path", SEEDS, ids=lambda path: f"{path.parent.name}/{path.name}")
def test_seed(path):
    fuzz_read_t3d.check_one_input(path.read_bytes())


@pytest.mark.parametrize(
    "data, text",
    [
        (b"Begin A\nEnd A", "Begin A\nEnd A"),
        ("\u00e9".encode(), "\u00e9"),
        (b"A\x80\xed\xa0\x80", "A\udc80\udced\udca0\udc80"),
        (b"\xff\x02ab\xfecd\xfeef", "abcdcdcdcdef"),
        (b"\xff\x01\xfex", "xx"),
        (b"\xff", "\udcff"),
    ],
)
def test_bytes_become_text(data, text):
    assert fuzz_read_t3d.text_from_bytes(data) == text
