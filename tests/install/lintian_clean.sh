#!/bin/bash
# lintian at its most particular on the one .deb in a folder: passes only
# when it prints no tag at all (errors, warnings, info, pedantic,
# experimental). Overrides the package carries are honoured; one it no
# longer needs is a tag of its own.
#
#   lintian_clean.sh FOLDER
set -u

[[ $# -eq 1 ]] || { echo "usage: $0 FOLDER" >&2; exit 2; }
packages=("$1"/*.deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || { echo "FAIL: not one .deb in $1: ${packages[*]}" >&2; exit 1; }
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (tools/setup.sh)" >&2; exit 1; }

output=$(lintian --pedantic --display-info --display-experimental --tag-display-limit 0 \
    "${packages[0]}" 2>&1)
status=$?
tags=$(grep -E '^[EWIPXCO]: ' <<<"$output")
if [[ -n $tags ]]; then
    echo "FAIL: lintian on $(basename "${packages[0]}"):" >&2
    echo "$tags" >&2
    exit 1
fi
if [[ $status -ne 0 ]]; then
    echo "FAIL: lintian ended with status $status:" >&2
    echo "$output" >&2
    exit 1
fi
echo "lintian: $(basename "${packages[0]}") has no tags"
