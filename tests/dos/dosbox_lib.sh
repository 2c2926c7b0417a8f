# shellcheck shell=bash disable=SC2154  # work, dir and key come from the caller
# What the DOSBox test scripts share; sourced. The caller sets work (a
# scratch folder), dir (the folder mounted as C:, holding RUN.BAT) and key
# (the scramble key), and defines fail MESSAGE.

# Runs C:\RUN.BAT in a headless DOSBox; the batch file must end by writing
# DONE.TXT and with exit. False when it did not get there.
dosbox_headless() {
    cat >"$work/dosbox.conf" <<'CONF'
[sdl]
fullscreen=false
[dosbox]
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[midi]
mpu401=none
[dos]
ems=false
CONF
    mkdir -p "$work/home"
    HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout 120 dosbox -conf "$work/dosbox.conf" -c "mount c \"$dir\"" -c "c:" -c "RUN.BAT" \
        >"$work/dosbox.log" 2>&1
    [[ -f $dir/DONE.TXT ]] && return 0
    tail -20 "$work/dosbox.log"
    return 1
}

# The 73 record bytes at OFFSET of FILE, descrambled, in hex.
plain_record() {
    local file=$1 offset=$2 i=0 b
    local out=()
    for b in $(od -An -v -tu1 -j "$offset" -N 73 "$file"); do
        out+=("$(printf '%02x' $((b ^ ((offset + i + 256 - 174) & 255) ^ key)))")
        i=$((i + 1))
    done
    echo "${out[*]}"
}

hex_of() { od -An -v -tx1 "$1" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }

# expect_resident FILE HEX: what DGCHECK wrote to FILE.
expect_resident() {
    [[ -f $dir/$1 ]] || { fail "$1: DGCHECK found no resident copy"; return; }
    [[ $(hex_of "$dir/$1") == "$2" ]] || fail "$1: resident record $(hex_of "$dir/$1"), expected $2"
}

expect_same_file() {
    cmp -s "$1" "$2" || fail "$3: $(basename "$2") is not as expected ($(cmp "$1" "$2" 2>&1))"
}
