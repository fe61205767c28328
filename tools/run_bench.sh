#!/usr/bin/env bash
# Installs brelk and the benchmark's baselines (orjson, msgspec) into a
# virtual environment and prints the benchmark table. Arguments go to
# bench/run.py (for example: --sizes 1 10 --repeats 3); then bench/geometry.py
# times `brelk obj` on the largest map.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/find_python.sh

venv=build/venv-bench
python=$(find_python 3.12)
"$python" -m venv --clear "$venv"
"$venv/bin/python" -m pip install --quiet . -r bench/requirements.txt
cd bench
"../$venv/bin/python" run.py "$@"
"../$venv/bin/python" geometry.py
