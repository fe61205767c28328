#!/usr/bin/env bash
# Compiles every C++ source for Windows and macOS (--compile), and runs the
# core's tests built for Windows under Wine and for aarch64 Linux under
# qemu-user (--run). zig's clang comes from PyPI into build/venv-tools; --run
# installs Debian's cross compilers and emulators (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/tools_venv.sh
tools_venv cmake ninja ziglang
if [[ " $* " == *" --run "* ]]; then
    bash tools/install_cross_tools.sh
fi
python tools/cross_check.py "$@"
