# shellcheck shell=bash disable=SC2034,SC2154  # the runner's variables, set on either side
# Sourced by dos_case.sh: the two engines that run a case's batch file.
# run_dos runs it in the engine of --engine and fails the case when the
# session did not finish; afterwards every file the runs wrote is in $dir.
#   dosbox   DOSBox, $dir mounted as C: (dosbox_session.sh)
#   freedos  FreeDOS booted from a copy of its floppy in QEMU, the work
#            files on a second floppy (B:); typed keys go in through QEMU's
#            monitor, and the floppy comes back into $dir at the end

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

# monitor COMMAND...: QEMU monitor commands over its socket (see
# qemu_monitor.pl: "sleep:MS" waits, "sync" waits for the keyboard buffer
# to empty).
monitor() { perl "$DOS_LIB/qemu_monitor.pl" "$work/monitor.sock" "$@"; }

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

# A cap on waits for the guest, with room for a loaded 2-core machine
# (a case there takes up to 25 s where it takes 5 s alone).
FREEDOS_TIMEOUT=120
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
    work_drive=$work/work.img
    if [[ $work_format != raw ]]; then
        work_drive=$work/work.$work_format
        qemu-img convert -f raw -O "$work_format" "$work/work.img" "$work_drive"
    fi
    [[ -z $work_image_ready ]] || "$work_image_ready"
    local readonly=''
    [[ $protect_work_drive == 0 ]] || readonly=',readonly=on'
    # A 486, the oldest processor QEMU offers; software emulation (KVM is
    # far slower at this).
    qemu-system-i386 -cpu 486 -display none -no-reboot -nic none -m 16 -boot a \
        -drive "file=$work/boot.img,if=floppy,index=0,format=raw" \
        -drive "file=$work_drive,if=floppy,index=1,format=$work_format$readonly" \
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
    [[ $work_format == raw ]] || qemu-img convert -f "$work_format" -O raw "$work_drive" "$work/work.img"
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
fill_work_drive=0   # 1: the work drive (B:) full, not a byte free

fill_image() {  # IMAGE: one file takes every free byte
    local free
    free=$(mdir -i "$1" :: | sed -n 's/ *\([0-9 ]*\) bytes free/\1/p' | tr -d ' ')
    head -c "$free" /dev/zero >"$work/filler"
    mcopy -i "$1" "$work/filler" ::FILLER
    mdir -i "$1" :: | grep -q ' 0 bytes free' || { echo "the work drive is not full" >&2; return 1; }
}
freedos_during=''   # a case's own step while FreeDOS runs
work_image_ready='' # a case's own step on the work drive's image ($work_drive) before FreeDOS boots
work_format=raw     # the work drive's container as QEMU opens it: made from the raw image, and back after
