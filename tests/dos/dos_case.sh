#!/bin/bash
# Runs one case of DGSETUP.EXE or DGSET.EXE under DOS and checks what comes back.
#
#   dos_case.sh CASE --engine dosbox|freedos --exe DGSETUP.EXE --standin STANDIN.BIN
#               --check DGCHECK.COM --feed KEYFEED.COM --errto ERRTO.COM
#               --tailrun TAILRUN.COM --endqemu ENDQEMU.COM --make-sample dgsetup_make_sample --key 0xA7
#               --texts expected_text
#               [--freedos-image FLOPPY.img] [--host-dgsetup dgsetup] [--dgset DGSET.EXE]
#   dos_case.sh --list ENGINE     the cases that run on ENGINE, one a line
#                                 (CMake registers a test for each)
#
# One DOS session per case: DOSBox with a folder mounted as C:, or FreeDOS
# booted from a copy of its floppy in QEMU with the work files on a second
# floppy (B:). Neither engine hands anything back but files: every DGSETUP
# run goes through ERRTO, which puts its error stream and its end (type and
# code) into files, as it does for the key feeder's report; stdout is
# redirected per run; target files and resident records (from DGCHECK) are
# compared here, the texts with what the expected_text tool prints.
#
#   lib/session.sh     what DOS sees: the batch file, samples, runs, keys
#   lib/engines.sh     DOSBox (lib/dosbox_session.sh) and FreeDOS under QEMU
#   lib/qemu_monitor.pl  the client of QEMU's monitor (typed keys, the screen)
#   lib/checks.sh      the expectations, and the sabotage of one of them
#   lib/texts.sh       the expected texts, from expected_text
#   lib/fixtures.sh    targets and keys more than one case uses
#   cases/*.sh         the cases: "dos_case NAME ENGINE...", setup_NAME, check_NAME
#
# Exit status: 0 passed, 1 a check or the set-up failed, 2 usage, 77 the
# engine cannot run here (the FreeDOS floppy is missing).
# DOS_KEEP=1 keeps the work folder for a look afterwards.
# DOS_CASE_SABOTAGE=output|error|status|file|resident|keys turns the first
# expectation of that kind wrong on purpose: the case must then fail.
set -Eeuo pipefail
DOS_LIB=$(dirname "${BASH_SOURCE[0]}")/lib
DOS_CASES=$(dirname "${BASH_SOURCE[0]}")/cases

# dos_case NAME ENGINE...: declares a case and the engines it runs on; its
# file defines setup_NAME and check_NAME beside it.
case_names=()
declare -A case_engines=()
dos_case() {
    case_names+=("$1")
    case_engines[$1]=" ${*:2} "
}

# shellcheck source=lib/dosbox_session.sh
source "$DOS_LIB/dosbox_session.sh"
# shellcheck source=lib/session.sh
source "$DOS_LIB/session.sh"
# shellcheck source=lib/engines.sh
source "$DOS_LIB/engines.sh"
# shellcheck source=lib/checks.sh
source "$DOS_LIB/checks.sh"
# shellcheck source=lib/texts.sh
source "$DOS_LIB/texts.sh"
# shellcheck source=lib/fixtures.sh
source "$DOS_LIB/fixtures.sh"
# Every case file; each declares its own cases.
for part in "$DOS_CASES"/*.sh; do
    # shellcheck source=/dev/null
    source "$part"
done

usage() {
    echo "usage: $0 CASE --engine dosbox|freedos --exe F --standin F --check F --feed F" \
        "--errto F --tailrun F --endqemu F --make-sample F --key N --texts F [--freedos-image F]" \
        "[--host-dgsetup F] [--dgset F]" >&2
    echo "       $0 --list dosbox|freedos" >&2
    exit 2
}

[[ $# -ge 1 ]] || usage
if [[ $1 == --list ]]; then
    [[ $# -eq 2 && ($2 == dosbox || $2 == freedos) ]] || usage
    for name in "${case_names[@]}"; do
        [[ ${case_engines[$name]} != *" $2 "* ]] || echo "$name"
    done
    exit 0
fi
case_name=$1
shift
engine='' exe='' standin='' check='' feed='' errto='' tailrun_com='' endqemu='' make_sample='' key='' texts=''
freedos_image='' host_dgsetup='' dgset_exe=''
# shellcheck disable=SC2034  # host_dgsetup and tailrun_com are for the case files
while [[ $# -ge 2 ]]; do
    case $1 in
        --engine) engine=$2 ;;
        --exe) exe=$2 ;;
        --standin) standin=$2 ;;
        --check) check=$2 ;;
        --feed) feed=$2 ;;
        --errto) errto=$2 ;;
        --tailrun) tailrun_com=$2 ;;
        --endqemu) endqemu=$2 ;;
        --make-sample) make_sample=$2 ;;
        --key) key=$(($2)) ;;
        --texts) texts=$2 ;;
        --freedos-image) freedos_image=$2 ;;
        --host-dgsetup) host_dgsetup=$2 ;;
        --dgset) dgset_exe=$2 ;;
        *) usage ;;
    esac
    shift 2
done
[[ $# -eq 0 && -n $exe && -n $standin && -n $check && -n $feed && -n $errto && -n $tailrun_com && -n $endqemu &&
    -n $make_sample && -n $key && -n $texts ]] || usage
[[ $engine == dosbox || $engine == freedos ]] || usage
if [[ -z ${case_engines[$case_name]:-} ]]; then
    echo "unknown case $case_name; cases: ${case_names[*]}" >&2
    exit 2
fi
if [[ ${case_engines[$case_name]} != *" $engine "* ]]; then
    echo "$case_name runs on${case_engines[$case_name]% } only" >&2
    exit 2
fi

# Any command that fails outside a check (a set-up step, a copy, a tool),
# in a function too (-E), ends the case as failed, with the place it happened.
trap 'echo "FAIL [$case_name/$engine]: command failed (status $?) at ${BASH_SOURCE[0]##*/} line $LINENO: $BASH_COMMAND"' ERR

case $engine in
    dosbox)
        command -v dosbox >/dev/null || { echo "dosbox is not installed (tools/setup.sh)" >&2; exit 1; }
        ;;
    freedos)
        if [[ -z $freedos_image || ! -f $freedos_image ]]; then
            echo "SKIP: no FreeDOS floppy at '${freedos_image}' (set DGSETUP_FREEDOS_IMAGE)"
            exit 77
        fi
        for tool in qemu-system-i386 mcopy mkfs.fat perl; do
            command -v $tool >/dev/null || { echo "$tool is not installed (tools/setup.sh)" >&2; exit 1; }
        done
        ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/dgsetup-dos.XXXXXX")
dir=$work/c
mkdir -p "$dir" "$work/home"
qemu_pid=''
cleanup() {
    [[ -z $qemu_pid ]] || kill "$qemu_pid" 2>/dev/null || true
    if [[ ${DOS_KEEP:-} == 1 ]]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

cp "$exe" "$dir/DGSETUP.EXE"
cp "$check" "$dir/DGCHECK.COM"
cp "$feed" "$dir/KEYFEED.COM"
cp "$errto" "$dir/ERRTO.COM"
[[ -z $dgset_exe ]] || cp "$dgset_exe" "$dir/DGSET.EXE"

"setup_$case_name"
run_dos
"check_$case_name"
check_every_run
if [[ -n $sabotage && $sabotage != spent ]]; then
    echo "$case_name: no expectation of kind '$sabotage' to spoil"
    exit 2
fi
if [[ $failures -gt 0 ]]; then
    echo "$case_name: $failures check(s) failed"
    exit 1
fi
echo "$case_name: passed"
