#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing,
# fetches Debian's source of the libtermkey we link, which the fuzz target
# fuzz_keys builds under the sanitizers, and the pinned axe-core the page's
# accessibility tests load. Configure, build and tests never fetch
# anything: everything they need from outside comes from here.
#   tools/setup.sh                 (as root, or with sudo)
#   tools/setup.sh --minimal       only what the Linux programs need, for a
#                                  configure with -DDGSETUP_MINIMAL=ON; fetches nothing else
# DGSETUP_SETUP_DIR (default /var/cache/dgsetup) is the folder set-up owns;
# the source lands in its libtermkey/, where configure looks by default.
set -euo pipefail

minimal=0
case "${1:-}" in
--minimal) minimal=1 ;;
"") ;;
*)
  echo "usage: tools/setup.sh [--minimal]" >&2
  exit 2
  ;;
esac

setup_dir=${DGSETUP_SETUP_DIR:-/var/cache/dgsetup}
# The Linux programs: a compiler, CMake, make, and libtermkey through pkg-config.
minimal_packages=(cmake g++ make pkg-config libtermkey-dev)
packages=(
  "${minimal_packages[@]}" python3 clang-format
  libgtest-dev libbenchmark-dev
  g++-multilib dosbox
  qemu-system-x86 qemu-utils mtools dosfstools fdisk perl
  clang libclang-rt-14-dev libunibilium-dev
  wasi-libc libc++-14-dev-wasm32 lld llvm binaryen chromium chromium-driver python3-selenium
  groff-base man-db bsdextrautils dpkg-dev file unzip lintian
  g++-mingw-w64-x86-64-posix wine wine64 googletest
  shellcheck
  exfatprogs ntfs-3g
  firefox-esr
)
[ "$minimal" = 0 ] || packages=("${minimal_packages[@]}")

# step WHAT PURPOSE REMEDY COMMAND...: runs the command; when it fails, says
# what failed, what it is for and what to do, and passes its status on.
step() {
  local what=$1 purpose=$2 remedy=$3 status=0
  shift 3
  # Apart, so that set -e holds inside it: a test of its status would turn
  # set -e off for every command the step runs.
  "$@" &
  wait $! || status=$?
  [ "$status" -eq 0 ] && return 0
  {
    echo "tools/setup.sh: $what failed (status $status)."
    echo "  It is for: $purpose."
    echo "  What to do: $remedy."
  } >&2
  return "$status"
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm itself comes with some Node.js packages; Debian's is its own package.
[ "$minimal" = 1 ] || command -v npm >/dev/null || missing+=(npm)

termkey_version() { dpkg-query -W -f='${Version}' libtermkey-dev 2>/dev/null || true; }
# The version a fetched source is of: the first line of its Debian changelog.
termkey_ready() {
  [ -f "$setup_dir/libtermkey/termkey.c" ] &&
    [ "$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$setup_dir/libtermkey/debian/changelog" 2>/dev/null)" = "$(termkey_version)" ]
}

as_root=()
if [ "$(id -u)" -ne 0 ] && { [ ${#missing[@]} -gt 0 ] || { [ "$minimal" = 0 ] && ! termkey_ready; }; }; then
  if ! command -v sudo >/dev/null; then
    echo "tools/setup.sh must run as root to install Debian packages and to write $setup_dir," >&2
    echo "and there is no sudo here: run it as root (for example: su -c '$0${1:+ $1}')." >&2
    [ ${#missing[@]} -eq 0 ] || echo "missing packages: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  step "apt-get update" "the package lists, to install ${missing[*]}" \
    "check the network and the apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d/), then run tools/setup.sh again" \
    "${as_root[@]}" apt-get update -qq
  step "installing the Debian packages" "building the programs$([ "$minimal" = 1 ] || echo ' and running the tests')" \
    "read apt-get's message above; 'apt-get install ${missing[*]}' by hand shows the same, then run tools/setup.sh again" \
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ "$minimal" = 1 ]; then
  echo "set-up for the Linux programs done: configure with -DDGSETUP_MINIMAL=ON"
  exit 0
fi

# Debian's source of the very libtermkey version installed, through a
# deb-src list made from the machine's own deb entries, in a folder of its
# own: the machine's apt configuration and lists are never touched.
fetch_termkey_source() {
  local version work list f apt_options
  version=$(termkey_version)
  work=$(mktemp -d)
  # shellcheck disable=SC2064  # the folder is known now, and the trap outlives this function
  trap "rm -rf '$work'" EXIT
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  list=$work/sources.list
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && uris != "" && enabled != "no") {
          n = split(uris, u, " "); m = split(suites, s, " ")
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
            printf "deb-src %s%s %s %s\n", (signed != "" ? "[signed-by=" signed "] " : ""), u[i], s[j], comps
        }
        types = uris = suites = comps = signed = enabled = ""
      }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
        if (key == "types") types = $0; else if (key == "uris") uris = $0
        else if (key == "suites") suites = $0; else if (key == "components") comps = $0
        else if (key == "signed-by") signed = $0; else if (key == "enabled") enabled = tolower($0) }
      END { flush() }' "$f" >>"$list"
  done
  [ -s "$list" ] || { echo "no deb entries in the apt sources to make a deb-src list from" >&2; return 1; }

  apt_options=(-o "Dir::Etc::sourcelist=$list" -o Dir::Etc::sourceparts=- -o "Dir::State::Lists=$work/lists"
    -o "Dir::Cache=$work/cache" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    -o APT::Sandbox::User=root -o Debug::NoLocking=1)
  chmod 755 "$work"
  "${as_root[@]}" apt-get "${apt_options[@]}" -qq update
  mkdir -p "$work/src"
  (cd "$work/src" && "${as_root[@]}" apt-get "${apt_options[@]}" -qq --download-only source "libtermkey=$version" >/dev/null)
  (cd "$work/src" && "${as_root[@]}" dpkg-source --no-check -x libtermkey_*.dsc unpacked >/dev/null)
  "${as_root[@]}" mkdir -p "$setup_dir"
  "${as_root[@]}" rm -rf "$setup_dir/libtermkey"
  "${as_root[@]}" cp -R "$work/src/unpacked" "$setup_dir/libtermkey"
  "${as_root[@]}" rm -rf "$work/src" "$work/lists" "$work/cache"
  echo "libtermkey $version source in $setup_dir/libtermkey"
}
if ! termkey_ready; then
  step "fetching Debian's source of libtermkey $(termkey_version)" \
    "the fuzz test fuzz_keys, which builds libtermkey under the sanitizers (it is skipped without it)" \
    "make sure the apt sources' mirror also serves sources (deb-src), then run tools/setup.sh again" \
    fetch_termkey_source
fi

# The web page's tests load axe-core into the browser: the version its lock
# file pins, into tools/web-test-packages/node_modules (the tests fail without it).
axe_core() {
  local packages_dir pinned installed
  packages_dir="$(cd "$(dirname "$0")" && pwd)/web-test-packages"
  pinned=$(sed -n 's/.*"axe-core": "\(.*\)".*/\1/p' "$packages_dir/package.json")
  installed=$(sed -n 's/^  "version": "\(.*\)".*/\1/p' "$packages_dir/node_modules/axe-core/package.json" 2>/dev/null || true)
  if [ ! -f "$packages_dir/node_modules/axe-core/axe.min.js" ] || [ "$installed" != "$pinned" ]; then
    (cd "$packages_dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}
# Last, so that nothing else waits on it: the build and every other test can
# go on without it.
step "npm ci in tools/web-test-packages (axe-core from the npm registry)" \
  "the web page's accessibility tests only (web_accessibility and the cases that run axe-core); everything else is installed" \
  "behind a proxy with a certificate authority of its own, point npm at it: NODE_EXTRA_CA_CERTS=/path/to/proxy-ca.pem tools/setup.sh (or 'npm config set cafile /path/to/proxy-ca.pem'), then run tools/setup.sh again; to build and run DGSETUP alone, tools/setup.sh --minimal needs no npm" \
  axe_core
