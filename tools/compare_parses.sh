#!/usr/bin/env bash
# Compares what the parser of the working tree and that of another revision
# (default: HEAD) make of the same texts: every tree's nodes and every
# failure. Prints how many texts were compared and exits non-zero at the
# first difference. Usage: bash tools/compare_parses.sh [REVISION]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/tools_venv.sh
tools_venv cmake ninja
revision=${1:-HEAD}

base=build/compare-base
rm -rf "$base"
git worktree prune
git worktree add --force --detach "$base/src" "$revision" >/dev/null

# SOURCE_DIR BUILD_DIR: builds parse_outcomes against the core of the checkout
# in SOURCE_DIR (tools/compare/CMakeLists.txt, with the compiler CMake picks,
# the same for both) and prints the outcomes of the texts.
outcomes() {
    cmake -S tools/compare -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELK_SOURCE_DIR="$(realpath "$1")" \
        -DPython_EXECUTABLE="$PWD/build/venv-tools/bin/python" >/dev/null
    cmake --build "$2" --target parse_outcomes >/dev/null
    "$2/parse_outcomes" <build/compare-texts
}

build/venv-tools/bin/python tools/parse_inputs.py >build/compare-texts
outcomes "$base/src" "$base/build" >build/compare-before.txt
outcomes . build/compare-tree >build/compare-after.txt
git worktree remove --force "$base/src"

echo "$(wc -l <build/compare-after.txt) texts compared"
cmp build/compare-before.txt build/compare-after.txt && echo "identical trees and failures"
