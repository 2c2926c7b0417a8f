#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config python3
  libtermkey-dev libgtest-dev libbenchmark-dev
  g++-multilib dosbox
  qemu-system-x86 qemu-utils mtools dosfstools fdisk perl
  clang libclang-rt-14-dev libunibilium-dev
  wasi-libc lld binaryen chromium chromium-driver python3-selenium
  groff-base man-db bsdextrautils dpkg-dev file unzip
  g++-mingw-w64-x86-64-posix wine wine64 googletest
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
