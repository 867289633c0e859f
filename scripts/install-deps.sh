#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, and any
# packages named as arguments (scripts/package.sh adds its checkers). Safe to
# run again: it asks apt only for what is missing.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config git ccache clang-format-14 clang-tidy-14
    qt6-base-dev libgl-dev
    libcli11-dev
    scdoc
    libgtest-dev libgmock-dev libbenchmark-dev
    libcrypto++-dev libcrypto++-utils libssl-dev libgcrypt20-dev libbotan-2-dev
    libmagic-dev
    xvfb openbox xdotool x11-utils
    clang-14 libclang-rt-14-dev llvm-14
    "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
