# shellcheck shell=bash disable=SC2034,SC2154  # the runner's variables, set on either side
# Sourced by dos_case.sh: the checks. Each expectation compares one thing a
# run left behind (its status, its streams, a file, a resident record) and
# reports a difference through fail; the case fails when any did.

failures=0
fail() {
    echo "FAIL [$case_name/$engine]: $*"
    failures=$((failures + 1))
}

# DOS_CASE_SABOTAGE=KIND (output, error, status, file, resident or keys)
# turns the first expectation of that kind wrong on purpose: the case must
# then fail. sabotaged KIND: true once, for that expectation.
sabotage=${DOS_CASE_SABOTAGE:-}
sabotaged() {
    [[ $sabotage == "$1" ]] || return 1
    sabotage=spent
}

# expect_status RUN CODE [TYPE]: how the run ended, from ERRTO's report
# (type 0 normal, 1 Ctrl-C).
expect_status() {
    local want="${3:-0} $2" got
    sabotaged status && want="${3:-0} $(($2 + 1))"
    if [[ ! -f $dir/$1.ST ]]; then
        fail "$1: no report of how DGSETUP ended"
        return
    fi
    got=$(tr -d '\r\n' <"$dir/$1.ST")
    [[ $got == "$want" ]] || fail "$1: ended with type and status '$got', expected '$want'"
}

# Every scripted key was read, and no more were asked for (checked for every
# fed run unless keys_left marks it).
declare -A keys_left=()
expect_keys_used() {
    local got=''
    [[ -f $dir/$1.KF ]] && got=$(tr -d '\r\n' <"$dir/$1.KF")
    case $got in
        "0 0") ;;
        "0 1") fail "$1: DGSETUP ended with keys of its script unread" ;;
        "0 2") fail "$1: DGSETUP asked for more keys than its script holds" ;;
        "0 5") fail "$1: a Ctrl-Break reached DOS (the BIOS break flag was left set)" ;;
        *) fail "$1: the key feeder reported '$got'" ;;
    esac
}

# compare_stream RUN SUFFIX WHAT [GENERATOR ARGUMENTS...]: RUN.SUFFIX against
# what the generator prints (nothing without one), byte for byte.
compare_stream() {
    local run=$1 suffix=$2 what=$3
    shift 3
    local expected=$work/$run.$suffix.expected
    if [[ $# -gt 0 ]]; then "$@" >"$expected"; else : >"$expected"; fi
    sabotaged "$what" && printf 'x' >>"$expected"
    if [[ ! -f $dir/$run.$suffix ]]; then
        fail "$run: no $run.$suffix came back"
    elif ! cmp -s "$expected" "$dir/$run.$suffix"; then
        fail "$run: the $what stream differs (expected, then got; ^M is CR):"
        diff <(cat -A "$expected") <(cat -A "$dir/$run.$suffix") | head -40 || true
    fi
}

# expect_output RUN [GENERATOR ARGUMENTS...]: standard output.
expect_output() { compare_stream "$1" OUT output "${@:2}"; }

# expect_error RUN [GENERATOR ARGUMENTS...]: the error stream (checked empty
# for every run that no expect_error names).
declare -A error_checked=()
expect_error() {
    error_checked[$1]=1
    compare_stream "$1" ERR error "${@:2}"
}

expect_same_file() {
    local want=$1
    if sabotaged file; then
        want=$work/sabotaged
        { cat "$1"; printf 'x'; } >"$want"
    fi
    cmp -s "$want" "$2" || fail "$3: $(basename "$2") is not as expected ($(cmp "$want" "$2" 2>&1 || true))"
}

# The 73 record bytes at OFFSET of FILE, descrambled, in hex.
plain_record() {
    local file=$1 offset=$2 i=0 b
    local out=()
    for b in $(od -An -v -tu1 -j "$offset" -N 73 "$file"); do
        out+=("$(printf '%02x' $((b ^ ((offset + i + 256 - 174) & 255) ^ key)))")
        i=$((i + 1))
    done
    echo "${out[*]}"
}

# poke_plain FILE RECORD_OFFSET INDEX VALUE: sets one record byte, scrambled.
poke_plain() {
    local at=$(($2 + $3))
    local stored=$(($4 ^ ((at + 256 - 174) & 255) ^ key))
    printf '%b' "\\x$(printf '%02x' $stored)" | dd of="$1" bs=1 seek=$at conv=notrunc status=none
}

hex_of() { od -An -v -tx1 "$1" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }

expect_resident() {
    local want=$2
    sabotaged resident && want="00 $want"
    [[ -f $dir/$1 ]] || { fail "$1: DGCHECK found no resident copy"; return; }
    [[ $(hex_of "$dir/$1") == "$want" ]] || fail "$1: resident record $(hex_of "$dir/$1"), expected $want"
}

# What every run owes without being asked: every fed key read, and nothing
# on the error stream that no check expected.
check_every_run() {
    local run
    for run in "${fed_runs[@]}"; do
        [[ -n ${keys_left[$run]:-} ]] || expect_keys_used "$run"
    done
    for run in "${runs[@]}"; do
        [[ -n ${error_checked[$run]:-} ]] || expect_error "$run"
    done
}

# expect_errorlevel RUN LEVEL: the highest IF ERRORLEVEL that held (dgset_batch).
expect_errorlevel() {
    local got=''
    [[ -f $dir/$1.LVL ]] && got=$(tr -d '\r ' <"$dir/$1.LVL" | sed -n '$p')
    sabotaged status && got="$got?"
    [[ $got == "$2" ]] || fail "$1: IF ERRORLEVEL found '$got', expected $2"
}
