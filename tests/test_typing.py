"""The type stubs: found by type checkers, true to the module, and strict
enough to catch misuse."""

import subprocess
import sys
from pathlib import Path

import pytest

TESTS = Path(__file__).resolve().parent
CLI_SOURCES = TESTS.parent / "src" / "cli" / "brelk_cli"


def mypy(tmp_path, *arguments):
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"), *arguments],
        capture_output=True, text=True, cwd=tmp_path, timeout=300,
    )


# The command's branches for other systems are checked as those systems see them.
@pytest.mark.parametrize("platform", [[], ["--platform", "win32"], ["--platform", "darwin"]])
def test_strict_mypy_accepts_the_example_and_the_command(tmp_path, platform):
    checked = mypy(tmp_path, *platform, str(TESTS / "typed_usage.py"), str(CLI_SOURCES))
    assert checked.returncode == 0, checked.stdout + checked.stderr


def test_example_runs():
    subprocess.run([sys.executable, str(TESTS / "typed_usage.py")], check=True, timeout=60)


MISUSE = """\
import brelk
objects = brelk.read_t3d(b"Begin A\\nEnd A")
objects[0].type_ = "B"
objects[0].children.append(objects[0]["X"])
objects[0][0]
text: str = objects[0]["X"]
class Mine(brelk.T3dReference): ...
"""


def test_strict_mypy_rejects_misuse(tmp_path):
    (tmp_path / "misuse.py").write_text(MISUSE)
    checked = mypy(tmp_path, "misuse.py")
    lines_with_errors = {int(line.split(":")[1]) for line in checked.stdout.splitlines() if ": error:" in line}
    assert lines_with_errors == {2, 3, 4, 5, 6, 7}, checked.stdout


def test_stubs_match_the_module(tmp_path):
    checked = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "brelk"], capture_output=True, text=True, cwd=tmp_path, timeout=300
    )
    assert checked.returncode == 0, checked.stdout + checked.stderr
