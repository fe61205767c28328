#!/usr/bin/env bash
# Installs clang 16 with its sanitizer and libFuzzer runtimes from Debian's
# packages, unless they are already there. (clang 14, Debian 12's default,
# cannot compile std::source_location with libstdc++ 12.)
set -euo pipefail

packages=(clang-16 libclang-rt-16-dev)
if command -v clang++-16 >/dev/null 2>&1 && dpkg -s "${packages[@]}" >/dev/null 2>&1; then
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "clang 16 is missing; run as root, or: sudo apt-get install ${packages[*]}" >&2
    exit 1
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${packages[@]}" >/dev/null
