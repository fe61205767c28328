"""Texts on which a naive reading backtracks without end.

A bare word runs over commas and parentheses, so when a nested struct fails,
every enclosing level falls back to a bare word that ends at the same place and
reads what follows it again: the work multiplies with every level. These texts
must take no longer than others of their size. Each runs in a subprocess with a
generous time bound, so a regression fails instead of hanging the suite.
"""

import subprocess
import sys

import pytest


def segment(depth: int, tail: str) -> str:
    return "(A=" * depth + "\u00a0,Z=" + tail


# Each level of each segment re-reads every later segment: about 40**5 reads
# without remembering what was read.
FAILING = "Begin A\n X=" + segment(40, segment(40, segment(40, segment(40, segment(40, "1"))))) + "\nEnd A"

# A struct member whose value does not close falls back to a bare word,
# which stops at a non-ASCII blank; the member list then goes on after it.
# Every enclosing struct that fails in turn falls back the same way, and its
# member list reads all the members after it again: each such group of
# levels multiplies the work. Read once, the 600 characters take well under a
# millisecond.
GROUPS_OF_FAILING_STRUCTS = "Begin A X=" + "(A=(A=(A=(\u00a0,Z=" * 40


def deep_structs_on_a_long_line():
    # Each level of a deep struct tries the rest of the line as a bare word
    # before the struct; that must not read the line once per level. Read
    # once, the 100 MB line takes well under a second; read again by each of
    # the 1024 levels, far longer than the bound. Built when its test runs.
    return "Begin A\n X=" + "(A=" * 33_000_000


MISMATCH = "ParseFailure { variant: Mismatch { positives: ["
TOO_DEEP = "Nesting too deep: more than "

# The text comes as UTF-8 bytes, so that line ends reach the reader as they
# are; the first words of the failure come back.
READ_STANDARD_INPUT = """
import sys
import brelk
try:
    brelk.read_t3d(sys.stdin.buffer.read().decode("utf-8"))
except SyntaxError as error:
    print(error.args[0][:60])
"""

CASES = [
    ("nested-fallbacks-lf", lambda: FAILING, MISMATCH),
    ("nested-fallbacks-crlf", lambda: FAILING.replace("\n", "\r\n"), MISMATCH),
    ("groups-of-failing-structs", lambda: GROUPS_OF_FAILING_STRUCTS, MISMATCH),
    ("deep-structs-on-a-long-line", deep_structs_on_a_long_line, TOO_DEEP),
]


@pytest.mark.parametrize("make_text, failure", [case[1:] for case in CASES], ids=[case[0] for case in CASES])
def test_fallbacks_finish(make_text, failure):
    done = subprocess.run(
        [sys.executable, "-c", READ_STANDARD_INPUT],
        input=make_text().encode("utf-8"),
        capture_output=True,
        timeout=60,
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.decode("utf-8").startswith(failure), done.stdout
