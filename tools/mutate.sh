#!/usr/bin/env bash
# Mutation campaign, run by hand: puts one small fault at a time into a
# scratch copy of the sources, rebuilds, runs the whole test suite (the
# DOSBox cases included) and records whether some test failed (killed) or
# none did (survived). The tree you run it from is never changed.
#
#   tools/mutate.sh [--list FILE] [--rev REV] [--work DIR] [--only TEXT] [--keep]
#                   [--check] [--define NAME=VALUE]... [--tests REGEX] [--jobs N]
#
#   --list FILE  the faults (default tools/mutations.txt; format described there)
#   --rev REV    take the sources from that commit instead of the working tree
#   --work DIR   scratch folder (default: a fresh one under TMPDIR, removed
#                afterwards); reusing one keeps its build and saves time
#   --only TEXT  only the faults whose file or description contains TEXT
#   --keep       keep the scratch folder
#   --check      only check that every fault's snippet is found, build nothing
#   --define NAME=VALUE  a cache setting for the scratch build, such as
#                DGSETUP_FUZZ_SECONDS=3 to keep each run short
#   --tests REGEX  run only the tests ctest -R picks (default: all of them);
#                the baseline run uses the same choice
#   --jobs N     parallel builds and tests (default 8); fewer on a shared machine
#
# Prints one line per fault and a killed/total table per folder; the same
# lines go to WORK/results.txt. A fault whose snippet is not found exactly
# once, or which does not build, is listed but not counted.
set -euo pipefail

# The repository you run it in (the script may be a copy elsewhere).
here=$(git rev-parse --show-toplevel)
list=$here/tools/mutations.txt
rev=''
work=''
only=''
keep=0
check=0
defines=()
tests=''
jobs=8
while [[ $# -gt 0 ]]; do
    case $1 in
        --list) list=$(realpath "$2"); shift 2 ;;
        --rev) rev=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --only) only=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        --check) check=1; shift ;;
        --define) defines+=("-D$2"); shift 2 ;;
        --tests) tests=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        *) sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done
[[ -f $list ]] || { echo "no fault list $list" >&2; exit 2; }

made_work=0
if [[ -z $work ]]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/dgsetup-mutate.XXXXXX")
    made_work=1
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
src=$work/src
build=$work/build
results=$work/results.txt

# The file under a fault right now, and its original content.
current=''
saved=$work/original.saved

restore() {
    if [[ -n $current ]]; then
        # A fresh modification time, so the next build recompiles it.
        cat "$saved" >"$src/$current"
        current=''
    fi
}
finish() {
    local status=$?
    restore
    if [[ $made_work == 1 && $keep == 0 ]]; then rm -rf "$work"; else echo "scratch folder: $work"; fi
    exit "$status"
}
trap finish EXIT
trap 'echo "interrupted" >&2; exit 130' INT TERM HUP

# ---- the scratch copy ----------------------------------------------------

# Fresh modification times (tar -m): a reused build must not keep objects
# of an earlier fault.
rm -rf "$src"
mkdir -p "$src"
if [[ -n $rev ]]; then
    git -C "$here" archive "$rev" | tar -x -m -C "$src"
else
    # Tracked and new files as they are now; deleted ones left out.
    (cd "$here" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
        tar -c --null -T - -f -) | tar -x -m -C "$src"
fi

build_tree() { cmake --build "$build" -j"$jobs" >"$work/build.log" 2>&1; }
# An array: the faults' loop runs with IFS set to a line break.
chosen_tests=()
[[ -z $tests ]] || chosen_tests=(-R "$tests")
run_tests() {
    ctest --test-dir "$build" -j"$jobs" --timeout 90 --output-on-failure "${chosen_tests[@]}" >"$work/test.log" 2>&1
}
failed_tests() {
    sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|SEGFAULT\|Subprocess aborted\|Exception\).*/\1/p' \
        "$work/test.log" | sed -n 1,3p | paste -sd, -
}

baseline() {
    echo "building the unchanged sources in $work"
    cmake -S "$src" -B "$build" "${defines[@]}" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
    build_tree || { tail -30 "$work/build.log"; exit 1; }
    if ! run_tests; then
        echo "the unchanged sources already fail their tests: nothing to measure" >&2
        tail -30 "$work/test.log" >&2
        exit 1
    fi
}
[[ $check == 1 ]] || baseline

# ---- the faults ------------------------------------------------------------

# folder_of FILE: storage, dialogue, resident, platform/host, platform/dos ...
folder_of() {
    case $1 in
        platform/*/*) echo "${1%/*}" ;;
        */*) echo "${1%%/*}" ;;
        *) echo . ;;
    esac
}

declare -A killed total
: >"$results"
report() {
    printf '%s\n' "$1" | tee -a "$results"
}

# try FILE DESCRIPTION ORIGINAL REPLACEMENT
try() {
    local file=$1 what=$2 original=$3 replacement=$4
    [[ -z $only || $file == *"$only"* || $what == *"$only"* ]] || return 0
    local path=$src/$file
    if [[ ! -f $path ]]; then
        report "NOFILE    $file: $what"
        return 0
    fi
    local content
    content=$(cat "$path"; printf x)
    content=${content%x}
    if [[ $content != *"$original"* || $content == *"$original"*"$original"* ]]; then
        report "NOMATCH   $file: $what"
        return 0
    fi
    if [[ $check == 1 ]]; then
        report "FOUND     $file: $what"
        return 0
    fi
    cp "$path" "$saved"
    current=$file
    printf '%s' "${content/"$original"/"$replacement"}" >"$path"
    local verdict detail=''
    if ! build_tree; then
        verdict=NOBUILD
    elif run_tests; then
        verdict=SURVIVED
    else
        verdict=KILLED
        detail=" [$(failed_tests)]"
    fi
    restore
    local folder
    folder=$(folder_of "$file")
    if [[ $verdict != NOBUILD ]]; then
        total[$folder]=$((${total[$folder]:-0} + 1))
        [[ $verdict == KILLED ]] && killed[$folder]=$((${killed[$folder]:-0} + 1))
    fi
    report "$(printf '%-9s %s: %s%s' "$verdict" "$file" "$what" "$detail")"
}

# The list: blocks of "@ FILE: DESCRIPTION", then the original's lines
# ("- " each), then the replacement's ("+ " each; "+" alone for nothing),
# ended by a blank line; lines starting with # between blocks.
file='' what='' original=() replacement=() lineno=0
flush() {
    [[ -n $file ]] || return 0
    [[ ${#original[@]} -gt 0 && ${#replacement[@]} -gt 0 ]] || { echo "$list:$lineno: fault without - or +" >&2; exit 2; }
    local IFS=$'\n'
    try "$file" "$what" "${original[*]}" "${replacement[*]}"
    file='' original=() replacement=()
}
while IFS= read -r line || [[ -n $line ]]; do
    lineno=$((lineno + 1))
    case $line in
        '') flush ;;
        '#'*) ;;
        '@ '*)
            flush
            line=${line#@ }
            file=${line%%: *}
            what=${line#*: }
            ;;
        '- '*)
            [[ -n $file && ${#replacement[@]} == 0 ]] || { echo "$list:$lineno: - out of place" >&2; exit 2; }
            original+=("${line#- }")
            ;;
        '+ '* | '+')
            [[ -n $file && ${#original[@]} -gt 0 ]] || { echo "$list:$lineno: + out of place" >&2; exit 2; }
            line=${line#+}
            replacement+=("${line# }")
            ;;
        *) echo "$list:$lineno: cannot read: $line" >&2; exit 2 ;;
    esac
done <"$list"
flush

[[ $check == 1 ]] && exit 0
# The last build holds a fault's object files no more, but leave it clean.
build_tree || true

# ---- the figures -------------------------------------------------------------

report ""
report "$(printf '%-16s %s' folder killed/total)"
all_killed=0 all_total=0
for folder in $(printf '%s\n' "${!total[@]}" | sort); do
    report "$(printf '%-16s %d/%d' "$folder" "${killed[$folder]:-0}" "${total[$folder]}")"
    all_killed=$((all_killed + ${killed[$folder]:-0}))
    all_total=$((all_total + total[$folder]))
done
report "$(printf '%-16s %d/%d' all "$all_killed" "$all_total")"
