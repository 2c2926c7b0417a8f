#!/bin/bash
# DGSETUP.ZIP as a FreeDOS user has it: unpacked onto a floppy, FreeDOS
# booted under QEMU runs BIN\DGSET.EXE from it in the package's own tree
# (the listing, a change, the listing again), and the outputs and the
# changed DIMGUARD.COM are compared with what they must be.
#
#   freedos_package.sh DGSETUP.ZIP FREEDOS_FLOPPY ENDQEMU.COM MAKE_SAMPLE STANDIN.BIN EXPECTED_TEXT
#
# Exit status: 0 passed, 1 failed, 77 no FreeDOS floppy here.
set -u

[[ $# -eq 6 ]] || { echo "usage: $0 ZIP FLOPPY ENDQEMU MAKE_SAMPLE STANDIN EXPECTED_TEXT" >&2; exit 2; }
zip=$1 floppy=$2 endqemu=$3 make_sample=$4 standin=$5 expected_text=$6
if [[ ! -f $floppy ]]; then
    echo "SKIP: no FreeDOS floppy at '$floppy' (set DGSETUP_FREEDOS_IMAGE)"
    exit 77
fi
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dgsetup-package.XXXXXX")
qemu_pid=''
# shellcheck disable=SC2317  # run by the trap
cleanup() {
    [[ -z $qemu_pid ]] || kill "$qemu_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

tree=$work/tree
unzip -q "$zip" -d "$tree" || { echo "FAIL: unzip $zip" >&2; exit 1; }
"$make_sample" "$tree/DIMGUARD.COM" --base "$standin" >/dev/null || { echo "FAIL: make_sample" >&2; exit 1; }
cp "$endqemu" "$tree/ENDQEMU.COM"
printf '%s\r\n' '@ECHO OFF' 'B:' \
    'BIN\DGSET.EXE DIMGUARD.COM > LIST1.OUT' \
    'BIN\DGSET.EXE DIMGUARD.COM delay=7 blank=X > SET.OUT' \
    'ECHO 0 > SET.LVL' 'IF ERRORLEVEL 1 ECHO 1 > SET.LVL' \
    'BIN\DGSET.EXE DIMGUARD.COM > LIST2.OUT' \
    'ECHO done > DONE.TXT' 'ENDQEMU' >"$work/AUTOEXEC.BAT"
cp "$floppy" "$work/boot.img"
chmod u+w "$work/boot.img"
mcopy -o -i "$work/boot.img" "$work/AUTOEXEC.BAT" ::AUTOEXEC.BAT
mkfs.fat -C "$work/work.img" 1440 >/dev/null
mcopy -s -i "$work/work.img" "$tree"/* ::

qemu-system-i386 -cpu 486 -display none -no-reboot -nic none -m 16 -boot a \
    -drive "file=$work/boot.img,if=floppy,index=0,format=raw" \
    -drive "file=$work/work.img,if=floppy,index=1,format=raw" \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 >"$work/qemu.log" 2>&1 &
qemu_pid=$!
# FreeDOS ends QEMU itself (ENDQEMU: status 33); a hang is ended here.
for ((tenths = 600; tenths > 0; tenths--)); do
    kill -0 "$qemu_pid" 2>/dev/null || break
    sleep 0.1
done
status=0
if kill -0 "$qemu_pid" 2>/dev/null; then
    fail "FreeDOS did not end within 60 s"
    kill "$qemu_pid"
fi
wait "$qemu_pid" || status=$?
qemu_pid=''
[[ $status == 33 ]] || fail "QEMU ended with status $status: $(cat "$work/qemu.log")"

out=$work/out
mkdir "$out"
if ! mcopy -n -i "$work/work.img" ::DONE.TXT ::LIST1.OUT ::SET.OUT ::SET.LVL ::LIST2.OUT ::DIMGUARD.COM "$out/"; then
    fail "the runs' files are not all on the floppy"
    exit 1
fi
same() {  # WHAT FILE: FILE holds what stdin holds
    cmp -s - "$2" || fail "$1 differs from what it must be"
}
"$expected_text" dgset-listing 4 4370 Z L D 2C5A 264C 2044 set | same "the first listing" "$out/LIST1.OUT"
same "the change's output (none)" "$out/SET.OUT" </dev/null
tr -d ' \r\n' <"$out/SET.LVL" | same "the change's status" <(printf 0)
"$expected_text" dgset-listing 7 7644 X L D 2D58 264C 2044 set | same "the listing after the change" "$out/LIST2.OUT"
"$make_sample" "$work/changed.com" --base "$standin" --delay 7644 --keys 0x2D58,0x264C,0x2044 >/dev/null
same "the changed DIMGUARD.COM" "$out/DIMGUARD.COM" <"$work/changed.com"
[[ $failed -eq 0 ]] && echo "BIN\\DGSET.EXE from the unpacked DGSETUP.ZIP ran in FreeDOS as expected"
exit $failed
