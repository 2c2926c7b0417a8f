#!/bin/bash
# Checks that a DOS program runs on an 8086 from its entry up to the end of
# its processor check (the label processorChecked): no instruction there may
# need more than an 8086, and no jump may leave that stretch early.
#
#   processor_floor_test.sh PROGRAM ELF [PROGRAM ELF]...
#
# PROGRAM is the flat .COM or MZ .EXE as shipped; ELF is the image it was
# taken from, for the two addresses. The bytes disassembled are PROGRAM's.
set -euo pipefail

[[ $# -ge 2 && $(($# % 2)) -eq 0 ]] || { echo "usage: $0 PROGRAM ELF [PROGRAM ELF]..." >&2; exit 2; }

failures=0
fail() {
    echo "FAIL [$(basename "$program")]: $*"
    failures=$((failures + 1))
}

word_at() {  # FILE OFFSET: a little-endian word
    od -An -tu2 -j "$2" -N 2 "$1" | tr -d ' '
}

symbol() {  # ELF NAME: the symbol's address, in decimal
    local value
    value=$(nm "$1" | awk -v name="$2" '$3 == name { print $1; exit }')
    [[ -n $value ]] || return 1
    echo $((16#$value))
}

# Opcodes an 8086 does not have: the 80186/286 additions (60h-6Fh, on an
# 8086 a second copy of the conditional jumps; C0h, C1h, C8h, C9h), the
# 386 prefixes among them (64h-67h), the two-byte opcodes (0Fh, on an 8086
# "pop cs"), and the undocumented D6h and F1h.
not_8086() {
    case $1 in
        0f | 6? | c0 | c1 | c8 | c9 | d6 | f1) return 0 ;;
        *) return 1 ;;
    esac
}

# Prefixes an 8086 knows: segment overrides, lock, repeat.
prefix_8086() {
    case $1 in
        26 | 2e | 36 | 3e | f0 | f2 | f3) return 0 ;;
        *) return 1 ;;
    esac
}

check_program() {
    local elf=$1 entry_file entry_address
    # Where the program starts: a .COM at file offset 0, address 100h; an
    # EXE laid out in the PSP's segment at its header's CS:IP.
    if [[ $(head -c 2 "$program") == MZ ]]; then
        local header ip cs
        header=$(($(word_at "$program" 8) * 16))
        ip=$(word_at "$program" 20)
        cs=$(word_at "$program" 22)
        entry_file=$((header + ((cs * 16 + ip) & 0xFFFFF)))
        entry_address=$((((cs * 16 + ip) & 0xFFFFF) + 0x100))
    else
        entry_file=0
        entry_address=0x100
    fi
    local start end
    start=$(symbol "$elf" _start) || { fail "no _start in $elf"; return; }
    end=$(symbol "$elf" processorChecked) || { fail "no processor check (processorChecked) in $elf"; return; }
    ((start == entry_address)) || fail "the entry $(printf %04X $entry_address) is not _start $(printf %04X "$start")"
    ((end > entry_address)) || { fail "the processor check does not follow the entry"; return; }

    local listing
    listing=$(objdump -D -b binary -m i8086 --insn-width=16 \
        --adjust-vma=$((entry_address - entry_file)) \
        --start-address="$entry_address" --stop-address="$end" "$program" |
        grep -E '^ +[0-9a-f]+:')
    local address bytes text next=$entry_address count=0
    while IFS=$'\t' read -r address bytes text; do
        address=$((16#${address//[ :]/}))
        read -ra bytes <<<"$bytes"
        count=$((count + 1))
        ((address == next)) || fail "$(printf %04X $address): instructions out of step"
        next=$((address + ${#bytes[@]}))
        local i=0
        while ((i < ${#bytes[@]})) && prefix_8086 "${bytes[$i]}"; do i=$((i + 1)); done
        local where
        where="$(printf %04X $address): ${bytes[*]} ($text)"
        if ((i == ${#bytes[@]})) || [[ $text == *'(bad)'* ]]; then
            fail "$where: not an instruction"
        elif not_8086 "${bytes[$i]}"; then
            fail "$where needs more than an 8086"
        fi
        case $text in
            ret* | iret* | lret* | j*'*'* | call*'*'* | lcall* | ljmp*)
                fail "$where leaves the check for code not seen" ;;
            j* | call* | loop*)
                local target
                target=$((16#$(awk '{ print $2 }' <<<"$text" | sed 's/^0x//')))
                ((target >= entry_address && target <= end)) ||
                    fail "$where jumps out of the check before its end" ;;
        esac
    done <<<"$listing"
    ((count > 0)) || fail "nothing disassembled before processorChecked"
    ((next == end)) || fail "the last instruction before processorChecked runs past it"
}

while [[ $# -gt 0 ]]; do
    program=$1
    check_program "$2"
    shift 2
done
if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "8086-safe up to the processor check"
