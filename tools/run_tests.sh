#!/usr/bin/env bash
# Checks the style (clang-format, ruff); builds one abi3 wheel, installs it
# into a fresh virtual environment for each supported Python and runs the
# whole test suite in each; then replays the C++ fuzz target's seed corpus
# and compiles every C++ source for Windows and macOS.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/find_python.sh

echo "== Style"
bash tools/check_style.sh

versions=(3.12 3.13)
wheel_dir=build/wheel
rm -rf "$wheel_dir"

# Every Python first, so that a missing one stops the run before any work.
for version in "${versions[@]}"; do find_python "$version" >/dev/null; done
builder=$(find_python "${versions[0]}")
"$builder" -m pip wheel --quiet --no-deps --wheel-dir "$wheel_dir" .
wheel=$(ls "$wheel_dir"/brelk-*.whl)

for version in "${versions[@]}"; do
    venv=build/venv-$version
    echo "== Python $version"
    python=$(find_python "$version")
    "$python" -m venv --clear "$venv"
    "$venv/bin/python" -m pip install --quiet "$wheel" -r tests/requirements.txt
    "$venv/bin/python" -m pytest -q -p no:cacheprovider tests
done

echo "== C++ fuzz target replays"
bash tools/run_replays.sh

echo "== Every C++ source compiled for Windows and macOS"
bash tools/run_cross_checks.sh --compile
