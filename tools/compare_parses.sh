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

outcomes() { # SOURCE_DIR BUILD_DIR: builds the core there and prints the outcomes of the texts
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DPython_EXECUTABLE="$PWD/build/venv-tools/bin/python" >/dev/null
    cmake --build "$2" --target brelk_core >/dev/null
    c++ -std=c++20 -O2 -I"$1/src" tools/parse_outcomes.cpp "$2/libbrelk_core.a" -o "$2/parse_outcomes"
    "$2/parse_outcomes" <build/compare-texts
}

build/venv-tools/bin/python tools/parse_inputs.py >build/compare-texts
outcomes "$base/src" "$base/build" >build/compare-before.txt
outcomes . build/compare-after >build/compare-after.txt
git worktree remove --force "$base/src"

echo "$(wc -l <build/compare-after.txt) texts compared"
cmp build/compare-before.txt build/compare-after.txt && echo "identical trees and failures"
