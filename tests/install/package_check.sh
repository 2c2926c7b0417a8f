#!/bin/bash
# Makes a package with cpack in the build folder and checks what is in it.
#
#   package_check.sh deb BUILD_DIR SCRATCH SOURCE=RELATIVE...
#       dgsetup_1.2.N_ARCH.deb: its fields, exactly the files under /usr, the
#       data files byte for byte, and programs that run once unpacked.
#       Homepage: DGSETUP_HOMEPAGE from the environment, absent when empty.
#   package_check.sh zip BUILD_DIR SCRATCH SOURCE=ENTRY...
#       DGSETUP.ZIP: exactly the entries (FreeDOS's layout), under 8.3 names,
#       byte for byte; APPINFO/DGSETUP.LSM with FreeDOS's fields; the source
#       zip holding the files of SOURCE_LIST (environment), each as it is in
#       SOURCE_DIR.
set -u
here=$(dirname "$0")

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
    local homepage
    homepage=$(dpkg-deb -f "$deb" Homepage)
    [[ $homepage == "${DGSETUP_HOMEPAGE:-}" ]] || fail "Homepage: '$homepage', not '${DGSETUP_HOMEPAGE:-}'"
    local width
    width=$(dpkg-deb -f "$deb" Description | awk 'length > 80 { print NR ": " length }')
    [[ -z $width ]] || fail "Description lines over 80 columns (line: length): $width"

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
            check_hardened "$unpacked"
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
    check_copyright "$root/usr/share/doc/dgsetup/copyright"
}

# Debian's copyright file: the licence's holders, and its text read back
# (one space in, " ." an empty line) as LICENSE has it below its
# copyright line.
check_copyright() {
    local copyright=$1 holders
    holders=$(sed -n 's/^Copyright (c) //p' "$SOURCE_DIR/LICENSE")
    grep -qx "Copyright: $holders" "$copyright" || fail "copyright: no 'Copyright: $holders'"
    grep -qx "License: Expat" "$copyright" || fail "copyright: no 'License: Expat'"
    ! sed '1,/^License: Expat$/d' "$copyright" | grep -qx '' ||
        fail "copyright: an empty line in the licence's text, which ends its paragraph"
    if ! cmp -s <(sed '1,/^License: Expat$/d; s/^ //; s/^\.$//' "$copyright") \
        <(sed '1,/^Copyright (c) /d' "$SOURCE_DIR/LICENSE" | sed '1{/^$/d}'); then
        fail "copyright: the licence's text differs from LICENSE:"
        diff <(sed '1,/^License: Expat$/d; s/^ //; s/^\.$//' "$copyright") \
            <(sed '1,/^Copyright (c) /d' "$SOURCE_DIR/LICENSE" | sed '1{/^$/d}') >&2
    fi
}

# A Linux program built as Debian builds: position-independent, bound now,
# relocations read-only, a stack protector, the checked forms of the C
# library's functions, and no .comment section.
check_hardened() {
    local program=$1 name
    name=$(basename "$program")
    local header dynamic symbols sections
    header=$(readelf -h -W "$program") dynamic=$(readelf -d -W "$program")
    symbols=$(readelf --dyn-syms -W "$program") sections=$(readelf -S -W "$program")
    [[ $header == *"DYN (Position-Independent Executable file)"* ]] || fail "$name is not a PIE"
    [[ $dynamic == *"(FLAGS)"*"BIND_NOW"* ]] || fail "$name is not bound now"
    readelf -l -W "$program" | grep -q GNU_RELRO || fail "$name has no read-only relocations"
    [[ $symbols == *" __stack_chk_fail@"* ]] || fail "$name has no stack protector"
    [[ $symbols =~ \ __[a-z0-9_]+_(chk|2)@ ]] || fail "$name calls no checked function (_FORTIFY_SOURCE)"
    [[ $sections != *" .comment "* ]] || fail "$name keeps a .comment section"
}

check_zip() {
    local zip=$scratch/DGSETUP.ZIP
    [[ -f $zip ]] || { fail "no DGSETUP.ZIP: $(ls "$scratch")"; return; }
    echo "DGSETUP.ZIP: $(stat -c %s "$zip") bytes"
    local listed wanted=() pair entry
    listed=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
    for pair in "$@"; do wanted+=("${pair#*=}"); done
    if [[ $listed != "$(printf '%s\n' "${wanted[@]}" | sort)" ]]; then
        fail "the ZIP's entries differ from the package's tree:"
        diff <(printf '%s\n' "${wanted[@]}" | sort) <(echo "$listed") >&2
    fi
    while read -r entry; do
        local part
        IFS=/ read -ra parts <<<"$entry"
        for part in "${parts[@]}"; do
            [[ $part =~ ^[A-Z0-9_~-]{1,8}(\.[A-Z0-9_~-]{1,3})?$ ]] || fail "$entry: $part is no DOS 8.3 name"
        done
    done < <(unzip -Z1 "$zip")
    for pair in "$@"; do
        unzip -p "$zip" "${pair#*=}" | cmp -s - "${pair%%=*}" || fail "${pair#*=} differs from ${pair%%=*}"
    done
    local text
    for text in APPINFO/DGSETUP.LSM DOC/DGSETUP/README.TXT DOC/DGSETUP/LICENSE.TXT; do
        unzip -p "$zip" "$text" >"$scratch/text"
        "$here/dos_text.sh" "$scratch/text" >&2 || fail "$text is no DOS text"
    done
    unzip -p "$zip" APPINFO/DGSETUP.LSM | tr -d '\r' >"$scratch/lsm"
    check_lsm "$scratch/lsm"
    unzip -p "$zip" DOC/DGSETUP/LICENSE.TXT | tr -d '\r' | cmp -s - "$SOURCE_DIR/LICENSE" ||
        fail "DOC/DGSETUP/LICENSE.TXT is not LICENSE"
    check_sources "$zip"
}

# FreeDOS's fields, between Begin3 and End, each once, with their values.
check_lsm() {
    local lsm=$1 field
    [[ $(head -1 "$lsm") == Begin3 && $(tail -1 "$lsm") == End ]] || fail "the LSM is not Begin3 ... End"
    lsm_field() { sed -n "s/^$1: *//p" "$lsm"; }
    declare -A want=([Title]=DGSETUP [Version]=$VERSION [Copying-policy]=MIT
        [Maintained-by]=$MAINTAINER [Primary-site]=${DGSETUP_HOMEPAGE:-})
    for field in Title Version Entered-date Description Keywords Author Maintained-by Primary-site \
        Platforms Copying-policy; do
        local count value
        count=$(grep -c "^$field:" "$lsm")
        value=$(lsm_field "$field")
        if [[ $field == Primary-site && -z ${DGSETUP_HOMEPAGE:-} ]]; then
            [[ $count == 0 ]] || fail "LSM: Primary-site given with no homepage set"
            continue
        fi
        [[ $count == 1 && -n $value ]] || fail "LSM: $field given $count times: '$value'"
        [[ -z ${want[$field]:-} || $value == "${want[$field]}" ]] || fail "LSM: $field '$value', not '${want[$field]}'"
    done
    [[ $(lsm_field Entered-date) =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || fail "LSM: Entered-date $(lsm_field Entered-date)"
    [[ $(lsm_field Platforms) == DOS* ]] || fail "LSM: Platforms $(lsm_field Platforms)"
    local others
    others=$(grep -vE '^(Begin3|End|(Title|Version|Entered-date|Description|Keywords|Author|Maintained-by|Primary-site|Platforms|Copying-policy): .+)$' "$lsm")
    [[ -z $others ]] || fail "LSM: lines of no field: $others"
}

# The source zip: exactly the source's files, each byte for byte.
check_sources() {
    unzip -p "$1" SOURCE/DGSETUP/SOURCES.ZIP >"$scratch/SOURCES.ZIP"
    local listed
    listed=$(unzip -Z1 "$scratch/SOURCES.ZIP" | grep -v '/$' | sort)
    if [[ $listed != "$(sort "$SOURCE_LIST")" ]]; then
        fail "SOURCES.ZIP differs from the source's files:"
        diff <(sort "$SOURCE_LIST") <(echo "$listed") | head -20 >&2
    fi
    local file
    while read -r file; do
        unzip -p "$scratch/SOURCES.ZIP" "$file" | cmp -s - "$SOURCE_DIR/$file" || fail "SOURCES.ZIP: $file differs"
    done <"$SOURCE_LIST"
    for file in LICENSE CMakeLists.txt doc/README.TXT; do
        grep -qx "$file" "$SOURCE_LIST" || fail "SOURCES.ZIP holds no $file"
    done
}

case $kind in
    deb) check_deb "$@" ;;
    zip) check_zip "$@" ;;
    *) echo "unknown package kind $kind" >&2; exit 2 ;;
esac
exit $failed
