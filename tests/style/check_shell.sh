#!/bin/sh
# Fails, with shellcheck's findings, where a shell script of the tree has
# any: every *.sh and every file that starts with a sh or bash #! line,
# outside build folders. Usage: check_shell.sh SHELLCHECK SOURCE_DIR
set -eu
shellcheck=$1
cd "$2"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
find . \( -path './build*' -o -path ./.git -o -name node_modules \) -prune -o -type f -print | sort |
  while read -r file; do
    case $file in
    *.sh) echo "$file" ;;
    *) head -n 1 "$file" 2>/dev/null | grep -q '^#!.*[/ ]\(ba\)\{0,1\}sh\b' && echo "$file" ;;
    esac
  done >"$list" || true
[ -s "$list" ] || { echo "no shell scripts found under $2" >&2; exit 1; }
# -x with the scripts' own folders: the files they source are read as well.
xargs "$shellcheck" -x --source-path=SCRIPTDIR <"$list"
