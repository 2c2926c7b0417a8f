#!/bin/bash
# The manual page's EXIT STATUS section names exactly the statuses the
# program has: every STATUS_ constant in its sources, and no other.
#
#   man_page_statuses.sh PAGE SOURCE_DIR...
set -u

[[ $# -ge 2 ]] || { echo "usage: $0 PAGE SOURCE_DIR..." >&2; exit 2; }
page=$1
shift

mapfile -t program < <(grep -rhoE --include='*.h' --include='*.cpp' \
    'STATUS_[A-Z0-9_]+ *= *[0-9]+' "$@" | sed -E 's/.*= *//' | sort -nu)
if [[ ${#program[@]} -eq 0 ]]; then
    echo "FAIL: no STATUS_ constants found in $*" >&2
    exit 1
fi

# In the section, each status is a tagged paragraph: .TP, then .B n.
mapfile -t named < <(awk '
    /^\.SH/ { inside = ($0 ~ /^\.SH +"?EXIT STATUS"?$/); next }
    inside && tagged && /^\.B +[0-9]+$/ { print $2 }
    { tagged = inside && /^\.TP/ }' "$page" | sort -nu)

failed=0
for status in "${program[@]}"; do
    [[ " ${named[*]} " == *" $status "* ]] || { echo "FAIL: $page does not name exit status $status" >&2; failed=1; }
done
for status in "${named[@]}"; do
    [[ " ${program[*]} " == *" $status "* ]] || { echo "FAIL: $page names exit status $status, which the program does not have" >&2; failed=1; }
done
[[ $failed -eq 0 ]] && echo "exit statuses: ${program[*]}"
exit $failed
