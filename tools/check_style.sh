#!/usr/bin/env bash
# Checks that the C++ under src/, fuzz/, tools/ and tests/ is formatted as
# .clang-format says (clang-format 16, from Debian's packages), and lints the
# Python of the command, the tests, the benchmark, the tools and the fuzz
# target with ruff (its rules are in pyproject.toml). Changes nothing: to
# fix the C++, run clang-format-16 -i on the files it names.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/tools_venv.sh

bash tools/install_clang.sh clang-format-16
tools_venv "ruff~=0.17.7"

# Both checks run, so that one run lists every finding.
status=0
echo "== clang-format"
find src fuzz tools tests -name '*.cpp' -o -name '*.hpp' -o -name '*.h' | sort |
    xargs clang-format-16 --dry-run -Werror || status=1
echo "== ruff"
ruff check --quiet src/cli tests bench tools fuzz || status=1
exit $status
