import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parent.parent
GENERATOR = REPO / "tools" / "gen_unicode_tables.py"


@pytest.mark.skipif(
    not Path("/usr/share/unicode/UnicodeData.txt").exists(),
    reason="needs the Unicode Character Database of Debian's unicode-data package",
)
def test_unicode_tables_match_the_unicode_character_database():
    result = subprocess.run(
        [sys.executable, str(GENERATOR), "--check"], capture_output=True, text=True
    )
    assert result.returncode == 0, result.stderr
