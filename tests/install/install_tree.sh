#!/bin/bash
# Installs the build into a scratch DESTDIR and checks that exactly the
# expected files land there, each a copy of what the build made.
#
#   install_tree.sh CMAKE BUILD_DIR DESTDIR PREFIX SOURCE=RELATIVE...
#
# RELATIVE is the file's place under PREFIX. The tree is left in place for
# the tests that run the installed program.
set -u

[[ $# -ge 5 ]] || { echo "usage: $0 CMAKE BUILD_DIR DESTDIR PREFIX SOURCE=RELATIVE..." >&2; exit 2; }
cmake=$1 build=$2 destdir=$3 prefix=$4
shift 4

rm -rf "$destdir"
if ! DESTDIR=$destdir "$cmake" --install "$build" --prefix "$prefix" >/dev/null; then
    echo "FAIL: cmake --install" >&2
    exit 1
fi

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

expected=()
for pair in "$@"; do
    source=${pair%%=*}
    relative=${pair#*=}
    installed=$destdir$prefix/$relative
    expected+=("$prefix/$relative")
    if [[ ! -f $installed ]]; then
        fail "$prefix/$relative is not installed"
    elif ! cmp -s "$source" "$installed"; then
        fail "$prefix/$relative differs from $source"
    elif [[ $relative == bin/* && ! -x $installed ]]; then
        fail "$prefix/$relative is not executable"
    fi
done

# Nothing else: no stray file, and nothing outside the prefix.
mapfile -t found < <(cd "$destdir" && find . ! -type d | sed 's|^\.||' | sort)
mapfile -t wanted < <(printf '%s\n' "${expected[@]}" | sort)
if [[ "${found[*]}" != "${wanted[*]}" ]]; then
    fail "installed files differ from the expected ones:"
    diff <(printf '%s\n' "${wanted[@]}") <(printf '%s\n' "${found[@]}") >&2
fi

[[ $failed -eq 0 ]] && echo "installed: ${found[*]}"
exit $failed
