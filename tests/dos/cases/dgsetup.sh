# shellcheck shell=bash disable=SC2034,SC2154  # the runner's variables, set on either side
# Sourced by dos_case.sh: DGSETUP.EXE's cases, the same on both engines.
# Each case: "dos_case NAME ENGINE...", then setup_NAME, which writes the
# session (samples, runs, DGCHECK readings), and check_NAME, which judges
# what came back.

# A help request, status 1, whatever follows it; no key is read.
dos_case help dosbox freedos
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
dos_case open_error dosbox freedos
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
        expect_error E$((i + 1)) expected open-error "${names[$i]}"
    done
}

# A file without a (scrambled) signature, or whose record the end of the
# file cuts short: "Oops!" on stderr, status 0, the file untouched.
dos_case not_dimguard dosbox freedos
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
        expect_error $run expected not-dimguard
        expect_same_file "$work/${files[$i]}.orig" "$dir/${files[$i]}.COM" $run
    done
}

# The settings screen, then Q, q or Esc; other keys are passed over. The
# Ctrl-Break vector is the same before and after. Tabs separate arguments
# as blanks do.
dos_case screen_quit dosbox freedos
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
dos_case restore dosbox freedos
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
check_restore() {
    local place run offset size
    for place in "${RESTORE_PLACES[@]}"; do
        read -r run offset size <<<"$place"
        expect_status "$run" 0
        expect_output "$run" settings_screen 60 X V B
        expect_same_file "$dir/$run.EXP" "$dir/$run.COM" "$run"
    done
}

# An older DOS, as DOSBox's VER SET and FreeDOS's VERSION= make one report
# (3.30, the last before the commit call): the engine says so, and a save
# still works.
dos_case old_dos dosbox freedos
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

# The whole change dialogue ending in S; the name shows upper-cased. Two
# digits at the delay prompt are both taken: 15 and 60 minutes.
dos_case change_save dosbox freedos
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
        hotkey_steps Z A 0x0D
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
dos_case change_quit dosbox freedos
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
dos_case break_fed dosbox freedos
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
dos_case resident_yes dosbox freedos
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
dos_case resident_no dosbox freedos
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

# The memory search DGSETUP scans with, against DGCHECK's plain reading of
# every segment, with the stand-in resident: one byte per case, 0 agreed.
dos_case segment_search dosbox freedos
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

# A gray key as a hotkey is stored as int 16h function 00h gives it (gray Up
# 4800h), not as function 10h does (48E0h): the key feeder answers the two
# functions differently, as the BIOS does.
dos_case gray_hotkey dosbox freedos
setup_gray_hotkey() {
    sample G.COM
    sample G.EXP --delay 4368 --keys 0x2C7A,0x266C,0x4800 --password ''
    dgsetup G1 c Enter z l 0x48E0 Enter s -- G.COM
}
check_gray_hotkey() {
    expect_status G1 0
    { settings_screen 4 Z L D; delay_step 4 '' 4; hotkey_steps Z L 0x00; password_step ''; save_menu G.COM; } \
        >"$work/G1.text"
    expect_output G1 cat "$work/G1.text"
    expect_same_file "$dir/G.EXP" "$dir/G.COM" G1
}
