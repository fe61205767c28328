#!/usr/bin/env bash
# Installs clang 16's Debian packages, unless they are already there:
#
#   bash tools/install_clang.sh [PACKAGE...]
#
# By default the compiler with its sanitizer and libFuzzer runtimes; the
# style check asks for clang-format-16 alone. (clang 14, Debian 12's default,
# cannot compile std::source_location with libstdc++ 12.)
set -euo pipefail

packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(clang-16 libclang-rt-16-dev)
if dpkg -s "${packages[@]}" >/dev/null 2>&1; then
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "${packages[*]} missing; run as root, or: sudo apt-get install ${packages[*]}" >&2
    exit 1
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${packages[@]}" >/dev/null
