#!/usr/bin/env bash
# Installs brelk into a virtual environment and shows the outline of the
# sample file (or of the file given) with the brelk command.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/find_python.sh

venv=build/venv-example
python=$(find_python 3.12)
"$python" -m venv --clear "$venv"
"$venv/bin/python" -m pip install --quiet .
"$venv/bin/brelk" tree "${1:-examples/room.t3d}"
