#!/usr/bin/env bash
# Builds the C++ fuzz targets as replays of their seed corpora, and the core's
# platform, byte-run and int-range tests, with the default C++ compiler, and
# runs them as tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/tools_venv.sh
tools_venv cmake ninja

build=build/replays
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELK_TESTS=ON \
    -DPython_EXECUTABLE="$PWD/build/venv-tools/bin/python" >/dev/null
cmake --build "$build" --target fuzz_parse platform_test byte_runs_test int_fits_test
ctest --test-dir "$build" --output-on-failure
