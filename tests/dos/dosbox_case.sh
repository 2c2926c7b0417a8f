#!/bin/bash
# Runs one case of DGSETUP.EXE in DOSBox and checks what comes back.
#
#   dosbox_case.sh CASE --exe DGSETUP.EXE --standin STANDIN.BIN --check DGCHECK.COM
#                  --feed KEYFEED.COM --make-sample dgsetup_make_sample --key 0xA7
#
# DOSBox itself always exits 0, so everything comes back through files in
# the mounted folder: stdout redirected per run, exit statuses and the key
# feeder's report written by IF ERRORLEVEL lines, target files and resident
# records (from DGCHECK) compared here. Its shell does not redirect stderr,
# so the error messages themselves are not seen; their statuses are.
# DOS_KEEP=1 keeps the folder for a look afterwards.
set -u

usage() {
    echo "usage: $0 CASE --exe F --standin F --check F --feed F --make-sample F --key N" >&2
    exit 2
}

[[ $# -ge 1 ]] || usage
case_name=$1
shift
exe='' standin='' check='' feed='' make_sample='' key=''
while [[ $# -ge 2 ]]; do
    case $1 in
        --exe) exe=$2 ;;
        --standin) standin=$2 ;;
        --check) check=$2 ;;
        --feed) feed=$2 ;;
        --make-sample) make_sample=$2 ;;
        --key) key=$(($2)) ;;
        *) usage ;;
    esac
    shift 2
done
[[ $# -eq 0 && -n $exe && -n $standin && -n $check && -n $feed && -n $make_sample && -n $key ]] || usage
command -v dosbox >/dev/null || { echo "dosbox is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dgsetup-dos.XXXXXX")
dir=$work/c
mkdir -p "$dir" "$work/home"
cleanup() {
    if [[ ${DOS_KEEP:-} == 1 ]]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

cp "$exe" "$dir/DGSETUP.EXE"
cp "$check" "$dir/DGCHECK.COM"
cp "$feed" "$dir/KEYFEED.COM"

failures=0
fail() {
    echo "FAIL [$case_name]: $*"
    failures=$((failures + 1))
}

# ---- what DOS sees -----------------------------------------------------

batch=()
bat() { batch+=("$*"); }

# sample FILE [options]: a stand-in DIMGUARD with the record the options say.
sample() {
    local file=$1
    shift
    "$make_sample" "$dir/$file" --base "$standin" "$@" >/dev/null || { echo "cannot make $file" >&2; exit 1; }
}

# Keystroke words by key name: letters (a-z plain, A-Z with Shift), digits,
# a few named keys, or a word in hex (0x2C7A).
declare -A SCAN=([a]=1E [b]=30 [c]=2E [d]=20 [e]=12 [f]=21 [g]=22 [h]=23 [i]=17 [j]=24 [k]=25
    [l]=26 [m]=32 [n]=31 [o]=18 [p]=19 [q]=10 [r]=13 [s]=1F [t]=14 [u]=16 [v]=2F [w]=11 [x]=2D
    [y]=15 [z]=2C [1]=02 [2]=03 [3]=04 [4]=05 [5]=06 [6]=07 [7]=08 [8]=09 [9]=0A [0]=0B)
declare -A NAMED=([Enter]=1C0D [Esc]=011B [Space]=3920 [Backspace]=0E08 [F1]=3B00
    [Ctrl-Q]=1011 [Alt-Q]=1000 [Up]=4800)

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
        exit 2
    fi
}

# status_to FILE: the last errorlevel, to the nearest of the values below.
# DOSBox opens an IF line's redirection whether or not the test holds, so
# every line appends and the last line written is the answer.
STATUS_STEPS=(1 2 3 4 5 128 130 254 255)
status_to() {
    bat "ECHO 0 > $1"
    local n
    for n in "${STATUS_STEPS[@]}"; do bat "IF ERRORLEVEL $n ECHO $n >> $1"; done
}

# dgsetup RUN KEY... -- ARGUMENTS: one DGSETUP run with the keys fed to it;
# stdout to RUN.OUT, status to RUN.ST, the feeder's report to RUN.KF.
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
    bat "KEYFEED $run.KEY"
    bat "DGSETUP $* > $run.OUT"
    status_to "$run.ST"
    bat "KEYFEED"
    status_to "$run.KF"
}

run_dosbox() {
    bat "ECHO done > DONE.TXT"
    bat "exit"
    printf '%s\r\n' "${batch[@]}" >"$dir/RUN.BAT"
    cat >"$work/dosbox.conf" <<'EOF'
[sdl]
fullscreen=false
[dosbox]
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[midi]
mpu401=none
[dos]
ems=false
EOF
    HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout 120 dosbox -conf "$work/dosbox.conf" -c "mount c \"$dir\"" -c "c:" -c "RUN.BAT" \
        >"$work/dosbox.log" 2>&1
    if [[ ! -f $dir/DONE.TXT ]]; then
        fail "the DOSBox run did not finish"
        tail -20 "$work/dosbox.log"
        exit 1
    fi
}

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

# hotkey_steps BLANK LOCK TOGGLE (the letters as shown)
hotkey_steps() {
    local purposes=("  for the instant blank, keyboard and mouse lock function -" \
        "  to lock keyboard and disable mouse -" "  to toggle DIMGUARD OFF/ON -")
    local defaults=(Z L D) i
    for i in 0 1 2; do
        text '\nPress the letter key(A-Z) that is to be used as the hotkey\n'
        text '%s\n  press <%s> to retain the default hotkey.\n' "${purposes[$i]}" "${defaults[$i]}"
        text 'Press a key (A-Z) --> [ ]\b\b\rPress a key (A-Z) --> [%c]\n' "${@:i+1:1}"
        text 'New hotkey is:  Alt LeftShift %c\n' "${@:i+1:1}"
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

last_line() { tr -d '\r' <"$1" | sed -n '$p' | tr -d ' '; }

expect_status() {
    local got
    got=$(last_line "$dir/$1.ST")
    [[ $got == "$2" ]] || fail "$1: exit status $got, expected $2"
}

# Every scripted key was read, and no more were asked for.
expect_keys_used() {
    local got
    got=$(last_line "$dir/$1.KF")
    case $got in
        0) ;;
        1) fail "$1: DGSETUP ended with keys of its script unread" ;;
        2) fail "$1: DGSETUP asked for more keys than its script holds" ;;
        *) fail "$1: the key feeder reported $got" ;;
    esac
}

# expect_output RUN: compares RUN.OUT with the text on stdin.
expect_output() {
    local expected=$work/$1.expected
    cat >"$expected"
    if ! cmp -s "$expected" "$dir/$1.OUT"; then
        fail "$1: standard output differs (expected, then got; ^M is CR):"
        diff <(cat -A "$expected") <(cat -A "$dir/$1.OUT") | head -40
    fi
}

expect_same_file() {
    cmp -s "$1" "$2" || fail "$3: $(basename "$2") is not as expected ($(cmp "$1" "$2" 2>&1))"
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
    [[ -f $dir/$1 ]] || { fail "$1: DGCHECK found no resident copy"; return; }
    [[ $(hex_of "$dir/$1") == "$2" ]] || fail "$1: resident record $(hex_of "$dir/$1"), expected $2"
}

# ---- the cases -----------------------------------------------------------

# shellcheck disable=SC2054  # the commas belong to the option values
CUSTOM=(--delay 65535 --keys 0x2D78,0x2F56,0x3062 --password 0x1E)  # shows 60, X V B

# A help request, status 1, whatever follows it; no key is read.
setup_help() {
    local runs=("H1 ?" "H2 /?" "H3 -?x" "H4 ? X" "H5 /?x Y" "H6 --HELP" "H7 --help X")
    local r
    for r in "${runs[@]}"; do dgsetup "${r%% *}" -- "${r#* }"; done
}
check_help() {
    local run
    for run in H1 H2 H3 H4 H5 H6 H7; do
        expect_status $run 1
        expect_keys_used $run
        help_text | expect_output $run
    done
}

# A target that cannot be opened: status 255, nothing on stdout.
setup_open_error() {
    mkdir "$dir/FOLDER"
    dgsetup E1 -- NOFILE.COM
    dgsetup E2 -- /X
    dgsetup E3 -- FOLDER
    dgsetup E4 --  # no DIMGUARD.COM here either
}
check_open_error() {
    local run
    for run in E1 E2 E3 E4; do
        expect_status $run 255
        expect_keys_used $run
        : | expect_output $run
    done
}

# A file without a (scrambled) signature: "Oops!" on stderr, status 0, the
# file untouched.
setup_not_dimguard() {
    cp "$feed" "$dir/PROGRAM.COM"
    : >"$dir/EMPTY.COM"
    printf 'xx DIMGUARD v1.2 screen blanking and locking utility\0 plain text' >"$dir/PLAIN.COM"
    sample CUT.COM --size 200  # the record starts at 177 but the signature is cut
    local f
    for f in PROGRAM EMPTY PLAIN CUT; do cp "$dir/$f.COM" "$work/$f.orig"; done
    dgsetup N1 -- PROGRAM.COM
    dgsetup N2 -- EMPTY.COM
    dgsetup N3 -- PLAIN.COM
    dgsetup N4 -- CUT.COM
}
check_not_dimguard() {
    local run files=(PROGRAM EMPTY PLAIN CUT) i
    for i in 0 1 2 3; do
        run=N$((i + 1))
        expect_status $run 0
        expect_keys_used $run
        : | expect_output $run
        expect_same_file "$work/${files[$i]}.orig" "$dir/${files[$i]}.COM" $run
    done
}

# The settings screen, then Q, q or Esc; other keys are passed over. The
# Ctrl-Break vector is the same before and after.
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
    bat "DGCHECK /B BREAK2.BIN"
}
check_screen_quit() {
    local run
    for run in Q1 Q2 Q3 Q4 Q5; do
        expect_status $run 0
        expect_keys_used $run
    done
    settings_screen 4 Z L D | expect_output Q1
    settings_screen 60 X V B | expect_output Q2
    settings_screen 60 X V B | expect_output Q3
    settings_screen 4 Z L D | expect_output Q4
    settings_screen 0 A B C | expect_output Q5
    expect_same_file "$work/DIMGUARD.orig" "$dir/DIMGUARD.COM" Q1
    expect_same_file "$work/CUSTOM.orig" "$dir/CUSTOM.COM" Q3
    expect_same_file "$work/FAR.orig" "$dir/FAR.COM" Q5
    [[ -f $dir/BREAK1.BIN && $(hex_of "$dir/BREAK1.BIN") == $(hex_of "$dir/BREAK2.BIN") ]] ||
        fail "the Ctrl-Break vector was not put back"
}

# R writes the defaults at once and ends, no key asked for; the record may
# straddle the 512-byte blocks the file is read in.
setup_restore() {
    sample R1.COM "${CUSTOM[@]}"
    sample R2.COM --offset 500 --size 1200 "${CUSTOM[@]}"
    sample R1.EXP
    sample R2.EXP --offset 500 --size 1200
    dgsetup R1 R -- R1.COM
    dgsetup R2 r -- r2.com
}
check_restore() {
    expect_status R1 0
    expect_status R2 0
    expect_keys_used R1
    expect_keys_used R2
    settings_screen 60 X V B | expect_output R1
    settings_screen 60 X V B | expect_output R2
    expect_same_file "$dir/R1.EXP" "$dir/R1.COM" R1
    expect_same_file "$dir/R2.EXP" "$dir/R2.COM" R2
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

# The whole change dialogue ending in S; the name shows upper-cased.
setup_change_save() {
    sample T.COM
    sample T.EXP "${CHANGED[@]}"
    sample U.COM
    sample U.EXP --delay 0 --keys 0x2C7A,0x1E41,0x1C0D --password ''
    dgsetup S1 "${CHANGE_KEYS[@]}" -- t.com
    # Delay 0; z, Shift-A and Enter as hotkeys; the password typed and erased.
    dgsetup S2 C 0 Enter z A Enter q Backspace Backspace Enter S -- U.COM
}
check_change_save() {
    expect_status S1 0
    expect_status S2 0
    expect_keys_used S1
    expect_keys_used S2
    change_dialogue_text T.COM | expect_output S1
    {
        settings_screen 4 Z L D
        delay_step 4 0 0
        hotkey_steps Z A $'\r'
        password_step $'*\b \b'
        save_menu U.COM
    } | expect_output S2
    expect_same_file "$dir/T.EXP" "$dir/T.COM" S1
    expect_same_file "$dir/U.EXP" "$dir/U.COM" S2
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
    expect_keys_used V1
    expect_keys_used V2
    {
        settings_screen 4 Z L D
        delay_step 4 '' 4
        hotkey_steps Z L D
        password_step ''
        save_menu V.COM
    } | expect_output V1
    {
        settings_screen 4 Z L D
        delay_step 4 7 7
        hotkey_steps X V B
        password_step '*'
        save_menu V.COM
    } | expect_output V2
    expect_same_file "$work/V.orig" "$dir/V.COM" V2
}

# With the stand-in resident: Y copies the new record into it.
setup_resident_yes() {
    sample DIMGUARD.COM "${CUSTOM[@]}"
    sample T.EXP "${CHANGED[@]}"
    cp "$dir/DIMGUARD.COM" "$work/DIMGUARD.orig"
    bat "DIMGUARD"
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
    expect_keys_used Y1
    expect_keys_used Y2
    {
        settings_screen 60 X V B
        delay_step 60 5 5
        hotkey_steps X V B
        password_step '**'
        save_menu DIMGUARD.COM
        resident_offer
    } | expect_output Y1
    { settings_screen 60 X V B; resident_offer; } | expect_output Y2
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
    bat "DIMGUARD"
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
    for run in W1 W2 W3; do
        expect_status $run 0
        expect_keys_used $run
    done
    { settings_screen 60 X V B; resident_offer; } | expect_output W1
    {
        settings_screen 60 X V B
        delay_step 60 '' 60
        hotkey_steps Z L D
        password_step ''
        save_menu W2.COM
        resident_offer
    } | expect_output W2
    { settings_screen 4 Z L D; resident_offer; } | expect_output W3
    local before
    before=$(plain_record "$work/DIMGUARD.orig" 177)
    expect_resident BEFORE.BIN "$before"
    expect_resident AFTER1.BIN "$before"
    expect_resident AFTER2.BIN "$before"
    expect_resident AFTER3.BIN "$before"
    sample DEFAULT.EXP
    expect_same_file "$dir/DEFAULT.EXP" "$dir/DIMGUARD.COM" W1
}

# The memory search DGSETUP scans with, against DGCHECK's plain reading of
# every segment, with the stand-in resident: one byte per case, 0 agreed.
setup_segment_search() {
    sample DIMGUARD.COM
    bat "DIMGUARD"
    bat "DGCHECK /S SEARCH.BIN"
    status_to SEARCH.ST
}
check_segment_search() {
    expect_status SEARCH 0
    local expected
    expected=$(printf '00 %.0s' {1..12})
    [[ -f $dir/SEARCH.BIN && $(hex_of "$dir/SEARCH.BIN") == "${expected% }" ]] ||
        fail "the segment search and the plain reading differ (case by case): $(hex_of "$dir/SEARCH.BIN" 2>&1)"
}

if ! declare -F "setup_$case_name" >/dev/null; then
    echo "unknown case $case_name; cases: $(declare -F | sed -n 's/^declare -f setup_//p' | tr '\n' ' ')" >&2
    exit 2
fi
"setup_$case_name"
run_dosbox
"check_$case_name"
if [[ $failures -gt 0 ]]; then
    echo "$case_name: $failures check(s) failed"
    exit 1
fi
echo "$case_name: passed"
