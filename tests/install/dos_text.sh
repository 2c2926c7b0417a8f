#!/bin/bash
# A text file for DOS users: CP437 (plain ASCII here, and no UTF-8 that
# would show as two wrong characters), CR LF after every line, and lines
# short enough for TYPE on an 80-column screen: an 80th character would
# wrap the cursor and leave an empty row behind each such line. No tabs:
# TYPE spreads them to its own stops.
#
#   dos_text.sh FILE [TEXT_IT_MUST_HOLD...]
set -u

[[ $# -ge 1 ]] || { echo "usage: $0 FILE [TEXT...]" >&2; exit 2; }
file=$1
shift
export LC_ALL=C
failed=0
fail() { echo "FAIL: $file: $*" >&2; failed=1; }

[[ -s $file ]] || { fail "missing or empty"; exit 1; }
[[ $(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n') == 0d0a ]] || fail "does not end with CR LF"
bare=$(grep -n $'[^\r]$\|^$' "$file" | head -3)
[[ -z $bare ]] || fail "lines without CR LF: $bare"
[[ $(grep -c $'\r.' "$file") -eq 0 ]] || fail "a CR inside a line"
control=$(grep -nP '[\x00-\x09\x0B\x0C\x0E-\x1F\x7F]' "$file" | head -3)
[[ -z $control ]] || fail "control characters: $control"
utf8=$(grep -nP '[\xC2-\xF4][\x80-\xBF]' "$file" | head -3)
[[ -z $utf8 ]] || fail "UTF-8 sequences: $utf8"
wide=$(tr -d '\r' <"$file" | awk 'length > 79 { print NR ": " length }')
[[ -z $wide ]] || fail "lines over 79 columns (line: length): $wide"
for text in "$@"; do
    grep -qF -- "$text" "$file" || fail "does not say \"$text\""
done
exit $failed
