#!/bin/sh
# The Windows zip as a user unpacks it: exactly dgsetup.exe, dgset.exe,
# README.TXT and LICENSE.TXT (every line ending in CR LF, the licence that
# of the source), and the programs in it run.
#
#   zip_check.sh WINDOWS_BUILD_FOLDER VERSION LICENSE [EXPECTED_TEXT]
set -eu
build=$1
version=$2
license=$3
expected_text=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "zip_check: $*" >&2
    exit 1
}

(cd "$build" && cpack -G ZIP -B "$work/out" >/dev/null) || fail "cpack failed"
zip="$work/out/dgsetup-$version-win64.zip"
[ -f "$zip" ] || fail "no $zip"
names=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$names" = "LICENSE.TXT README.TXT dgset.exe dgsetup.exe " ] || fail "the zip holds: $names"
mkdir "$work/unpacked"
unzip -q "$zip" -d "$work/unpacked"
cd "$work/unpacked"
for text in README.TXT LICENSE.TXT; do
    lines=$(wc -l <$text)
    crlf=$(grep -c "$(printf '\r')\$" $text || true)
    if [ "$lines" -le 10 ] || [ "$lines" != "$crlf" ]; then
        fail "$text: $crlf of $lines lines end in CR LF"
    fi
done
tr -d '\r' <LICENSE.TXT | cmp -s - "$license" || fail "LICENSE.TXT is not $license"

# The help texts from the unpacked programs, DGSETUP's with status 1 as on
# DOS, DGSET's asked for with 0.
for program in dgsetup dgset; do
    status=0
    "$here/wine_run.sh" run $program.exe /? >help.txt 2>&1 || status=$?
    wanted_status=1
    [ $program = dgset ] && wanted_status=0
    [ "$status" = $wanted_status ] || fail "$program.exe /? ended with $status"
    if [ -n "$expected_text" ]; then
        "$expected_text" $program-help >wanted.txt
        cmp -s help.txt wanted.txt || fail "$program.exe /? does not show its help text"
    else
        grep -qi "$program ver. 1.2" help.txt || fail "$program.exe /? does not show its help text"
    fi
done
echo "zip_check: $(basename "$zip") as expected"
