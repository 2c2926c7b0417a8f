#!/bin/bash
# Runs DGSETUP.EXE in a DOSBox window against a copy of the bundled sample,
# with the stand-in DIMGUARD resident so the update offer comes up too.
#
#   tools/run_dos.sh [BUILD_DIR]       (default: build)
#
# The copy lives in a fresh folder, named at the end, so the build's own
# DIMGUARD.COM stays as built. Type EXIT to close DOSBox.
set -eu
build=${1:-build}
for file in DGSETUP.EXE DIMGUARD.COM; do
    [[ -f $build/$file ]] || { echo "no $build/$file: build with DGSETUP_DOS=ON first" >&2; exit 1; }
done
command -v dosbox >/dev/null || { echo "dosbox is not installed (apt-get install dosbox)" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/dgsetup-dos.XXXXXX")
cp "$build/DGSETUP.EXE" "$build/DIMGUARD.COM" "$dir/"
dosbox -c "mount c \"$dir\"" -c "c:" -c "DIMGUARD" -c "DGSETUP" >/dev/null 2>&1 || true
echo "DIMGUARD.COM as left by DGSETUP: $dir/DIMGUARD.COM"
