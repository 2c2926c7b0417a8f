#!/bin/bash
# Makes a package with cpack in the build folder and checks what is in it.
#
#   package_check.sh deb BUILD_DIR SCRATCH SOURCE=RELATIVE...
#       dgsetup_1.2.N_ARCH.deb: its fields, exactly the files under /usr, the
#       data files byte for byte, and programs that run once unpacked.
#   package_check.sh zip BUILD_DIR SCRATCH DOS_FILE...
#       DGSETUP.ZIP: exactly the DOS files at its top, under 8.3 names,
#       byte for byte.
set -u

[[ $# -ge 4 ]] || { echo "usage: $0 deb|zip BUILD_DIR SCRATCH FILE..." >&2; exit 2; }
kind=$1 build=$2 scratch=$3
shift 3
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

rm -rf "$scratch"
mkdir -p "$scratch"
generator=${kind^^}
if ! (cd "$build" && cpack -G "$generator" -B "$scratch" >"$scratch/cpack.log" 2>&1); then
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack -G $generator" >&2
    exit 1
fi

check_deb() {
    local packages=("$scratch"/*.deb)
    [[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || { fail "not one .deb: ${packages[*]}"; return; }
    local deb=${packages[0]}
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

    local name version maintainer depends architecture
    name=$(dpkg-deb -f "$deb" Package)
    version=$(dpkg-deb -f "$deb" Version)
    maintainer=$(dpkg-deb -f "$deb" Maintainer)
    depends=$(dpkg-deb -f "$deb" Depends)
    architecture=$(dpkg-deb -f "$deb" Architecture)
    [[ $name == dgsetup ]] || fail "Package: $name"
    [[ $version =~ ^1\.2\.[0-9]+$ ]] || fail "Version: $version"
    [[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $maintainer"
    [[ $architecture == "$(dpkg --print-architecture)" ]] || fail "Architecture: $architecture"
    for library in libc6 libtermkey1; do
        [[ ", $depends" =~ ,\ $library( |,|$) ]] || fail "Depends does not name $library: $depends"
    done
    [[ $(basename "$deb") == "${name}_${version}_${architecture}.deb" ]] || fail "file name $(basename "$deb")"

    local wanted=() pair
    for pair in "$@"; do wanted+=("/usr/${pair#*=}"); done
    local listed
    listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\.||' | sort)
    if [[ $listed != "$(printf '%s\n' "${wanted[@]}" | sort)" ]]; then
        fail "the package's files differ from the expected ones:"
        diff <(printf '%s\n' "${wanted[@]}" | sort) <(echo "$listed") >&2
    fi

    local root=$scratch/root
    dpkg-deb -x "$deb" "$root" || { fail "dpkg-deb -x"; return; }
    for pair in "$@"; do
        local source=${pair%%=*} relative=${pair#*=}
        local unpacked=$root/usr/$relative
        if [[ $relative == bin/* ]]; then
            # Stripped, so not the build's bytes: it must run instead.
            # DGSETUP's help ends with 1 as on DOS, DGSET's asked for with 0.
            local program shown status wanted
            program=$(basename "$relative")
            wanted=1
            [[ $program == dgset ]] && wanted=0
            for help in --help /?; do
                shown=$("$unpacked" "$help" </dev/null 2>&1)
                status=$?
                [[ $status -eq $wanted ]] || fail "$program $help ended with status $status"
                [[ $shown == *"${program^^} ver."* ]] || fail "$program $help showed: $shown"
            done
        elif ! cmp -s "$source" "$unpacked"; then
            fail "/usr/$relative differs from $source"
        fi
    done
}

check_zip() {
    local zip=$scratch/DGSETUP.ZIP
    [[ -f $zip ]] || { fail "no DGSETUP.ZIP: $(ls "$scratch")"; return; }
    echo "DGSETUP.ZIP: $(stat -c %s "$zip") bytes"
    local listed wanted=() file
    listed=$(unzip -Z1 "$zip" | sort)
    for file in "$@"; do wanted+=("$(basename "$file")"); done
    if [[ $listed != "$(printf '%s\n' "${wanted[@]}" | sort)" ]]; then
        fail "the ZIP's entries differ from the DOS files:"
        diff <(printf '%s\n' "${wanted[@]}" | sort) <(echo "$listed") >&2
    fi
    local entry
    while read -r entry; do
        [[ $entry =~ ^[A-Z0-9_~-]{1,8}(\.[A-Z0-9_~-]{1,3})?$ ]] || fail "$entry is no DOS 8.3 name"
    done <<<"$listed"
    for file in "$@"; do
        unzip -p "$zip" "$(basename "$file")" | cmp -s - "$file" || fail "$(basename "$file") differs from $file"
    done
}

case $kind in
    deb) check_deb "$@" ;;
    zip) check_zip "$@" ;;
    *) echo "unknown package kind $kind" >&2; exit 2 ;;
esac
exit $failed
