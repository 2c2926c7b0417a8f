# shellcheck shell=bash disable=SC2034,SC2153,SC2154  # the runner's variables and fixtures, set on either side
# Sourced by dos_case.sh: the cases only a real DOS kernel, the BIOS's own
# keyboard path or QEMU can show, on FreeDOS alone.

# The delay prompt as DOS's line input has it: a third character refused
# with a bell and the value kept to two digits; Backspace and the Left arrow
# erase the last character.
dos_case delay_line freedos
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
dos_case delay_ctrl_c freedos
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
        {
            settings_screen 4 Z L D
            expected change-intro
            expected delay-prompt 4
            printf %s "${run#C}"
            expected ctrl-c-echo
        } >"$work/$run.text"
        expect_output $run cat "$work/$run.text"
        expect_same_file "$work/DIMGUARD.orig" "$dir/DIMGUARD.COM" $run
    done
}

# The whole change dialogue typed on the emulated keyboard: BIOS int 09h and
# int 16h, DOS's own console input, no key feeder.
dos_case typed_dialogue freedos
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
dos_case break_quit freedos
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
dos_case break_change freedos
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
dos_case break_hotkey freedos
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
dos_case write_protect freedos
setup_write_protect() {
    sample DIMGUARD.COM "${CUSTOM[@]}"
    cp "$dir/DIMGUARD.COM" "$work/DIMGUARD.orig"
    protect_work_drive=1
    # shellcheck disable=SC1003  # a DOS path, not an escape
    results='A:\'
    # A DOS that asks Abort, Retry... waits for ever: a shorter cap, still
    # with room for a loaded machine.
    FREEDOS_TIMEOUT=60
    dgsetup P1 R --
}
check_write_protect() {
    expect_status P1 255
    expect_output P1 settings_screen 60 X V B
    expect_error P1 expected write-error DIMGUARD.COM
    expect_same_file "$work/DIMGUARD.orig" "$dir/DIMGUARD.COM" P1
}

# The same on DOS 3.00, the first DOS that lets a critical error fail the
# call: the oldest that gets DGSETUP's own error.
dos_case write_protect_dos3 freedos
setup_write_protect_dos3() {
    setup_write_protect
    freedos_version=3.00
    # shellcheck disable=SC1003  # a DOS path, not an escape
    bat 'VER /R > A:\VER.OUT'
}
check_write_protect_dos3() {
    grep -q 'DOS version 3.0$' <(tr -d '\r' <"$dir/VER.OUT") ||
        fail "FreeDOS does not report DOS 3.00: $(tr -d '\r' <"$dir/VER.OUT")"
    check_write_protect
}

# A running FreeDOS machine updated from outside: its RAM is a shared file,
# the stand-in DIMGUARD is resident, and the host build of DGSETUP restores
# the defaults with DGSETUP_MEMORY pointing at that file and answers Y. The
# guest, waiting at PAUSE meanwhile, then finds the new record in memory.
dos_case live_update freedos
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

# A DIMGUARD.COM changed inside the work drive's image by the Linux DGSET
# (IMAGE::PATH) before FreeDOS boots: DGSET.EXE there lists the new
# settings. While FreeDOS runs, QEMU holds the image: another change is
# refused and the file inside stays as the first one left it.
dos_case disk_image freedos
setup_disk_image() {
    [[ -n $dgset_exe && -n $host_dgsetup ]] || { echo "the disk_image case needs --dgset and --host-dgsetup" >&2; exit 2; }
    mkdir -p "$dir/DOS"
    sample DOS/DIMGUARD.COM
    dgset I1 'DOS\DIMGUARD.COM'
    bat "ECHO READY > COM1"
    bat "PAUSE > NUL"
    work_image_ready=change_in_image
    freedos_during=change_while_running
}
host_dgset() { "$(dirname "$host_dgsetup")/dgset" "$@"; }
change_in_image() {
    host_dgset "$work_drive::\\DOS\\DIMGUARD.COM" delay=9 blank=X >"$work/change.out" 2>&1 ||
        fail "the change inside the image failed: $(cat "$work/change.out")"
    local changed=$work/work.img
    if [[ $work_format != raw ]]; then
        qemu-img check -f "$work_format" "$work_drive" >"$work/check.out" 2>&1 ||
            fail "qemu-img check after the change: $(cat "$work/check.out")"
        changed=$work/changed.img
        qemu-img convert -f "$work_format" -O raw "$work_drive" "$changed"
    fi
    mcopy -n -i "$changed" ::/DOS/DIMGUARD.COM "$work/CHANGED.COM"
}
change_while_running() {
    wait_for_serial READY "$FREEDOS_TIMEOUT" || { fail "the guest never got ready"; return; }
    local status=0
    host_dgset "$work_drive::/dos/dimguard.com" delay=3 >"$work/busy.out" 2>"$work/busy.err" || status=$?
    [[ $status == 255 ]] || fail "a change while QEMU runs ended with status $status"
    grep -q 'in use' "$work/busy.err" || fail "a change while QEMU runs: $(cat "$work/busy.err")"
    monitor "sendkey spc" || fail "the monitor took no key"
}
check_disk_image() {
    expect_status I1 0
    expect_output I1 expected dgset-listing 9 9828 X L D 2D58 264C 2044 set
    expect_same_file "$work/CHANGED.COM" "$dir/DOS/DIMGUARD.COM" I1
}


# The same inside a qcow2: the work drive converted to qcow2, changed in
# place by the Linux DGSET (qemu-img check clean after), booted by QEMU
# from it; QEMU's locks on it refuse a change while it runs.
dos_case qcow2_image freedos
setup_qcow2_image() {
    setup_disk_image
    work_format=qcow2
}
check_qcow2_image() {
    check_disk_image
}
