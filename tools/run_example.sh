#!/usr/bin/env bash
# Installs brelk into a virtual environment and prints what the sample file holds.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/find_python.sh

venv=build/venv-example
"$(find_python 3.12)" -m venv --clear "$venv"
"$venv/bin/python" -m pip install --quiet .
"$venv/bin/python" examples/show_t3d.py "${1:-examples/room.t3d}"
