#!/bin/bash
# A manual page renders without a single warning, through groff with every
# warning on and through man as a reader calls it, and fits 80 columns.
#
#   man_page_renders.sh PAGE
set -u

[[ $# -eq 1 ]] || { echo "usage: $0 PAGE" >&2; exit 2; }
page=$1
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

export LC_ALL=C MANWIDTH=80 MAN_KEEP_FORMATTING=
warnings=$(groff -man -ww -z "$page" 2>&1)
[[ -z $warnings ]] || fail "groff -man -ww: $warnings"

rendered=$(man --warnings=w -l "$page" 2>"${TMPDIR:-/tmp}/man_warnings.$$")
status=$?
warnings=$(cat "${TMPDIR:-/tmp}/man_warnings.$$")
rm -f "${TMPDIR:-/tmp}/man_warnings.$$"
[[ $status -eq 0 ]] || fail "man -l ended with status $status"
[[ -z $warnings ]] || fail "man --warnings -l: $warnings"
[[ -n $rendered ]] || fail "man -l rendered nothing"

wide=$(col -bx <<<"$rendered" | awk 'length > 80 { print length ": " $0 }')
[[ -z $wide ]] || fail "lines wider than 80 columns:"$'\n'"$wide"

exit $failed
