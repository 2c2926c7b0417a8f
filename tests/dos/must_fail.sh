#!/bin/bash
# must_fail.sh PATTERN COMMAND...: passes when COMMAND fails with status 1
# and its output holds a line matching PATTERN (grep -E); shows the output
# either way. Status 77 (cannot run here) is passed on.
set -uo pipefail
pattern=$1
shift
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
[[ $status -ne 77 ]] || exit 77
if [[ $status -ne 1 ]]; then
    echo "expected the command to fail with status 1, it ended with $status"
    exit 1
fi
if ! grep -qE -- "$pattern" <<<"$output"; then
    echo "expected a line matching '$pattern'"
    exit 1
fi
echo "failed as it must"
