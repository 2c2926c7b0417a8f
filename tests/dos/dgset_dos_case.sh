#!/bin/bash
# Runs DGSET.EXE from a batch file in DOSBox and checks what comes back:
# the listing, a change, /R against the resident stand-in (read back with
# DGCHECK), and refused lines (status 1 through IF ERRORLEVEL).
#
#   dgset_dos_case.sh --exe DGSET.EXE --standin STANDIN.BIN --check DGCHECK.COM
#                     --make-sample dgsetup_make_sample --key 0xA7
#
# DOSBox always exits 0 and its shell does not redirect stderr: results come
# back as files in the mounted folder, statuses through IF ERRORLEVEL lines.
# DOS_KEEP=1 keeps the folder for a look afterwards.
set -u
# shellcheck source-path=SCRIPTDIR source=dosbox_lib.sh
source "$(dirname "$0")/dosbox_lib.sh"

usage() {
    echo "usage: $0 --exe F --standin F --check F --make-sample F --key N" >&2
    exit 2
}

exe='' standin='' check='' make_sample='' key=''
while [[ $# -ge 2 ]]; do
    case $1 in
        --exe) exe=$2 ;;
        --standin) standin=$2 ;;
        --check) check=$2 ;;
        --make-sample) make_sample=$2 ;;
        --key) key=$(($2)) ;;
        *) usage ;;
    esac
    shift 2
done
[[ $# -eq 0 && -n $exe && -n $standin && -n $check && -n $make_sample && -n $key ]] || usage
command -v dosbox >/dev/null || { echo "dosbox is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dgset-dos.XXXXXX")
dir=$work/c
mkdir -p "$dir"
cleanup() {
    if [[ ${DOS_KEEP:-} == 1 ]]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

cp "$exe" "$dir/DGSET.EXE"
cp "$check" "$dir/DGCHECK.COM"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# sample FILE [options]: a stand-in DIMGUARD with the record the options say.
sample() {
    local file=$1
    shift
    "$make_sample" "$file" --base "$standin" "$@" >/dev/null || { echo "cannot make $file" >&2; exit 1; }
}

lines=()
# dgset RUN WORDS...: one DGSET run; stdout to RUN.OUT, the status to RUN.ST
# as the highest IF ERRORLEVEL that holds.
dgset() {
    local run=$1 n
    shift
    lines+=("DGSET $* > $run.OUT" "ECHO 0 > $run.ST")
    for n in 1 2 255; do lines+=("IF ERRORLEVEL $n ECHO $n >> $run.ST"); done
}

# ---- the batch file ----------------------------------------------------

sample "$dir/DIMGUARD.COM"
sample "$dir/T.COM"
sample "$dir/FAR.COM" --offset 1500 --size 3000 --delay 1091 --keys 0x1E61,0x3042,0x2E63 --password ''
head -c 3000 /dev/zero | tr '\0' 'A' >"$dir/PLAIN.COM"
cp "$dir/DIMGUARD.COM" "$work/DIMGUARD.orig"
cp "$dir/PLAIN.COM" "$work/PLAIN.orig"
cp "$dir/FAR.COM" "$work/FAR.orig"

dgset P1 DIMGUARD.COM
dgset P2 far.com
dgset C1 T.COM delay=7 blank=X password=AB12
dgset P3 T.COM
dgset B1 T.COM delay=61
dgset B2 T.COM delay=5 colour=red
dgset B3 T.COM lock=word:12G4 /R
dgset B4 T.COM delay=5 DELAY=6
dgset B5 /R
dgset H1 /?
dgset F1 NOSUCH.COM delay=5
dgset F2 PLAIN.COM delay=5
lines+=("DIMGUARD" "DGCHECK BEFORE.BIN")
dgset N1 DIMGUARD.COM lock=V
lines+=("DGCHECK AFTER1.BIN")
dgset R1 /R DIMGUARD.COM delay=9 toggle=word:2064 password=
lines+=("DGCHECK AFTER2.BIN")
# A bad line with /R touches neither the file nor memory.
dgset R2 -r DIMGUARD.COM delay=0 blank=ZZ
lines+=("DGCHECK AFTER3.BIN")
lines+=("ECHO done > DONE.TXT" "exit")
printf '%s\r\n' "${lines[@]}" >"$dir/RUN.BAT"

dosbox_headless || {
    fail "the DOSBox run did not finish"
    exit 1
}

# ---- the checks --------------------------------------------------------

expect_status() {
    local got
    got=$(tr -d '\r ' <"$dir/$1.ST" | sed -n '$p')
    [[ $got == "$2" ]] || fail "$1: exit status $got, expected $2"
}

# expect_output RUN: RUN.OUT against the lines on stdin, each ended CR LF.
expect_output() {
    local expected=$work/$1.expected
    sed 's/$/\r/' >"$expected"
    [[ -s $expected ]] || : >"$expected"
    cmp -s "$expected" "$dir/$1.OUT" || {
        fail "$1: standard output differs (expected, then got):"
        diff <(cat -A "$expected") <(cat -A "$dir/$1.OUT") | head -20
    }
}

# listing DELAY TICKS B L T BW LW TW PASSWORD
listing() {
    printf 'delay=%s\nticks=%s\nblank=%s\nlock=%s\ntoggle=%s\n' "$1" "$2" "$3" "$4" "$5"
    printf 'blank_word=%s\nlock_word=%s\ntoggle_word=%s\npassword=%s\n' "$6" "$7" "$8" "$9"
}

expect_status P1 0
listing 4 4370 Z L D 2C5A 264C 2044 set | expect_output P1
expect_status P2 0
listing 0 1091 A B C 1E61 3042 2E63 none | expect_output P2
expect_same_file "$work/FAR.orig" "$dir/FAR.COM" P2

expect_status C1 0
: | expect_output C1
sample "$work/T.EXP" --delay 7644 --keys 0x2D58,0x264C,0x2044 --password 0x1E,0x30,0x02,0x03
expect_same_file "$work/T.EXP" "$dir/T.COM" C1
expect_status P3 0
listing 7 7644 X L D 2D58 264C 2044 set | expect_output P3

for run in B1 B2 B3 B4 B5; do
    expect_status $run 1
    : | expect_output $run
done
expect_same_file "$work/T.EXP" "$dir/T.COM" "B1-B4"
expect_status H1 1
grep -q '^DGSET ver. 1.2' "$dir/H1.OUT" || fail "H1: no help text"
for run in F1 F2; do
    expect_status $run 255
    : | expect_output $run
done
expect_same_file "$work/PLAIN.orig" "$dir/PLAIN.COM" F2

expect_status N1 0
expect_status R1 0
before=$(plain_record "$work/DIMGUARD.orig" 177)
expect_resident BEFORE.BIN "$before"
expect_resident AFTER1.BIN "$before"
sample "$work/R1.EXP" --keys 0x2C5A,0x2F56,0x2064 --delay 9828 --password ''
expect_same_file "$work/R1.EXP" "$dir/DIMGUARD.COM" R1
expect_resident AFTER2.BIN "$(plain_record "$work/R1.EXP" 177)"
expect_status R2 1
expect_same_file "$work/R1.EXP" "$dir/DIMGUARD.COM" R2
expect_resident AFTER3.BIN "$(plain_record "$work/R1.EXP" 177)"

if [[ $failures -gt 0 ]]; then
    echo "dgset in DOSBox: $failures check(s) failed"
    exit 1
fi
echo "dgset in DOSBox: passed"
