#!/bin/sh
# A fifth platform is one folder: platform/host copied to platform/mini with
# a platform.cmake of its own, and a configure for it gives exactly what that
# file asks for, both ways round: the signature search, the POSIX host's
# tests, the builds beside, the package rules.
#   platform_folder_test.sh SOURCE_DIR CMAKE
set -eu
source_dir=$1
cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/src"
(cd "$source_dir" && find . -path './build*' -prune -o -path './.git' -prune -o -type f -print) |
  while read -r file; do
    mkdir -p "$work/src/$(dirname "$file")"
    cp "$source_dir/$file" "$work/src/$file"
  done
cp -r "$work/src/platform/host" "$work/src/platform/mini"

fail() { echo "FAIL: $*" >&2; exit 1; }

# configure SAMPLED HOST_TESTS SIDE_BUILDS PACKAGE_RULES: a build folder for
# platform/mini as asked.
configure() {
  cat > "$work/src/platform/mini/platform.cmake" <<SETTINGS
set(DGSETUP_SAMPLED_SEARCH $1)
set(DGSETUP_DISK_IMAGES ON)
set(DGSETUP_NAME_SIZE 4096)
set(DGSETUP_TOOLS_AND_TESTS ON)
set(DGSETUP_HOST_TESTS $2)
set(DGSETUP_PLATFORM_TESTS "")
set(DGSETUP_PACKAGE_RULES "$4")
set(DGSETUP_SIDE_BUILDS "$3")
SETTINGS
  build="$work/build-$1-$2"
  "$cmake" -S "$work/src" -B "$build" -DDGSETUP_PLATFORM=mini -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    >"$build.log" 2>&1 || { cat "$build.log"; fail "configure for platform/mini"; }
}

# the search setting the core's target_file.cpp is compiled with, once
search_settings() {
  grep -o 'DGSETUP_SAMPLED_SEARCH=[0-9]' "$1/compile_commands.json" | sort | uniq -c | sed 's/^ *//'
}
has_target() { "$cmake" --build "$1" --target help | grep "\.\.\. $2\$" >/dev/null; }

# The byte-by-byte search, no host tests, nothing beside, no packages.
configure OFF OFF "" ""
found=$(search_settings "$build")
case $found in *"DGSETUP_SAMPLED_SEARCH=1"*) fail "sampled search asked off, got: $found" ;; esac
case $found in *"DGSETUP_SAMPLED_SEARCH=0"*) ;; *) fail "no byte-by-byte search: $found" ;; esac
"$cmake" --build "$build" --target dgsetup_core >"$build.core.log" 2>&1 || { cat "$build.core.log"; fail "core build"; }
! grep -q 'redefined' "$build.core.log" || fail "the search setting given twice"
has_target "$build" dgsetup_unit_tests || fail "no portable unit tests"
! has_target "$build" dgsetup_host_unit_tests || fail "host tests asked off, built"
! has_target "$build" dgsetup_dos || fail "no builds beside asked, DOS built"
! has_target "$build" dgsetup_web || fail "no builds beside asked, web page built"
! has_target "$build" dgsetup_windows || fail "no builds beside asked, Windows built"
[ ! -e "$build/CPackConfig.cmake" ] || fail "no package rules asked, packages made"

# The sampled search, the host tests and the POSIX package rules.
configure ON ON "" cmake/install_package.cmake
found=$(search_settings "$build")
case $found in *"DGSETUP_SAMPLED_SEARCH=0"*) fail "sampled search asked on, got: $found" ;; esac
case $found in *"DGSETUP_SAMPLED_SEARCH=1"*) ;; *) fail "no sampled search: $found" ;; esac
has_target "$build" dgsetup_host_unit_tests || fail "host tests asked, not built"
[ -e "$build/CPackConfig.cmake" ] || fail "package rules asked, none"
echo "platform/mini configured as its platform.cmake asks, both ways"
