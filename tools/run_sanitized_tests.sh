#!/usr/bin/env bash
# Builds the core, the fuzz targets' corpus replays and the module with
# AddressSanitizer and UndefinedBehaviorSanitizer (clang 16), then runs the
# replays and the whole test suite against them. Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_clang.sh
source tools/tools_venv.sh
tools_venv cmake ninja

build=build/sanitize
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 \
    -DBRELK_SANITIZE=ON -DBRELK_TESTS=ON -DPython_EXECUTABLE="$PWD/build/venv-tools/bin/python" >/dev/null
cmake --build "$build" --target fuzz_parse platform_test byte_runs_test int_fits_test
ctest --test-dir "$build" --output-on-failure

# The module too, installed with the rest of the package into a virtual
# environment of its own.
venv=build/venv-sanitize
python=$(find_python 3.12)
"$python" -m venv --clear "$venv"
"$venv/bin/python" -m pip install --quiet --disable-pip-version-check -r tests/requirements.txt \
    --config-settings=build-dir=build/sanitize-module --config-settings=cmake.build-type=RelWithDebInfo \
    --config-settings=cmake.define.CMAKE_CXX_COMPILER=clang++-16 --config-settings=cmake.define.BRELK_SANITIZE=ON .

# The interpreter is not built with the sanitizers, so their runtime is
# loaded first. Leak reports are off: the interpreter keeps memory until exit
# by design (tests/test_leaks.py measures the module's own). Sanitized
# frames are larger (the core counts 8 KiB a level), so the main thread gets
# a stack that still holds 1024 levels.
ulimit -s 65536
LD_PRELOAD="$(clang++-16 -print-file-name=libclang_rt.asan-x86_64.so)" \
    ASAN_OPTIONS=detect_leaks=0 \
    "$venv/bin/python" -m pytest -q -p no:cacheprovider tests
