#!/bin/bash
# expected_text_test.sh EXPECTED_TEXT: the tool's command line, as other
# platforms' test drivers rely on it. A wrong name or argument must fail
# (status 2, nothing on stdout), never print an empty text a driver would
# then compare with; every listed text prints; CHAR takes 0xHH for any byte.
set -uo pipefail
tool=$1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

refused() {  # ARGUMENT...: must end with status 2 and print nothing
    local out status
    out=$("$tool" "$@" 2>/dev/null)
    status=$?
    [[ $status == 2 && -z $out ]] || fail "'$*' ended with status $status and printed '${out:0:40}'"
}
refused
refused no-such-text
refused settings-screen 4 Z L
refused settings-screen 4 Z L D E
refused settings-screen four Z L D
refused settings-screen 4 ZZ L D
refused hotkey-prompt 3
refused dgset-listing 4 4370 Z L D 2C5A 264C 2044 maybe
refused dgset-listing 4 4370 Z L D 2C5A 264C 12044 set
refused dgset-listing 4 4370 Z L 0x0D 2C5A 264C 1C0D set
refused dgset-listing 4 4370 Z L word:1C0 2C5A 264C 1C0D set

# Sample arguments by kind, to run every text the list names.
sample_for() {
    case $1 in
        MINUTES | TICKS) echo 4 ;;
        ROW) echo 1 ;;
        *:CHAR | CHAR | *:KEY) echo Z ;;
        *:WORD) echo 2C5A ;;
        set\|none) echo set ;;
        *\|*) echo "${1%%|*}" ;;  # one of the words named
        *) echo T.COM ;;
    esac
}
listed=0
while read -r name kinds; do
    listed=$((listed + 1))
    arguments=()
    for kind in $kinds; do arguments+=("$(sample_for "$kind")"); done
    out=$("$tool" "$name" "${arguments[@]}" | od -An -c)
    [[ ${PIPESTATUS[0]} == 0 && -n $out ]] || fail "$name ${arguments[*]} printed nothing"
done < <("$tool" --list)
[[ $listed -gt 0 ]] || fail "--list names no text"

# Bytes as they are: CR LF line ends, 0xHH as that byte.
[[ $("$tool" save-menu X.COM | od -An -tx1 | tr -d ' \n') == 0d0a0d0a2053203d2053617665* ]] ||
    fail "save-menu does not start with CR LF CR LF"
[[ $("$tool" hotkey-confirmation 0 0x00 | od -An -tx1 | tr -d ' \n') == *5b005d* ]] ||
    fail "0x00 is not shown as a zero byte"

[[ $failures == 0 ]] || exit 1
echo "expected_text: its command line holds"
