# shellcheck shell=bash disable=SC2034,SC2154  # the runner's variables, set on either side
# Sourced by dos_case.sh: what DOS sees. A case's set-up writes one batch
# file (RUN.BAT) and the files it works on into $dir; the engine runs it.
# The batch's lines, the sample targets, and the DGSETUP and DGSET runs
# with their keys.

batch=()
bat() { batch+=("$*"); }

# Where the runs put their results: the work drive, or (for a case whose
# work drive is write-protected) the boot drive.
results=''
protect_work_drive=0
# The DOS version FreeDOS reports (its CONFIG.SYS VERSION=), when not its own.
freedos_version=''

# sample FILE [options]: a stand-in DIMGUARD with the record the options say.
sample() {
    local file=$1
    shift
    "$make_sample" "$dir/$file" --base "$standin" "$@" >/dev/null
}

# Keys by name: letters (a-z plain, A-Z with Shift), digits, the named keys
# below, or a word in hex (0x2C7A, key feeder only). Each has its BIOS
# keystroke word, for the key feeder, and its name for QEMU's sendkey.
declare -A SCAN=([a]=1E [b]=30 [c]=2E [d]=20 [e]=12 [f]=21 [g]=22 [h]=23 [i]=17 [j]=24 [k]=25
    [l]=26 [m]=32 [n]=31 [o]=18 [p]=19 [q]=10 [r]=13 [s]=1F [t]=14 [u]=16 [v]=2F [w]=11 [x]=2D
    [y]=15 [z]=2C [1]=02 [2]=03 [3]=04 [4]=05 [5]=06 [6]=07 [7]=08 [8]=09 [9]=0A [0]=0B)
declare -A NAMED=([Enter]=1C0D [Esc]=011B [Space]=3920 [Backspace]=0E08 [F1]=3B00
    [Ctrl-Q]=1011 [Alt-Q]=1000 [Up]=4800 [Left]=4B00 [Ctrl-C]=2E03)
declare -A SENDKEY=([Enter]=ret [Esc]=esc [Space]=spc [Backspace]=backspace [F1]=f1
    [Ctrl-Q]=ctrl-q [Alt-Q]=alt-q [Up]=up [Left]=left [Ctrl-C]=ctrl-c [Ctrl-Break]=ctrl-pause)

key_word() {
    local k=$1
    if [[ -n ${NAMED[$k]:-} ]]; then
        echo "${NAMED[$k]}"
    elif [[ $k == 0x* ]]; then
        printf '%04X\n' "$k"
    elif [[ ${#k} == 1 && -n ${SCAN[${k,,}]:-} ]]; then
        printf '%s%02X\n' "${SCAN[${k,,}]}" "'$k"
    else
        echo "unknown key $k" >&2
        return 2
    fi
}

key_sendkey() {
    local k=$1
    if [[ -n ${SENDKEY[$k]:-} ]]; then
        echo "${SENDKEY[$k]}"
    elif [[ ${#k} == 1 && $k == [a-z0-9] ]]; then
        echo "$k"
    elif [[ ${#k} == 1 && $k == [A-Z] ]]; then
        echo "shift-${k,,}"
    else
        echo "no sendkey name for $k" >&2
        return 2
    fi
}

runs=()
fed_runs=()
under_shell=''  # a shell to run DGSETUP under, for Ctrl-C
# run_line RUN ARGUMENTS: the DGSETUP command line through ERRTO; stdout to
# RUN.OUT, stderr to RUN.ERR, its end to RUN.ST.
run_line() {
    local run=$1
    shift
    runs+=("$run")
    bat "${under_shell}ERRTO ${results}$run.ERR ${results}$run.ST DGSETUP.EXE${*:+ $*} > ${results}$run.OUT"
}

# dgset RUN ARGUMENTS: one DGSET.EXE run through ERRTO, as run_line does it
# for DGSETUP; DGSET reads no keys.
dgset() {
    local run=$1
    shift
    runs+=("$run")
    bat "ERRTO ${results}$run.ERR ${results}$run.ST DGSET.EXE${*:+ $*} > ${results}$run.OUT"
}

# dgsetup RUN KEY... -- ARGUMENTS: one DGSETUP run with the keys fed to it
# by KEYFEED; its report (its status, through ERRTO) to RUN.KF.
dgsetup() {
    local run=$1
    shift
    local keys=()
    while [[ $# -gt 0 && $1 != -- ]]; do
        keys+=("$1")
        shift
    done
    [[ $# -gt 0 ]] && shift
    local k
    : >"$dir/$run.KEY"
    for k in "${keys[@]}"; do key_word "$k" >>"$dir/$run.KEY"; done
    # A key too many: the check that every key was read must notice.
    if sabotaged keys; then key_word F1 >>"$dir/$run.KEY"; fi
    fed_runs+=("$run")
    bat "KEYFEED $run.KEY"
    run_line "$run" "$@"
    bat "ERRTO ${results}$run.KFE ${results}$run.KF KEYFEED.COM"
}

# typed RUN KEY... -- ARGUMENTS: one DGSETUP run with the keys typed on
# FreeDOS's emulated keyboard (QEMU's sendkey), no key feeder at all. The
# run announces itself on COM1; the keys follow. Among the keys, "sync"
# waits until DGSETUP has taken every key before it.
typed_keys=()
typed_runs=()
typed() {
    local run=$1
    shift
    local keys=()
    while [[ $# -gt 0 && $1 != -- ]]; do
        if [[ $1 == sleep:* || $1 == sync ]]; then keys+=("$1"); else keys+=("$(key_sendkey "$1")"); fi
        shift
    done
    [[ $# -gt 0 ]] && shift
    # The key feeder, once loaded, would answer every read itself.
    [[ ${#fed_runs[@]} -eq 0 ]] || { echo "typed runs come before the first fed one" >&2; return 2; }
    typed_runs+=("$run")
    typed_keys+=("${keys[*]}")
    bat "ECHO $run > COM1"
    run_line "$run" "$@"
}

# tailrun RUN TAIL [CMDLINE]: DGSET.EXE run by TAILRUN with exactly that
# tail in its PSP (no shell hands over a tail that fills it), and CMDLINE
# alone in its environment when given; through ERRTO, as dgset runs it.
tailrun() {
    local run=$1 environment=''
    printf '%s' "$2" >"$dir/$run.TL"
    if [[ $# -gt 2 ]]; then
        # Another variable first, as a shell's environment has them.
        # shellcheck disable=SC2016  # $P$G is DOS's prompt, not the shell's
        printf 'PROMPT=$P$G\0CMDLINE=%s\0\0' "$3" >"$dir/$run.ENV"
        environment=" $run.ENV"
    fi
    runs+=("$run")
    bat "ERRTO $run.ERR $run.ST TAILRUN.COM DGSET.EXE $run.TL$environment > $run.OUT"
}

# dgset_batch RUN ARGUMENTS: DGSET run straight from the batch file, as a
# user's would run it, its status read back by IF ERRORLEVEL alone into
# RUN.LVL (the last line written is the highest level that holds).
dgset_batch() {
    local run=$1 level
    shift
    bat "DGSET $* > NUL"
    bat "ECHO 0 > ${results}$run.LVL"
    for level in 1 2 255; do bat "IF ERRORLEVEL $level ECHO $level >> ${results}$run.LVL"; done
}
