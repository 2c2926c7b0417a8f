#!/bin/bash
# What the resident scan costs DGSETUP.EXE on a slow PC: DOSBox at a fixed
# speed (386, normal core, so emulated time follows the wall clock), one
# session that restores the defaults (R, then the scan of all memory with
# nothing resident) against one that quits at once (Q). The difference is
# the scan and the save. Best of a few sessions each. Run by hand:
#
#   bench/dos_scan_bench.sh BUILD_DIR [CYCLES...]      (default 1000 3000)
#
# RUNS=N sets the sessions per figure (default 3).
set -eu
# shellcheck source=../tests/dos/lib/dosbox_session.sh
source "$(dirname "$0")/../tests/dos/lib/dosbox_session.sh"

[[ $# -ge 1 ]] || { echo "usage: $0 BUILD_DIR [CYCLES...]" >&2; exit 2; }
build=$1
shift
speeds=("$@")
[[ ${#speeds[@]} -gt 0 ]] || speeds=(1000 3000)
runs=${RUNS:-3}
command -v dosbox >/dev/null || { echo "dosbox is not installed" >&2; exit 1; }
for f in DGSETUP.EXE DIMGUARD.COM tests/dos/KEYFEED.COM; do
    [[ -f $build/$f ]] || { echo "$build/$f is missing: build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/dgsetup-scan-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
dir=$work/c
mkdir -p "$dir" "$work/home"
cp "$build/DGSETUP.EXE" "$build/tests/dos/KEYFEED.COM" "$dir/"

# session KEYWORD CYCLES: seconds of one whole DOSBox session in which
# DGSETUP gets the one key.
session() {
    cp "$build/DIMGUARD.COM" "$dir/DIMGUARD.COM"
    echo "$1" >"$dir/KEYS.TXT"
    rm -f "$dir/DONE.TXT"
    printf '%s\r\n' "KEYFEED KEYS.TXT" "DGSETUP > OUT.TXT" "ECHO done > DONE.TXT" "exit" >"$dir/RUN.BAT"
    local start end
    start=$(date +%s.%N)
    dosbox_session "$work" "$dir" core=normal cputype=386 "cycles=fixed $2"
    end=$(date +%s.%N)
    [[ -f $dir/DONE.TXT ]] || { echo "the DOSBox session did not finish" >&2; exit 1; }
    echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
}

# best KEYWORD CYCLES: the shortest of the sessions.
best() {
    local i t lowest=''
    for ((i = 0; i < runs; ++i)); do
        t=$(session "$1" "$2")
        if [[ -z $lowest ]] || awk -v a="$t" -v b="$lowest" 'BEGIN { exit !(a < b) }'; then lowest=$t; fi
    done
    echo "$lowest"
}

printf '%-8s %10s %10s %10s\n' cycles 'R (s)' 'Q (s)' 'scan (s)'
for cycles in "${speeds[@]}"; do
    r=$(best 1372 "$cycles")  # r: restore, save, scan
    q=$(best 1071 "$cycles")  # q: quit
    printf '%-8s %10s %10s %10s\n' "$cycles" "$r" "$q" "$(awk -v a="$r" -v b="$q" 'BEGIN { printf "%.2f", a - b }')"
done
