"""The command line's facts of the grammar are derived from the C++ core and
cannot drift from it."""

import shutil
import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parent.parent
GENERATOR = REPO / "tools" / "gen_grammar_facts.py"
SOURCES = [
    "src/core/grammar/rule.hpp",
    "src/core/text/unicode_tables.inc",
    "src/cli/brelk_cli/grammar_facts.py",
]


def check(root):
    return subprocess.run(
        [sys.executable, str(GENERATOR), "--check", "--root", str(root)],
        capture_output=True, text=True, timeout=60,
    )


def test_grammar_facts_match_the_core():
    result = check(REPO)
    assert result.returncode == 0, result.stderr


@pytest.mark.parametrize(
    "source, old, new",
    [
        # Words changed on one side only.
        ("src/core/grammar/rule.hpp", '"a vector line"', '"a vector"'),
        # A silent rule made normal.
        ("src/core/grammar/rule.hpp", 'X(WS, "WS", "")', 'X(WS, "WS", "a blank")'),
        # A blank added to the table.
        ("src/core/text/unicode_tables.inc", "{0x0020, 0x0020}", "{0x001F, 0x0020}"),
    ],
)
def test_a_change_to_the_core_alone_is_found(tmp_path, source, old, new):
    for name in SOURCES:
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(REPO / name, tmp_path / name)
    changed = tmp_path / source
    text = changed.read_text(encoding="utf-8")
    assert old in text
    changed.write_text(text.replace(old, new), encoding="utf-8")
    result = check(tmp_path)
    assert result.returncode == 1
    assert "grammar_facts.py is stale" in result.stderr
