#!/bin/bash
# Runs one case of DGSETUP.EXE under DOS and checks what comes back.
#
#   dos_case.sh CASE --engine dosbox|freedos --exe DGSETUP.EXE --standin STANDIN.BIN
#               --check DGCHECK.COM --feed KEYFEED.COM --errto ERRTO.COM
#               --endqemu ENDQEMU.COM --make-sample dgsetup_make_sample --key 0xA7
#               [--freedos-image FLOPPY.img] [--host-dgsetup dgsetup] [--dgset DGSET.EXE]
#
# One DOS session per case: DOSBox with a folder mounted as C:, or FreeDOS
# booted from a copy of its floppy in QEMU with the work files on a second
# floppy (B:). Neither engine hands anything back but files: every DGSETUP
# run goes through ERRTO, which puts its error stream and its end (type and
# code) into files, as it does for the key feeder's report; stdout is
# redirected per run; target files and resident records (from DGCHECK) are
# compared here.
#
# Exit status: 0 passed, 1 a check or the set-up failed, 2 usage, 77 the
# engine cannot run here (the FreeDOS floppy is missing).
# DOS_KEEP=1 keeps the work folder for a look afterwards.
# DOS_CASE_SABOTAGE=output|error|status|file|resident|keys turns the first
# expectation of that kind wrong on purpose: the case must then fail.
set -Eeuo pipefail
# shellcheck source=dosbox_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/dosbox_session.sh"

usage() {
    echo "usage: $0 CASE --engine dosbox|freedos --exe F --standin F --check F --feed F" \
        "--errto F --endqemu F --make-sample F --key N [--freedos-image F] [--host-dgsetup F]" \
        "[--dgset F]" >&2
    exit 2
}

[[ $# -ge 1 ]] || usage
case_name=$1
shift
engine='' exe='' standin='' check='' feed='' errto='' endqemu='' make_sample='' key=''
freedos_image='' host_dgsetup='' dgset_exe=''
while [[ $# -ge 2 ]]; do
    case $1 in
        --engine) engine=$2 ;;
        --exe) exe=$2 ;;
        --standin) standin=$2 ;;
        --check) check=$2 ;;
        --feed) feed=$2 ;;
        --errto) errto=$2 ;;
        --endqemu) endqemu=$2 ;;
        --make-sample) make_sample=$2 ;;
        --key) key=$(($2)) ;;
        --freedos-image) freedos_image=$2 ;;
        --host-dgsetup) host_dgsetup=$2 ;;
        --dgset) dgset_exe=$2 ;;
        *) usage ;;
    esac
    shift 2
done
[[ $# -eq 0 && -n $exe && -n $standin && -n $check && -n $feed && -n $errto && -n $endqemu &&
    -n $make_sample && -n $key ]] || usage
[[ $engine == dosbox || $engine == freedos ]] || usage

failures=0
fail() {
    echo "FAIL [$case_name/$engine]: $*"
    failures=$((failures + 1))
}
# Any command that fails outside a check (a set-up step, a copy, a tool),
# in a function too (-E), ends the case as failed, with the place it happened.
trap 'echo "FAIL [$case_name/$engine]: command failed (status $?) at line $LINENO: $BASH_COMMAND"' ERR

sabotage=${DOS_CASE_SABOTAGE:-}
# sabotaged KIND: true once, for the first expectation of that kind.
sabotaged() {
    [[ $sabotage == "$1" ]] || return 1
    sabotage=spent
}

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

# ---- what DOS sees -----------------------------------------------------

batch=()
bat() { batch+=("$*"); }

# Where the runs put their results: the work drive, or (for a case whose
# work drive is write-protected) the boot drive.
results=''
protect_work_drive=0
# The DOS version FreeDOS reports (its CONFIG.SYS VERSION=), when not its own.
freedos_version=''

# sample FILE [options]: a stand-in DIMGUARD with the record the options say.
sample() {
    local file=$1
    shift
    "$make_sample" "$dir/$file" --base "$standin" "$@" >/dev/null
}

# Keys by name: letters (a-z plain, A-Z with Shift), digits, the named keys
# below, or a word in hex (0x2C7A, key feeder only). Each has its BIOS
# keystroke word, for the key feeder, and its name for QEMU's sendkey.
declare -A SCAN=([a]=1E [b]=30 [c]=2E [d]=20 [e]=12 [f]=21 [g]=22 [h]=23 [i]=17 [j]=24 [k]=25
    [l]=26 [m]=32 [n]=31 [o]=18 [p]=19 [q]=10 [r]=13 [s]=1F [t]=14 [u]=16 [v]=2F [w]=11 [x]=2D
    [y]=15 [z]=2C [1]=02 [2]=03 [3]=04 [4]=05 [5]=06 [6]=07 [7]=08 [8]=09 [9]=0A [0]=0B)
declare -A NAMED=([Enter]=1C0D [Esc]=011B [Space]=3920 [Backspace]=0E08 [F1]=3B00
    [Ctrl-Q]=1011 [Alt-Q]=1000 [Up]=4800 [Left]=4B00 [Ctrl-C]=2E03)
declare -A SENDKEY=([Enter]=ret [Esc]=esc [Space]=spc [Backspace]=backspace [F1]=f1
    [Ctrl-Q]=ctrl-q [Alt-Q]=alt-q [Up]=up [Left]=left [Ctrl-C]=ctrl-c [Ctrl-Break]=ctrl-pause)

key_word() {
    local k=$1
    if [[ -n ${NAMED[$k]:-} ]]; then
        echo "${NAMED[$k]}"
    elif [[ $k == 0x* ]]; then
        printf '%04X\n' "$k"
    elif [[ ${#k} == 1 && -n ${SCAN[${k,,}]:-} ]]; then
        printf '%s%02X\n' "${SCAN[${k,,}]}" "'$k"
    else
        echo "unknown key $k" >&2
        return 2
    fi
}

key_sendkey() {
    local k=$1
    if [[ -n ${SENDKEY[$k]:-} ]]; then
        echo "${SENDKEY[$k]}"
    elif [[ ${#k} == 1 && $k == [a-z0-9] ]]; then
        echo "$k"
    elif [[ ${#k} == 1 && $k == [A-Z] ]]; then
        echo "shift-${k,,}"
    else
        echo "no sendkey name for $k" >&2
        return 2
    fi
}

runs=()
fed_runs=()
under_shell=''  # a shell to run DGSETUP under, for Ctrl-C
# run_line RUN ARGUMENTS: the DGSETUP command line through ERRTO; stdout to
# RUN.OUT, stderr to RUN.ERR, its end to RUN.ST.
run_line() {
    local run=$1
    shift
    runs+=("$run")
    bat "${under_shell}ERRTO ${results}$run.ERR ${results}$run.ST DGSETUP.EXE${*:+ $*} > ${results}$run.OUT"
}

# dgset RUN ARGUMENTS: one DGSET.EXE run through ERRTO, as run_line does it
# for DGSETUP; DGSET reads no keys.
dgset() {
    local run=$1
    shift
    runs+=("$run")
    bat "ERRTO ${results}$run.ERR ${results}$run.ST DGSET.EXE${*:+ $*} > ${results}$run.OUT"
}

# dgsetup RUN KEY... -- ARGUMENTS: one DGSETUP run with the keys fed to it
# by KEYFEED; its report (its status, through ERRTO) to RUN.KF.
dgsetup() {
    local run=$1
    shift
    local keys=()
    while [[ $# -gt 0 && $1 != -- ]]; do
        keys+=("$1")
        shift
    done
    [[ $# -gt 0 ]] && shift
    local k
    : >"$dir/$run.KEY"
    for k in "${keys[@]}"; do key_word "$k" >>"$dir/$run.KEY"; done
    # A key too many: the check that every key was read must notice.
    if sabotaged keys; then key_word F1 >>"$dir/$run.KEY"; fi
    fed_runs+=("$run")
    bat "KEYFEED $run.KEY"
    run_line "$run" "$@"
    bat "ERRTO ${results}$run.KFE ${results}$run.KF KEYFEED.COM"
}

# typed RUN KEY... -- ARGUMENTS: one DGSETUP run with the keys typed on
# FreeDOS's emulated keyboard (QEMU's sendkey), no key feeder at all. The
# run announces itself on COM1; the keys follow. Among the keys, "sync"
# waits until DGSETUP has taken every key before it.
typed_keys=()
typed_runs=()
typed() {
    local run=$1
    shift
    local keys=()
    while [[ $# -gt 0 && $1 != -- ]]; do
        if [[ $1 == sleep:* || $1 == sync ]]; then keys+=("$1"); else keys+=("$(key_sendkey "$1")"); fi
        shift
    done
    [[ $# -gt 0 ]] && shift
    # The key feeder, once loaded, would answer every read itself.
    [[ ${#fed_runs[@]} -eq 0 ]] || { echo "typed runs come before the first fed one" >&2; return 2; }
    typed_runs+=("$run")
    typed_keys+=("${keys[*]}")
    bat "ECHO $run > COM1"
    run_line "$run" "$@"
}

run_dos() {
    bat "ECHO done > ${results}DONE.TXT"
    "run_$engine"
    if [[ ! -f $dir/DONE.TXT ]]; then
        fail "the DOS session did not finish"
        exit 1
    fi
}

run_dosbox() {
    [[ ${#typed_runs[@]} -eq 0 ]] || { fail "typed keys need the freedos engine"; exit 1; }
    bat "exit"
    printf '%s\r\n' "${batch[@]}" >"$dir/RUN.BAT"
    local status=0
    dosbox_session "$work" "$dir" core=auto cycles=max || status=$?
    if [[ ! -f $dir/DONE.TXT ]]; then
        echo "DOSBox ended with status $status; its log:"
        tail -20 "$work/dosbox.log"
    fi
}

# monitor COMMAND...: QEMU monitor commands over its socket, 150 ms apart
# (what the emulated keyboard takes reliably). "sleep:MS" waits; "sync"
# waits until the BIOS keyboard buffer is empty (head = tail at 0040:001A),
# so the program has taken every key sent before it.
monitor() {
    perl -MIO::Socket::UNIX -MTime::HiRes=sleep,time -e '
        my $s = IO::Socket::UNIX->new(Peer => shift @ARGV) or exit 1;
        $s->autoflush(1);
        my $seen = "";
        sub answer {
            my ($pattern) = @_;
            my $until = time + 2;
            while (time < $until) {
                my $piece;
                my $got = sysread($s, $piece, 4096);
                exit 1 if defined $got && $got == 0;
                $seen .= $piece if $got;
                return $1 if $seen =~ s/.*?$pattern//s;
            }
            return undef;
        }
        for (@ARGV) {
            if (/^sleep:(\d+)$/) { sleep($1 / 1000); next; }
            if ($_ eq "sync") {
                my $until = time + 20;
                while (1) {
                    print $s "xp /2hx 0x41a\n";
                    my $words = answer(qr/041a: (0x\w+ 0x\w+)/);
                    last if defined $words && $words =~ /^(\S+) \1$/;
                    exit 2 if time > $until;
                    sleep(0.05);
                }
                sleep(0.15);
                next;
            }
            print $s "$_\n";
            sleep(0.15);
        }' "$work/monitor.sock" "$@"
}

# The text screen, one line per row, trailing blanks cut.
screen_dump() {
    monitor "pmemsave 0xb8000 4000 \"$work/screen.bin\"" sleep:300 || true
    [[ -f $work/screen.bin ]] || { echo "(no screen)"; return; }
    perl -e 'local $/; my $s = <STDIN>;
        for my $row (0 .. 24) {
            my $line = join "", map { substr($s, ($row * 80 + $_) * 2, 1) } 0 .. 79;
            $line =~ tr/ -~/?/c;
            $line =~ s/ +$//;
            print "|$line\n";
        }' <"$work/screen.bin"
}

wait_for_serial() {  # LINE SECONDS
    local tenths=$(($2 * 10))
    while ! { [[ -f $work/serial.log ]] && tr -d '\r' <"$work/serial.log" | grep -qx "$1 *"; }; do
        kill -0 "$qemu_pid" 2>/dev/null || return 1
        ((tenths-- > 0)) || return 1
        sleep 0.1
    done
}

FREEDOS_TIMEOUT=30
run_freedos() {
    bat "ENDQEMU"
    cp "$endqemu" "$dir/ENDQEMU.COM"
    printf '%s\r\n' "${batch[@]}" >"$dir/RUN.BAT"
    cp "$freedos_image" "$work/boot.img"
    chmod u+w "$work/boot.img"
    printf '@ECHO OFF\r\nB:\r\nRUN.BAT\r\n' >"$work/AUTOEXEC.BAT"
    mcopy -o -i "$work/boot.img" "$work/AUTOEXEC.BAT" ::AUTOEXEC.BAT
    if [[ -n $freedos_version ]]; then
        { mtype -i "$work/boot.img" ::CONFIG.SYS | tr -d '\r'; echo "VERSION=$freedos_version"; } |
            sed 's/$/\r/' >"$work/CONFIG.SYS"
        mcopy -o -i "$work/boot.img" "$work/CONFIG.SYS" ::CONFIG.SYS
    fi
    mkfs.fat -C "$work/work.img" 1440 >/dev/null
    mcopy -s -i "$work/work.img" "$dir"/* ::
    [[ $fill_work_drive == 0 ]] || fill_image "$work/work.img"
    local readonly=''
    [[ $protect_work_drive == 0 ]] || readonly=',readonly=on'
    # A 486, the oldest processor QEMU offers; software emulation (KVM is
    # far slower at this).
    qemu-system-i386 -cpu 486 -display none -no-reboot -nic none -m 16 -boot a \
        -drive "file=$work/boot.img,if=floppy,index=0,format=raw" \
        -drive "file=$work/work.img,if=floppy,index=1,format=raw$readonly" \
        -device isa-debug-exit,iobase=0xf4,iosize=0x04 -serial "file:$work/serial.log" \
        -monitor "unix:$work/monitor.sock,server,nowait" "${qemu_extra[@]}" \
        >"$work/qemu.log" 2>&1 &
    qemu_pid=$!
    local i
    for i in "${!typed_runs[@]}"; do
        if ! wait_for_serial "${typed_runs[$i]}" "$FREEDOS_TIMEOUT"; then
            fail "${typed_runs[$i]}: never started"
            break
        fi
        local commands=() k
        for k in ${typed_keys[$i]}; do
            if [[ $k == sleep:* || $k == sync ]]; then commands+=("$k"); else commands+=("sendkey $k"); fi
        done
        monitor sleep:400 "${commands[@]}" || fail "${typed_runs[$i]}: its keys could not all be typed ($?)"
    done
    [[ -z $freedos_during ]] || "$freedos_during"
    local tenths=$((FREEDOS_TIMEOUT * 10)) status=0
    while kill -0 "$qemu_pid" 2>/dev/null && ((tenths-- > 0)); do sleep 0.1; done
    if kill -0 "$qemu_pid" 2>/dev/null; then
        fail "FreeDOS did not end within ${FREEDOS_TIMEOUT} s; its screen:"
        screen_dump
        kill "$qemu_pid"
    fi
    wait "$qemu_pid" || status=$?
    qemu_pid=''
    [[ $status == 33 ]] || { echo "QEMU ended with status $status:"; cat "$work/qemu.log"; }
    rm -rf "$dir"
    mkdir "$dir"
    mcopy -s -n -i "$work/work.img" '::*' "$dir/"
    if [[ -n $results ]]; then
        local pattern
        for pattern in '*.OUT' '*.ERR' '*.ST' '*.KF' 'DONE.TXT'; do
            mcopy -n -i "$work/boot.img" "::$pattern" "$dir/" 2>/dev/null || true
        done
    fi
}
qemu_extra=()       # more QEMU options for a case
freedos_during=''   # a case's own step while FreeDOS runs
# ---- what should come back ---------------------------------------------

# text FORMAT [ARGUMENTS]: printf with the program's "\n" written as CR LF.
text() {
    local format=$1
    shift
    # shellcheck disable=SC2059
    printf "${format//\\n/\\r\\n}" "$@"
}

help_text() {
    text '\n   DGSETUP ver. 1.2\n\n'
    text 'DGSETUP.EXE allows you to customize DIMGUARD. The following\ncan be changed:\n\n'
    text '      -  Hotkeys - select which letter keys (A-Z) are used with \n'
    text '         <Alt><Left-Shift> as hotkeys to instantly blank screen,\n'
    text '          lock keyboard/mouse or disable/reactivate DIMGUARD.\n\n'
    text '      -  The password used to unlock keyboard/mouse and restore\n         the screen.\n\n'
    text '      -  The default delay used if no delay value is included\n         on the command line.\n\n'
    text 'USAGE: * To modify DIMGUARD.COM by default\n\n       DGSETUP\n\n'
    text '       * If you have renamed DIMGUARD.COM, add the new name\n'
    text '         (including .COM) on the command line.\n\n       DGSETUP  filename\n'
}

# settings_screen MINUTES BLANK LOCK TOGGLE (the letters as shown)
settings_screen() {
    text '\n\n\n\nDIMGUARD configuration program v1.2\n'
    text 'Program to modify screen blank/lock Hotkeys and unlock Password.\n'
    text 'Current settings:\n\n'
    text 'Screen save delay      --> %2d minute(s)\n\n' "$1"
    text 'Blank and Lock Hotkey  --> Alt LeftShift %c\n' "$2"
    text 'Lock Hotkey            --> Alt LeftShift %c\n' "$3"
    text 'DIMGUARD OFF/ON Hotkey --> Alt LeftShift %c\n' "$4"
    text '\n C = Change current settings.\n R = Restore default settings and save.\n Q = Quit.\n'
}

# delay_step SHOWN TYPED NEW: the prompt, the line input's echo up to its
# carriage return, and the prompt written over with the value now in force.
delay_step() {
    text '\nEnter changes (make sure Num, Caps and Scroll lock are off).\n'
    text 'Default delay - Number of minutes to wait before blanking screen\n'
    text '  if no keyboard or mouse activity (0-60 min).\n'
    text 'Enter DELAY in minutes [%2d] --> %s\r' "$1" "$2"
    text 'Enter DELAY in minutes [%2d] -->\n' "$3"
}

# hotkey_steps BLANK LOCK TOGGLE (the letters as shown, \0 for a zero byte)
hotkey_steps() {
    local purposes=("  for the instant blank, keyboard and mouse lock function -" \
        "  to lock keyboard and disable mouse -" "  to toggle DIMGUARD OFF/ON -")
    local defaults=(Z L D) i
    for i in 0 1 2; do
        text '\nPress the letter key(A-Z) that is to be used as the hotkey\n'
        text '%s\n  press <%s> to retain the default hotkey.\n' "${purposes[$i]}" "${defaults[$i]}"
        text 'Press a key (A-Z) --> [ ]\b\b\rPress a key (A-Z) --> [%b]\n' "${@:i+1:1}"
        text 'New hotkey is:  Alt LeftShift %b\n' "${@:i+1:1}"
    done
    text '\n'
}

# password_step ECHO: the prompt and what the entry echoes.
password_step() {
    text 'Password used to restore screen when blanked or locked by\n'
    text 'pressing the hotkey. If you leave the password blank,\n'
    text 'the screen is restored by pressing any key.\n'
    text 'Enter password (0-9, A-Z) and press return or Enter key.\n'
    text 'Password -->%s' "$1"
}

save_menu() { text '\n\n S = Save current settings to %s\n Q = Quit without saving changes.\n' "$1"; }

resident_offer() {
    text '\n\n  * DIMGUARD is currently loaded in memory. *\n'
    text 'Do you want to update it with the current settings?\n'
    text '(If you select No, new settings will not take effect\n'
    text 'until the next time DIMGUARD is loaded in memory.)\n'
    text '\n Y = Yes, update\n N = No\n'
}

# ---- checks ------------------------------------------------------------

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

# ---- the cases: setup_NAME writes the session, check_NAME judges it -----

# shellcheck disable=SC2054  # the commas belong to the option values
CUSTOM=(--delay 65535 --keys 0x2D78,0x2F56,0x3062 --password 0x1E)  # shows 60, X V B

# A help request, status 1, whatever follows it; no key is read.
setup_help() {
    local requests=("H1 ?" "H2 /?" "H3 -?x" "H4 ? X" "H5 /?x Y" "H6 --HELP" "H7 --help X")
    local r
    for r in "${requests[@]}"; do dgsetup "${r%% *}" -- "${r#* }"; done
}
check_help() {
    local run
    for run in H1 H2 H3 H4 H5 H6 H7; do
        expect_status $run 1
        expect_output $run help_text
    done
}

# A target that cannot be opened: the message on the error stream, status
# 255, nothing on stdout. A device (NUL, CON) is no target either.
OPEN_ERROR='Error! Can not find or error opening %s!\n\a'
setup_open_error() {
    mkdir "$dir/FOLDER"
    dgsetup E1 -- NOFILE.COM
    dgsetup E2 -- /X
    dgsetup E3 -- FOLDER
    dgsetup E4 --  # no DIMGUARD.COM here either
    dgsetup E5 -- nul
    dgsetup E6 -- CON
}
check_open_error() {
    local names=(NOFILE.COM /X FOLDER DIMGUARD.COM NUL CON) i
    for i in "${!names[@]}"; do
        expect_status E$((i + 1)) 255
        expect_output E$((i + 1))
        expect_error E$((i + 1)) text "$OPEN_ERROR" "${names[$i]}"
    done
}

# A file without a (scrambled) signature, or whose record the end of the
# file cuts short: "Oops!" on stderr, status 0, the file untouched.
setup_not_dimguard() {
    cp "$feed" "$dir/PROGRAM.COM"
    : >"$dir/EMPTY.COM"
    printf 'xx DIMGUARD v1.2 screen blanking and locking utility\0 plain text' >"$dir/PLAIN.COM"
    sample CUT.COM --size 200  # the record starts at 177 but the signature is cut
    sample SHORT.COM --size 249  # the whole signature, the record one byte short
    local f
    for f in PROGRAM EMPTY PLAIN CUT SHORT; do cp "$dir/$f.COM" "$work/$f.orig"; done
    dgsetup N1 -- PROGRAM.COM
    dgsetup N2 -- EMPTY.COM
    dgsetup N3 -- PLAIN.COM
    dgsetup N4 -- CUT.COM
    dgsetup N5 -- SHORT.COM
}
check_not_dimguard() {
    local run files=(PROGRAM EMPTY PLAIN CUT SHORT) i
    for i in 0 1 2 3 4; do
        run=N$((i + 1))
        expect_status "$run" 0
        expect_output $run
        expect_error $run text 'Oops! File to modify is not DIMGUARD!\n\a'
        expect_same_file "$work/${files[$i]}.orig" "$dir/${files[$i]}.COM" $run
    done
}

# The settings screen, then Q, q or Esc; other keys are passed over. The
# Ctrl-Break vector is the same before and after. Tabs separate arguments
# as blanks do.
setup_screen_quit() {
    sample DIMGUARD.COM
    sample CUSTOM.COM "${CUSTOM[@]}"
    sample FAR.COM --offset 1500 --size 3000 --delay 1091 --keys 0x1E61,0x3042,0x2E63
    cp "$dir/DIMGUARD.COM" "$work/DIMGUARD.orig"
    cp "$dir/CUSTOM.COM" "$work/CUSTOM.orig"
    cp "$dir/FAR.COM" "$work/FAR.orig"
    bat "DGCHECK /B BREAK1.BIN"
    dgsetup Q1 q --
    dgsetup Q2 Q -- custom.com
    dgsetup Q3 F1 Space Ctrl-Q Alt-Q Up Enter Esc -- CUSTOM.COM
    dgsetup Q4 q -- ONE TWO
    dgsetup Q5 Esc -- FAR.COM
    dgsetup Q6 q -- $'ONE\tTWO'
    dgsetup Q7 q -- $'\tCUSTOM.COM\t'
    bat "DGCHECK /B BREAK2.BIN"
}
check_screen_quit() {
    local run
    for run in Q1 Q2 Q3 Q4 Q5 Q6 Q7; do expect_status $run 0; done
    expect_output Q1 settings_screen 4 Z L D
    expect_output Q2 settings_screen 60 X V B
    expect_output Q3 settings_screen 60 X V B
    expect_output Q4 settings_screen 4 Z L D
    expect_output Q5 settings_screen 0 A B C
    expect_output Q6 settings_screen 4 Z L D
    expect_output Q7 settings_screen 60 X V B
    expect_same_file "$work/DIMGUARD.orig" "$dir/DIMGUARD.COM" Q1
    expect_same_file "$work/CUSTOM.orig" "$dir/CUSTOM.COM" Q3
    expect_same_file "$work/FAR.orig" "$dir/FAR.COM" Q5
    [[ -f $dir/BREAK1.BIN && -f $dir/BREAK2.BIN && $(hex_of "$dir/BREAK1.BIN") == $(hex_of "$dir/BREAK2.BIN") ]] ||
        fail "the Ctrl-Break vector was not put back"
}

# R writes the defaults at once and ends, no key asked for. The record may
# straddle the 512-byte blocks the file is read in, start on the last byte
# of one, or lie beyond 64 KiB: exactly its 73 bytes change.
RESTORE_PLACES=("R1 177 4000" "R2 500 1200" "R3 511 1200" "R4 70000 72000")
setup_restore() {
    local place run offset size
    for place in "${RESTORE_PLACES[@]}"; do
        read -r run offset size <<<"$place"
        sample "$run.COM" --offset "$offset" --size "$size" "${CUSTOM[@]}"
        sample "$run.EXP" --offset "$offset" --size "$size"
    done
    dgsetup R1 R -- R1.COM
    dgsetup R2 r -- r2.com
    dgsetup R3 R -- R3.COM
    dgsetup R4 R -- R4.COM
}
# An older DOS, as DOSBox's VER SET and FreeDOS's VERSION= make one report
# (3.30, the last before the commit call): the engine says so, and a save
# still works.
setup_old_dos() {
    if [[ $engine == dosbox ]]; then
        bat "VER SET 3 30"
        bat "VER > VER.OUT"
    else
        freedos_version=3.30
        bat "VER /R > VER.OUT"
    fi
    sample R1.COM "${CUSTOM[@]}"
    sample R1.EXP
    dgsetup R1 R -- R1.COM
}
check_old_dos() {
    local reported='DOS version 3.30'
    [[ $engine == dosbox ]] && reported='Reported DOS version 3.30.'
    grep -q "$reported" "$dir/VER.OUT" || fail "the engine does not report DOS 3.30: $(tr -d '\r' <"$dir/VER.OUT")"
    expect_status R1 0
    expect_output R1 settings_screen 60 X V B
    expect_same_file "$dir/R1.EXP" "$dir/R1.COM" R1
}

check_restore() {
    local place run offset size
    for place in "${RESTORE_PLACES[@]}"; do
        read -r run offset size <<<"$place"
        expect_status "$run" 0
        expect_output "$run" settings_screen 60 X V B
        expect_same_file "$dir/$run.EXP" "$dir/$run.COM" "$run"
    done
}

CHANGE_KEYS=(c 5 Enter x v b p a Enter s)
# shellcheck disable=SC2054
CHANGED=(--delay 5460 --keys 0x2D78,0x2F76,0x3062 --password 0x19,0x1E)

change_dialogue_text() {  # NAME
    settings_screen 4 Z L D
    delay_step 4 5 5
    hotkey_steps X V B
    password_step '**'
    save_menu "$1"
}

# The whole change dialogue ending in S; the name shows upper-cased. Two
# digits at the delay prompt are both taken: 15 and 60 minutes.
setup_change_save() {
    sample T.COM
    sample T.EXP "${CHANGED[@]}"
    sample U.COM
    sample U.EXP --delay 0 --keys 0x2C7A,0x1E41,0x1C0D --password ''
    sample D15.COM
    sample D15.EXP --delay 16380 --keys 0x2C7A,0x266C,0x2064 --password ''
    sample D60.COM
    sample D60.EXP --delay 65520 --keys 0x2C7A,0x266C,0x2064 --password ''
    dgsetup S1 "${CHANGE_KEYS[@]}" -- t.com
    # Delay 0; z, Shift-A and Enter as hotkeys; the password typed and erased.
    dgsetup S2 C 0 Enter z A Enter q Backspace Backspace Enter S -- U.COM
    dgsetup S3 c 1 5 Enter z l d Enter s -- D15.COM
    dgsetup S4 c 6 0 Enter z l d Enter s -- D60.COM
}
check_change_save() {
    local run
    for run in S1 S2 S3 S4; do expect_status $run 0; done
    expect_output S1 change_dialogue_text T.COM
    {
        settings_screen 4 Z L D
        delay_step 4 0 0
        hotkey_steps Z A $'\r'
        password_step $'*\b \b'
        save_menu U.COM
    } >"$work/S2.text"
    expect_output S2 cat "$work/S2.text"
    { settings_screen 4 Z L D; delay_step 4 15 15; hotkey_steps Z L D; password_step ''; save_menu D15.COM; } \
        >"$work/S3.text"
    expect_output S3 cat "$work/S3.text"
    { settings_screen 4 Z L D; delay_step 4 60 60; hotkey_steps Z L D; password_step ''; save_menu D60.COM; } \
        >"$work/S4.text"
    expect_output S4 cat "$work/S4.text"
    expect_same_file "$dir/T.EXP" "$dir/T.COM" S1
    expect_same_file "$dir/U.EXP" "$dir/U.COM" S2
    expect_same_file "$dir/D15.EXP" "$dir/D15.COM" S3
    expect_same_file "$dir/D60.EXP" "$dir/D60.COM" S4
}

# Q or Esc in the save menu leaves the file as it was, after every step.
setup_change_quit() {
    sample V.COM --delay 4370
    cp "$dir/V.COM" "$work/V.orig"
    dgsetup V1 C Enter z l d Enter q -- V.COM
    dgsetup V2 c 7 Enter x v b p Enter F1 Esc -- V.COM
}
check_change_quit() {
    expect_status V1 0
    expect_status V2 0
    { settings_screen 4 Z L D; delay_step 4 '' 4; hotkey_steps Z L D; password_step ''; save_menu V.COM; } \
        >"$work/V1.text"
    expect_output V1 cat "$work/V1.text"
    { settings_screen 4 Z L D; delay_step 4 7 7; hotkey_steps X V B; password_step '*'; save_menu V.COM; } \
        >"$work/V2.text"
    expect_output V2 cat "$work/V2.text"
    expect_same_file "$work/V.orig" "$dir/V.COM" V2
}

# Ctrl-Break while DGSETUP waits for a key does nothing at all: the key
# feeder raises it the way the BIOS does (script word 0000: the break flag,
# int 1Bh, the word 0000h in the buffer), in the main menu and in a hotkey
# step.
setup_break_fed() {
    sample DIMGUARD.COM
    cp "$dir/DIMGUARD.COM" "$work/DIMGUARD.orig"
    sample K2.COM
    sample K2.EXP --delay 4368 --keys 0x2D78,0x266C,0x2064 --password ''
    dgsetup K1 0x0000 q --
    dgsetup K2 c Enter x 0x0000 l d Enter 0x0000 s -- K2.COM
}
check_break_fed() {
    expect_status K1 0
    expect_status K2 0
    expect_output K1 settings_screen 4 Z L D
    { settings_screen 4 Z L D; delay_step 4 '' 4; hotkey_steps X L D; password_step ''; save_menu K2.COM; } \
        >"$work/K2.text"
    expect_output K2 cat "$work/K2.text"
    expect_same_file "$work/DIMGUARD.orig" "$dir/DIMGUARD.COM" K1
    expect_same_file "$dir/K2.EXP" "$dir/K2.COM" K2
}

# With the stand-in resident: Y copies the new record into it.
setup_resident_yes() {
    sample DIMGUARD.COM "${CUSTOM[@]}"
    sample T.EXP "${CHANGED[@]}"
    cp "$dir/DIMGUARD.COM" "$work/DIMGUARD.orig"
    bat "DIMGUARD > LOADED.TXT"
    bat "DGCHECK BEFORE.BIN"
    dgsetup Y1 c 5 Enter x v b p a Enter s Enter y --
    bat "DGCHECK AFTER1.BIN"
    # The last record byte, behind the password, is carried through by R and
    # must reach memory too: the odd byte after the words.
    sample RESTORE.COM "${CUSTOM[@]}"
    poke_plain "$dir/RESTORE.COM" 177 72 0x55
    dgsetup Y2 R Y -- RESTORE.COM
    bat "DGCHECK AFTER2.BIN"
}
check_resident_yes() {
    expect_status Y1 0
    expect_status Y2 0
    {
        settings_screen 60 X V B
        delay_step 60 5 5
        hotkey_steps X V B
        password_step '**'
        save_menu DIMGUARD.COM
        resident_offer
    } >"$work/Y1.text"
    expect_output Y1 cat "$work/Y1.text"
    { settings_screen 60 X V B; resident_offer; } >"$work/Y2.text"
    expect_output Y2 cat "$work/Y2.text"
    expect_resident BEFORE.BIN "$(plain_record "$work/DIMGUARD.orig" 177)"
    expect_same_file "$dir/T.EXP" "$dir/DIMGUARD.COM" Y1
    expect_resident AFTER1.BIN "$(plain_record "$dir/T.EXP" 177)"
    sample DEFAULT.EXP
    poke_plain "$dir/DEFAULT.EXP" 177 72 0x55
    expect_same_file "$dir/DEFAULT.EXP" "$dir/RESTORE.COM" Y2
    expect_resident AFTER2.BIN "$(plain_record "$dir/DEFAULT.EXP" 177)"
}

# N, n and Esc leave the resident copy alone; other keys are passed over.
setup_resident_no() {
    sample DIMGUARD.COM "${CUSTOM[@]}"
    cp "$dir/DIMGUARD.COM" "$work/DIMGUARD.orig"
    bat "DIMGUARD > LOADED.TXT"
    bat "DGCHECK BEFORE.BIN"
    dgsetup W1 r Enter Space q N --
    bat "DGCHECK AFTER1.BIN"
    sample W2.COM "${CUSTOM[@]}"
    dgsetup W2 c Enter z l d Enter S n -- W2.COM
    bat "DGCHECK AFTER2.BIN"
    sample W3.COM
    dgsetup W3 R Esc -- W3.COM
    bat "DGCHECK AFTER3.BIN"
}
check_resident_no() {
    local run
    for run in W1 W2 W3; do expect_status $run 0; done
    { settings_screen 60 X V B; resident_offer; } >"$work/W1.text"
    expect_output W1 cat "$work/W1.text"
    {
        settings_screen 60 X V B
        delay_step 60 '' 60
        hotkey_steps Z L D
        password_step ''
        save_menu W2.COM
        resident_offer
    } >"$work/W2.text"
    expect_output W2 cat "$work/W2.text"
    { settings_screen 4 Z L D; resident_offer; } >"$work/W3.text"
    expect_output W3 cat "$work/W3.text"
    local before
    before=$(plain_record "$work/DIMGUARD.orig" 177)
    expect_resident BEFORE.BIN "$before"
    expect_resident AFTER1.BIN "$before"
    expect_resident AFTER2.BIN "$before"
    expect_resident AFTER3.BIN "$before"
    sample DEFAULT.EXP
    expect_same_file "$dir/DEFAULT.EXP" "$dir/DIMGUARD.COM" W1
}

# A gray key as a hotkey is stored as int 16h function 00h gives it (gray Up
# 4800h), not as function 10h does (48E0h): the key feeder answers the two
# functions differently, as the BIOS does.
# The memory search DGSETUP scans with, against DGCHECK's plain reading of
# every segment, with the stand-in resident: one byte per case, 0 agreed.
setup_segment_search() {
    sample DIMGUARD.COM
    bat "DIMGUARD"
    bat "ERRTO ${results}SEARCH.ERR ${results}SEARCH.ST DGCHECK.COM /S ${results}SEARCH.BIN"
}
check_segment_search() {
    expect_status SEARCH 0
    local expected
    expected=$(printf '00 %.0s' {1..12})
    [[ -f $dir/SEARCH.BIN && $(hex_of "$dir/SEARCH.BIN") == "${expected% }" ]] ||
        fail "the segment search and the plain reading differ (case by case): $(hex_of "$dir/SEARCH.BIN" 2>&1)"
}

setup_gray_hotkey() {
    sample G.COM
    sample G.EXP --delay 4368 --keys 0x2C7A,0x266C,0x4800 --password ''
    dgsetup G1 c Enter z l 0x48E0 Enter s -- G.COM
}
check_gray_hotkey() {
    expect_status G1 0
    { settings_screen 4 Z L D; delay_step 4 '' 4; hotkey_steps Z L '\0'; password_step ''; save_menu G.COM; } \
        >"$work/G1.text"
    expect_output G1 cat "$work/G1.text"
    expect_same_file "$dir/G.EXP" "$dir/G.COM" G1
}

# ---- DGSET.EXE, the settings from a batch file -------------------------

# dgset_batch RUN ARGUMENTS: DGSET run straight from the batch file, as a
# user's would run it, its status read back by IF ERRORLEVEL alone into
# RUN.LVL (the last line written is the highest level that holds).
dgset_batch() {
    local run=$1 level
    shift
    bat "DGSET $* > NUL"
    bat "ECHO 0 > ${results}$run.LVL"
    for level in 1 2 255; do bat "IF ERRORLEVEL $level ECHO $level >> ${results}$run.LVL"; done
}

expect_errorlevel() {
    local got=''
    [[ -f $dir/$1.LVL ]] && got=$(tr -d '\r ' <"$dir/$1.LVL" | sed -n '$p')
    sabotaged status && got="$got?"
    [[ $got == "$2" ]] || fail "$1: IF ERRORLEVEL found '$got', expected $2"
}

# listing DELAY TICKS B L T BW LW TW PASSWORD: what DGSET prints.
listing() {
    text 'delay=%s\nticks=%s\nblank=%s\nlock=%s\ntoggle=%s\n' "$1" "$2" "$3" "$4" "$5"
    text 'blank_word=%s\nlock_word=%s\ntoggle_word=%s\npassword=%s\n' "$6" "$7" "$8" "$9"
}

# The listing, a change, refused lines (status 1, the file as it was), files
# that cannot be used (255), and /R against the resident stand-in: memory
# changes only with /R and a good line.
DGSET_REFUSED=("B1 T.COM delay=61" "B2 T.COM delay=5 colour=red" "B3 T.COM lock=word:12G4 /R"
    "B4 T.COM delay=5 DELAY=6" "B5 /R" "B6 T.COM password=AB-1")
DGSET_REFUSALS=('Error! Bad value in delay=61!\n\a' 'Error! Unknown setting colour!\n\a'
    'Error! Bad value in lock=word:12G4!\n\a' 'Error! Setting DELAY given twice!\n\a'
    'Error! No file named!\n\a' 'Error! Bad value in password!\n\a')
setup_dgset() {
    [[ -n $dgset_exe ]] || { echo "the dgset case needs --dgset" >&2; exit 2; }
    sample DIMGUARD.COM
    sample T.COM
    sample FAR.COM --offset 1500 --size 3000 --delay 1091 --keys 0x1E61,0x3042,0x2E63 --password ''
    head -c 3000 /dev/zero | tr '\0' 'A' >"$dir/PLAIN.COM"
    local f
    for f in DIMGUARD PLAIN FAR; do cp "$dir/$f.COM" "$work/$f.orig"; done
    dgset P1 DIMGUARD.COM
    dgset P2 far.com
    dgset C1 T.COM delay=7 blank=X password=AB12
    dgset P3 T.COM
    local line
    for line in "${DGSET_REFUSED[@]}"; do
        # shellcheck disable=SC2086  # the line's words are the arguments
        dgset ${line}
    done
    dgset H1 /?
    dgset F1 NOSUCH.COM delay=5
    dgset F2 PLAIN.COM delay=5
    dgset_batch L1 T.COM
    dgset_batch L2 T.COM delay=61
    dgset_batch L3 PLAIN.COM
    bat "DIMGUARD > LOADED.TXT"
    bat "DGCHECK BEFORE.BIN"
    dgset N1 DIMGUARD.COM lock=V
    bat "DGCHECK AFTER1.BIN"
    dgset R1 /R DIMGUARD.COM delay=9 toggle=word:2064 password=
    bat "DGCHECK AFTER2.BIN"
    dgset R2 -r DIMGUARD.COM delay=0 blank=ZZ
    bat "DGCHECK AFTER3.BIN"
}
check_dgset() {
    expect_status P1 0
    expect_output P1 listing 4 4370 Z L D 2C5A 264C 2044 set
    expect_status P2 0
    expect_output P2 listing 0 1091 A B C 1E61 3042 2E63 none
    expect_same_file "$work/FAR.orig" "$dir/FAR.COM" P2

    expect_status C1 0
    expect_output C1
    sample T.EXP --delay 7644 --keys 0x2D58,0x264C,0x2044 --password 0x1E,0x30,0x02,0x03
    expect_same_file "$dir/T.EXP" "$dir/T.COM" C1
    expect_status P3 0
    expect_output P3 listing 7 7644 X L D 2D58 264C 2044 set

    local i run
    for i in "${!DGSET_REFUSED[@]}"; do
        run=${DGSET_REFUSED[$i]%% *}
        expect_status "$run" 1
        expect_output "$run"
        expect_error "$run" text "${DGSET_REFUSALS[$i]}"
    done
    expect_same_file "$dir/T.EXP" "$dir/T.COM" "B1-B6"
    expect_status H1 1
    grep -q '^DGSET ver. 1.2' "$dir/H1.OUT" || fail "H1: no help text"
    expect_status F1 255
    expect_output F1
    expect_error F1 text "$OPEN_ERROR" NOSUCH.COM
    expect_status F2 255
    expect_output F2
    expect_error F2 text 'Oops! File to modify is not DIMGUARD!\n\a'
    expect_same_file "$work/PLAIN.orig" "$dir/PLAIN.COM" F2
    expect_errorlevel L1 0
    expect_errorlevel L2 1
    expect_errorlevel L3 255

    for run in N1 R1; do
        expect_status $run 0
        expect_output $run
    done
    local before
    before=$(plain_record "$work/DIMGUARD.orig" 177)
    expect_resident BEFORE.BIN "$before"
    expect_resident AFTER1.BIN "$before"
    sample R1.EXP --keys 0x2C5A,0x2F56,0x2064 --delay 9828 --password ''
    expect_same_file "$dir/R1.EXP" "$dir/DIMGUARD.COM" R1
    expect_resident AFTER2.BIN "$(plain_record "$dir/R1.EXP" 177)"
    expect_status R2 1
    expect_output R2
    expect_error R2 text 'Error! Bad value in blank=ZZ!\n\a'
    expect_same_file "$dir/R1.EXP" "$dir/DIMGUARD.COM" R2
    expect_resident AFTER3.BIN "$(plain_record "$dir/R1.EXP" 177)"
}

# ---- DGSET: a line the shell cut, a full disk ------------------------------
# (one block: the cases dgset_long_line and dgset_full_disk and their helpers)

# long_tail NAME LENGTH: a DGSET tail of LENGTH characters that saves a
# password into NAME (" NAME", blanks, " password=ABCDEFGHIJ").
long_tail() { printf ' %s%*s password=ABCDEFGHIJ' "$1" $(($2 - ${#1} - 21)) ''; }

# tailrun RUN TAIL [CMDLINE]: DGSET.EXE run by TAILRUN with exactly that
# tail in its PSP (no shell hands over a tail that fills it), and CMDLINE
# alone in its environment when given; through ERRTO, as dgset runs it.
tailrun() {
    local run=$1 environment=''
    printf '%s' "$2" >"$dir/$run.TL"
    if [[ $# -gt 2 ]]; then
        # Another variable first, as a shell's environment has them.
        printf 'PROMPT=$P$G\0CMDLINE=%s\0\0' "$3" >"$dir/$run.ENV"
        environment=" $run.ENV"
    fi
    runs+=("$run")
    bat "ERRTO $run.ERR $run.ST TAILRUN.COM DGSET.EXE $run.TL$environment > $run.OUT"
}

# DOS keeps 126 characters of a tail and DOSBox's shell cuts a longer line
# without a word: a tail that fills the PSP (length 7Eh or more) is refused
# with status 1, the file as it was, unless CMDLINE holds the whole line and
# begins as the tail does.
setup_dgset_long_line() {
    [[ -n $dgset_exe ]] || { echo "the case needs --dgset" >&2; exit 2; }
    cp "$(dirname "$errto")/TAILRUN.COM" "$dir/TAILRUN.COM"
    local run
    for run in X1 X2 X3 X4 X5 X6 X7 X8; do sample $run.COM; done
    cp "$dir/X1.COM" "$work/X.orig"
    local whole
    whole=$(long_tail X4.COM 130)
    tailrun X1 "$(long_tail X1.COM 127)"
    tailrun X2 "$(long_tail X2.COM 126)"
    tailrun X3 "$(long_tail X3.COM 126)" "DGSET OTHER.COM delay=1"
    tailrun X4 "${whole:0:126}" "DGSET.EXE$whole"
    tailrun X5 "$(long_tail X5.COM 125)"
    # A CMDLINE longer than any line DGSET takes; a tail with no blank in
    # front, as a shell hands over DGSET/R.
    local long
    long=$(long_tail X6.COM 300)
    tailrun X6 "${long:0:126}" "DGSET.EXE$long"
    tailrun X7 "X7.COM password=ABCDEFGHIJ"
    # A CMDLINE as long as the tail that names another file.
    long=$(long_tail X8.COM 130)
    tailrun X8 "${long:0:126}" "DGSET.EXE${long/X8.COM/Y8.COM}"
}
check_dgset_long_line() {
    local run
    for run in X1 X2 X3 X6 X8; do
        expect_status $run 1
        expect_error $run text 'Error! Command line too long!\n\a'
        expect_output $run
        expect_same_file "$work/X.orig" "$dir/$run.COM" $run
    done
    sample AJ.EXP --password 0x1E,0x30,0x2E,0x20,0x12,0x21,0x22,0x23,0x17,0x24
    for run in X4 X5 X7; do
        expect_status $run 0
        expect_output $run
        expect_same_file "$dir/AJ.EXP" "$dir/$run.COM" $run
    done
}

# A listing into a file on a full disk: DOS takes fewer bytes than asked
# for, and DGSET says so with 255. A save in place needs no room. FreeDOS
# only: DOSBox's FAT driver writes into a full image regardless.
fill_work_drive=0
fill_image() {  # IMAGE: one file takes every free byte
    local free
    free=$(mdir -i "$1" :: | sed -n 's/ *\([0-9 ]*\) bytes free/\1/p' | tr -d ' ')
    head -c "$free" /dev/zero >"$work/filler"
    mcopy -i "$1" "$work/filler" ::FILLER
    mdir -i "$1" :: | grep -q ' 0 bytes free' || { echo "the work drive is not full" >&2; return 1; }
}
setup_dgset_full_disk() {
    [[ -n $dgset_exe ]] || { echo "the case needs --dgset" >&2; exit 2; }
    sample T.COM
    fill_work_drive=1
    # shellcheck disable=SC1003  # DOS paths
    results='A:\'
    runs+=(D1)
    bat 'ERRTO A:\D1.ERR A:\D1.ST DGSET.EXE T.COM > B:\D1.OUT'
    dgset D2 T.COM delay=7
}
check_dgset_full_disk() {
    expect_status D1 255
    expect_error D1 text 'Error! Can not write the settings listing!\n\a'
    [[ ! -s $dir/D1.OUT ]] || fail "D1: the listing found room on a full disk"
    expect_status D2 0
    expect_output D2
    sample D2.EXP --delay 7644
    expect_same_file "$dir/D2.EXP" "$dir/T.COM" D2
}

# ---- cases only a real DOS kernel shows (FreeDOS) --------------------------

FREEDOS_ONLY=(delay_line delay_ctrl_c typed_dialogue break_quit break_change break_hotkey write_protect
    write_protect_dos3 live_update dgset_full_disk)

delay_header() {
    text '\nEnter changes (make sure Num, Caps and Scroll lock are off).\n'
    text 'Default delay - Number of minutes to wait before blanking screen\n'
    text '  if no keyboard or mouse activity (0-60 min).\n'
}

# The delay prompt as DOS's line input has it: a third character refused
# with a bell and the value kept to two digits; Backspace and the Left arrow
# erase the last character.
setup_delay_line() {
    local run
    for run in L1 L2 L3; do sample $run.COM; done
    sample L1.EXP --delay 13104 --keys 0x2C7A,0x266C,0x2064 --password ''
    sample L2.EXP --delay 3276 --keys 0x2C7A,0x266C,0x2064 --password ''
    sample L3.EXP --delay 7644 --keys 0x2C7A,0x266C,0x2064 --password ''
    dgsetup L1 c 1 2 3 Enter z l d Enter s -- L1.COM
    dgsetup L2 c 1 Left 3 Enter z l d Enter s -- L2.COM
    dgsetup L3 c 4 Backspace 7 Enter z l d Enter s -- L3.COM
}
check_delay_line() {
    local run typed=([1]=$'12\a' [2]=$'1\b \b3' [3]=$'4\b \b7') shown=([1]=12 [2]=3 [3]=7)
    for run in 1 2 3; do
        expect_status L$run 0
        {
            settings_screen 4 Z L D
            delay_step 4 "${typed[$run]}" "${shown[$run]}"
            hotkey_steps Z L D
            password_step ''
            save_menu L$run.COM
        } >"$work/L$run.text"
        expect_output L$run cat "$work/L$run.text"
        expect_same_file "$dir/L$run.EXP" "$dir/L$run.COM" L$run
    done
}

# Ctrl-C at the delay prompt: "^C", and DOS ends the program there, the file
# unchanged. Under a shell of its own: in a batch file the shell would ask
# whether to end the batch.
setup_delay_ctrl_c() {
    sample DIMGUARD.COM
    cp "$dir/DIMGUARD.COM" "$work/DIMGUARD.orig"
    # shellcheck disable=SC1003
    under_shell='A:\COMMAND.COM /C '
    typed C2 c 2 sync Ctrl-C --
    dgsetup C1 c 1 Ctrl-C --
    under_shell=''
}
check_delay_ctrl_c() {
    local run
    for run in C1 C2; do
        expect_status $run 0 1
        { settings_screen 4 Z L D; delay_header; text 'Enter DELAY in minutes [ 4] --> %s^C\n' "${run#C}"; } \
            >"$work/$run.text"
        expect_output $run cat "$work/$run.text"
        expect_same_file "$work/DIMGUARD.orig" "$dir/DIMGUARD.COM" $run
    done
}

# The whole change dialogue typed on the emulated keyboard: BIOS int 09h and
# int 16h, DOS's own console input, no key feeder.
setup_typed_dialogue() {
    sample T.COM
    sample T.EXP "${CHANGED[@]}"
    typed T1 "${CHANGE_KEYS[@]}" -- t.com
}
check_typed_dialogue() {
    expect_status T1 0
    expect_output T1 change_dialogue_text T.COM
    expect_same_file "$dir/T.EXP" "$dir/T.COM" T1
}

# Ctrl-Break from the keyboard while DGSETUP waits for a key: nothing
# happens. Then Q ends with status 0 and no "^C"; then C goes on into the
# dialogue; inside a hotkey step the next real key is the hotkey. A key the
# menu passes over (F1), once taken, shows that DGSETUP waits for the next.
# One session each, so that they run side by side.
setup_break_quit() {
    sample DIMGUARD.COM
    cp "$dir/DIMGUARD.COM" "$work/DIMGUARD.orig"
    typed B1 F1 sync Ctrl-Break q --
}
check_break_quit() {
    expect_status B1 0
    expect_output B1 settings_screen 4 Z L D
    expect_same_file "$work/DIMGUARD.orig" "$dir/DIMGUARD.COM" B1
}
setup_break_change() {
    sample DIMGUARD.COM
    cp "$dir/DIMGUARD.COM" "$work/DIMGUARD.orig"
    typed B2 F1 sync Ctrl-Break c Enter z l d Enter q --
}
check_break_change() {
    expect_status B2 0
    { settings_screen 4 Z L D; delay_step 4 '' 4; hotkey_steps Z L D; password_step ''; save_menu DIMGUARD.COM; } \
        >"$work/B2.text"
    expect_output B2 cat "$work/B2.text"
    expect_same_file "$work/DIMGUARD.orig" "$dir/DIMGUARD.COM" B2
}
setup_break_hotkey() {
    sample B3.COM
    sample B3.EXP --delay 4368 --keys 0x2D78,0x266C,0x2064 --password ''
    typed B3 c Enter sync Ctrl-Break x l d Enter s -- B3.COM
}
check_break_hotkey() {
    expect_status B3 0
    { settings_screen 4 Z L D; delay_step 4 '' 4; hotkey_steps X L D; password_step ''; save_menu B3.COM; } \
        >"$work/B3.text"
    expect_output B3 cat "$work/B3.text"
    expect_same_file "$dir/B3.EXP" "$dir/B3.COM" B3
}

# The target on a write-protected disk: R reports that it cannot write,
# status 255, and DOS never asks Abort, Retry, Ignore or Fail (FreeDOS asks
# on the error stream, which is checked, and would then wait for ever). The
# work drive (B:) is write-protected and the target's write is the only one
# meant for it: the shell's redirections, ERRTO's reports, the key feeder's
# report and DONE.TXT all go to the boot drive (A:); the key script and the
# programs are only read from B:.
# The same on DOS 3.00, the first DOS that lets a critical error fail the
# call: the oldest that gets DGSETUP's own error.
setup_write_protect_dos3() {
    setup_write_protect
    freedos_version=3.00
    bat 'VER /R > A:\VER.OUT'
}
check_write_protect_dos3() {
    grep -q 'DOS version 3.0$' <(tr -d '\r' <"$dir/VER.OUT") ||
        fail "FreeDOS does not report DOS 3.00: $(tr -d '\r' <"$dir/VER.OUT")"
    check_write_protect
}

setup_write_protect() {
    sample DIMGUARD.COM "${CUSTOM[@]}"
    cp "$dir/DIMGUARD.COM" "$work/DIMGUARD.orig"
    protect_work_drive=1
    # shellcheck disable=SC1003  # a DOS path, not an escape
    results='A:\'
    FREEDOS_TIMEOUT=10
    dgsetup P1 R --
}
check_write_protect() {
    expect_status P1 255
    expect_output P1 settings_screen 60 X V B
    expect_error P1 text 'Error! Can not write DIMGUARD.COM!\n\a'
    expect_same_file "$work/DIMGUARD.orig" "$dir/DIMGUARD.COM" P1
}

# A running FreeDOS machine updated from outside: its RAM is a shared file,
# the stand-in DIMGUARD is resident, and the host build of DGSETUP restores
# the defaults with DGSETUP_MEMORY pointing at that file and answers Y. The
# guest, waiting at PAUSE meanwhile, then finds the new record in memory.
setup_live_update() {
    [[ -n $host_dgsetup ]] || { echo "live_update needs --host-dgsetup" >&2; exit 2; }
    sample DIMGUARD.COM "${CUSTOM[@]}"
    cp "$dir/DIMGUARD.COM" "$work/HOST.COM"
    # shellcheck disable=SC2054  # the commas belong to the option value
    qemu_extra=(-object "memory-backend-file,id=guestram,size=16M,mem-path=$work/guest.mem,share=on"
        -machine pc,memory-backend=guestram)
    bat "DIMGUARD > LOADED.TXT"
    bat "DGCHECK BEFORE.BIN"
    bat "ECHO READY > COM1"
    bat "PAUSE > NUL"
    bat "DGCHECK AFTER.BIN"
    freedos_during=update_from_host
}
update_from_host() {
    wait_for_serial READY "$FREEDOS_TIMEOUT" || { fail "the guest never got ready"; return; }
    local status=0
    printf 'ry' | DGSETUP_MEMORY=$work/guest.mem "$host_dgsetup" "$work/HOST.COM" \
        >"$work/host.out" 2>"$work/host.err" || status=$?
    [[ $status == 0 ]] || fail "the host dgsetup ended with status $status: $(cat "$work/host.err")"
    grep -q 'DIMGUARD is currently loaded in memory' "$work/host.out" ||
        fail "the host dgsetup did not find the guest's DIMGUARD"
    monitor "sendkey spc" || fail "the monitor took no key"
}
check_live_update() {
    sample DEFAULT.EXP
    expect_same_file "$dir/DEFAULT.EXP" "$work/HOST.COM" host
    expect_resident AFTER.BIN "$(plain_record "$dir/DEFAULT.EXP" 177)"
    expect_resident BEFORE.BIN "$(plain_record "$dir/DIMGUARD.COM" 177)"
}

# ---- the run -----------------------------------------------------------------

if ! declare -F "setup_$case_name" >/dev/null; then
    echo "unknown case $case_name; cases: $(declare -F | sed -n 's/^declare -f setup_//p' | tr '\n' ' ')" >&2
    exit 2
fi
for only in "${FREEDOS_ONLY[@]}"; do
    [[ $engine == freedos || $only != "$case_name" ]] || { echo "$case_name runs on FreeDOS only" >&2; exit 2; }
done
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
