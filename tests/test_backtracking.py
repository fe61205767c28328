"""Texts on which a naive reading backtracks without end.

A bare word runs over commas and parentheses, so when a nested struct fails,
every enclosing level falls back to a bare word that ends at the same place and
reads what follows it again: the work multiplies with every level. These texts
must take no longer than others of their size. Each runs in a subprocess with a
generous time bound, so a regression fails instead of hanging the suite.
"""

import subprocess
import sys
import textwrap

import pytest


def segment(depth: int, tail: str) -> str:
    return "(A=" * depth + "\u00a0,Z=" + tail


# Each level of each segment re-reads every later segment: about 40**5 reads
# without remembering what was read.
FAILING = "Begin A\n X=" + segment(40, segment(40, segment(40, segment(40, segment(40, "1"))))) + "\nEnd A"


@pytest.mark.parametrize("text", [FAILING, FAILING.replace("\n", "\r\n")], ids=["lf", "crlf"])
def test_nested_fallbacks_finish(text):
    program = textwrap.dedent(
        """
        import sys, brelk
        try:
            brelk.read_t3d(sys.stdin.read())
        except SyntaxError as error:
            print(error.args[0])
        """
    )
    done = subprocess.run(
        [sys.executable, "-c", program], input=text, capture_output=True, text=True, timeout=60,
        encoding="utf-8",
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("ParseFailure { variant: Mismatch { positives: [")
