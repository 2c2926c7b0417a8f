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
  groff-base man-db bsdextrautils dpkg-dev file unzip lintian
  g++-mingw-w64-x86-64-posix wine wine64 googletest
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm itself comes with some Node.js packages; Debian's is its own package.
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -ne 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The web page's tests load axe-core into the browser: the version its lock
# file pins, into tools/web-test-packages/node_modules (the tests fail without it).
packages_dir="$(cd "$(dirname "$0")" && pwd)/web-test-packages"
pinned=$(sed -n 's/.*"axe-core": "\(.*\)".*/\1/p' "$packages_dir/package.json")
installed=$(sed -n 's/^  "version": "\(.*\)".*/\1/p' "$packages_dir/node_modules/axe-core/package.json" 2>/dev/null || true)
if [ ! -f "$packages_dir/node_modules/axe-core/axe.min.js" ] || [ "$installed" != "$pinned" ]; then
  (cd "$packages_dir" && npm ci --no-audit --no-fund --loglevel=error)
fi
