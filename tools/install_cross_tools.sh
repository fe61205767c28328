#!/usr/bin/env bash
# Installs the cross compilers and emulators that run the core's tests built
# for Windows (MinGW-w64, Wine) and aarch64 Linux (GCC, qemu-user) from
# Debian's packages, unless they are already there.
set -euo pipefail

packages=(g++-mingw-w64-x86-64-posix wine64 g++-aarch64-linux-gnu qemu-user)
if dpkg -s "${packages[@]}" >/dev/null 2>&1; then
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "cross tools are missing; run as root, or: sudo apt-get install ${packages[*]}" >&2
    exit 1
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
