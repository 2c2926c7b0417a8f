# shellcheck shell=bash disable=SC2034,SC2154  # the runner's variables, set on either side
# Sourced by dos_case.sh: DGSET.EXE's case, the settings from a batch file,
# on both engines (it needs --dgset).

# listing DELAY TICKS B L T BW LW TW PASSWORD: what DGSET prints.
listing() { expected dgset-listing "$@"; }

# The listing, a change, refused lines (status 1, the file as it was), files
# that cannot be used (255), and /R against the resident stand-in: memory
# changes only with /R and a good line.
dos_case dgset dosbox freedos
DGSET_REFUSED=("B1 T.COM delay=61" "B2 T.COM delay=5 colour=red" "B3 T.COM lock=word:12G4 /R"
    "B4 T.COM delay=5 DELAY=6" "B5 /R" "B6 T.COM password=AB-1" "B7 T.COM =5")
# What each refusal says: expected_text's name and argument.
DGSET_REFUSALS=("bad-value delay=61" "unknown-setting colour" "bad-value lock=word:12G4"
    "given-twice DELAY" "no-file-named" "bad-value password" "nameless-setting")
setup_dgset() {
    [[ -n $dgset_exe ]] || { echo "the dgset case needs --dgset" >&2; exit 2; }
    sample DIMGUARD.COM
    sample T.COM
    sample FAR.COM --offset 1500 --size 3000 --delay 1091 --keys 0x1E61,0x3042,0x2E63 --password ''
    # Alt-X (a NUL), a line feed and Enter (a CR): keys listed as their words.
    sample ODD.COM --keys 0x2D00,0x240A,0x1C0D
    head -c 3000 /dev/zero | tr '\0' 'A' >"$dir/PLAIN.COM"
    local f
    for f in DIMGUARD PLAIN FAR; do cp "$dir/$f.COM" "$work/$f.orig"; done
    dgset P1 DIMGUARD.COM
    dgset P2 far.com
    dgset P4 ODD.COM
    dgset C1 T.COM delay=7 blank=X password=AB12
    dgset P3 T.COM
    local line
    for line in "${DGSET_REFUSED[@]}"; do
        # shellcheck disable=SC2086  # the line's words are the arguments
        dgset ${line}
    done
    dgset H1 /?
    dgset V1 T.COM --version
    dgset U1 --dry-run T.COM delay=3
    dgset F1 NOSUCH.COM delay=5
    dgset F2 PLAIN.COM delay=5
    dgset_batch L1 T.COM
    dgset_batch L2 T.COM delay=61
    dgset_batch L3 PLAIN.COM
    bat "DIMGUARD > LOADED.TXT"
    bat "DGCHECK BEFORE.BIN"
    dgset N1 DIMGUARD.COM lock=V
    bat "DGCHECK AFTER1.BIN"
    dgset R1 /R DIMGUARD.COM delay=9 toggle=word:2064 password=
    bat "DGCHECK AFTER2.BIN"
    dgset R2 -r DIMGUARD.COM delay=0 blank=ZZ
    bat "DGCHECK AFTER3.BIN"
}
check_dgset() {
    expect_status P1 0
    expect_output P1 listing 4 4370 Z L D 2C5A 264C 2044 set
    expect_status P2 0
    expect_output P2 listing 0 1091 A B C 1E61 3042 2E63 none
    expect_same_file "$work/FAR.orig" "$dir/FAR.COM" P2
    expect_status P4 0
    expect_output P4 listing 4 4370 word:2D00 word:240A word:1C0D 2D00 240A 1C0D set

    expect_status C1 0
    expect_output C1
    sample T.EXP --delay 7644 --keys 0x2D58,0x264C,0x2044 --password 0x1E,0x30,0x02,0x03
    expect_same_file "$dir/T.EXP" "$dir/T.COM" C1
    expect_status P3 0
    expect_output P3 listing 7 7644 X L D 2D58 264C 2044 set

    local i run
    for i in "${!DGSET_REFUSED[@]}"; do
        run=${DGSET_REFUSED[$i]%% *}
        expect_status "$run" 1
        expect_output "$run"
        # shellcheck disable=SC2086  # a name and its arguments
        expect_error "$run" expected ${DGSET_REFUSALS[$i]}
    done
    expect_same_file "$dir/T.EXP" "$dir/T.COM" "B1-B7"
    expect_status H1 0
    expect_output H1 expected dgset-help
    expect_status V1 0
    expect_output V1 expected version DGSET
    expect_status U1 1
    expect_output U1
    expect_error U1 expected unknown-option --dry-run
    expect_status F1 255
    expect_output F1
    expect_error F1 expected dgset-open-error NOSUCH.COM not-found
    expect_status F2 255
    expect_output F2
    expect_error F2 expected not-dimguard
    expect_same_file "$work/PLAIN.orig" "$dir/PLAIN.COM" F2
    expect_errorlevel L1 0
    expect_errorlevel L2 1
    expect_errorlevel L3 255

    for run in N1 R1; do
        expect_status $run 0
        expect_output $run
    done
    local before
    before=$(plain_record "$work/DIMGUARD.orig" 177)
    expect_resident BEFORE.BIN "$before"
    expect_resident AFTER1.BIN "$before"
    sample R1.EXP --keys 0x2C5A,0x2F56,0x2064 --delay 9828 --password ''
    expect_same_file "$dir/R1.EXP" "$dir/DIMGUARD.COM" R1
    expect_resident AFTER2.BIN "$(plain_record "$dir/R1.EXP" 177)"
    expect_status R2 1
    expect_output R2
    expect_error R2 expected bad-value blank=ZZ
    expect_same_file "$dir/R1.EXP" "$dir/DIMGUARD.COM" R2
    expect_resident AFTER3.BIN "$(plain_record "$dir/R1.EXP" 177)"
}

# long_tail NAME LENGTH: a DGSET tail of LENGTH characters that saves a
# password into NAME (" NAME", blanks, " password=ABCDEFGHIJ").
long_tail() { printf ' %s%*s password=ABCDEFGHIJ' "$1" $(($2 - ${#1} - 21)) ''; }

# DOS keeps 126 characters of a tail and DOSBox's shell cuts a longer line
# without a word: a tail that fills the PSP (length 7Eh or more) is refused
# with status 1, the file as it was, unless CMDLINE holds the whole line and
# begins as the tail does.
dos_case dgset_long_line dosbox freedos
setup_dgset_long_line() {
    [[ -n $dgset_exe ]] || { echo "the case needs --dgset" >&2; exit 2; }
    cp "$tailrun_com" "$dir/TAILRUN.COM"
    local run
    for run in X1 X2 X3 X4 X5 X6 X7 X8; do sample $run.COM; done
    cp "$dir/X1.COM" "$work/X.orig"
    local whole
    whole=$(long_tail X4.COM 130)
    tailrun X1 "$(long_tail X1.COM 127)"
    tailrun X2 "$(long_tail X2.COM 126)"
    tailrun X3 "$(long_tail X3.COM 126)" "DGSET OTHER.COM delay=1"
    tailrun X4 "${whole:0:126}" "DGSET.EXE$whole"
    tailrun X5 "$(long_tail X5.COM 125)"
    # A CMDLINE longer than any line DGSET takes, one as long as the tail
    # that names another file, and a tail with no blank in front, as a
    # shell hands over DGSET/R.
    local long
    long=$(long_tail X6.COM 300)
    tailrun X6 "${long:0:126}" "DGSET.EXE$long"
    long=$(long_tail X8.COM 130)
    tailrun X8 "${long:0:126}" "DGSET.EXE${long/X8.COM/Y8.COM}"
    tailrun X7 "X7.COM password=ABCDEFGHIJ"
}
check_dgset_long_line() {
    local run
    for run in X1 X2 X3 X6 X8; do
        expect_status $run 1
        expect_error $run expected command-line-too-long
        expect_output $run
        expect_same_file "$work/X.orig" "$dir/$run.COM" $run
    done
    sample AJ.EXP --password 0x1E,0x30,0x2E,0x20,0x12,0x21,0x22,0x23,0x17,0x24
    for run in X4 X5 X7; do
        expect_status $run 0
        expect_output $run
        expect_same_file "$dir/AJ.EXP" "$dir/$run.COM" $run
    done
}

# A listing into a file on a full disk: DOS takes fewer bytes than asked
# for, and DGSET says so with 255; so do DGSET's help and version, and
# DGSETUP's help. A save in place needs no room. FreeDOS only: DOSBox's FAT
# driver writes into a full image regardless.
dos_case dgset_full_disk freedos
setup_dgset_full_disk() {
    [[ -n $dgset_exe ]] || { echo "the case needs --dgset" >&2; exit 2; }
    sample T.COM
    fill_work_drive=1
    # shellcheck disable=SC1003  # DOS paths
    results='A:\'
    runs+=(D1)
    bat 'ERRTO A:\D1.ERR A:\D1.ST DGSET.EXE T.COM > B:\D1.OUT'
    runs+=(D3 D4 D5)
    bat 'ERRTO A:\D3.ERR A:\D3.ST DGSET.EXE /? > B:\D3.OUT'
    bat 'ERRTO A:\D4.ERR A:\D4.ST DGSET.EXE --version > B:\D4.OUT'
    bat 'ERRTO A:\D5.ERR A:\D5.ST DGSETUP.EXE /? > B:\D5.OUT'
    dgset D2 T.COM delay=7
}
check_dgset_full_disk() {
    expect_status D1 255
    expect_error D1 expected listing-not-written
    [[ ! -s $dir/D1.OUT ]] || fail "D1: the listing found room on a full disk"
    local run
    for run in D3 D5; do
        expect_status $run 255
        expect_error $run expected help-not-written
    done
    expect_status D4 255
    expect_error D4 expected version-not-written
    expect_status D2 0
    expect_output D2
    sample D2.EXP --delay 7644
    expect_same_file "$dir/D2.EXP" "$dir/T.COM" D2
}

# A DIMGUARD.COM marked read-only, and only that (no archive bit beside it):
# DGSET lists it, and refuses a change saying the file is read-only, not
# that it may not be opened. FreeDOS gets the mark from mattrib on the work
# drive's image. DOSBox cannot show one: its drive is a host folder, and a
# file there that no one may write (immutable, even for root) reads back as
# access denied, never as DOS's read-only mark. Named the long way round
# (ninety characters of ".\"), the message is longer than one piece of the
# formatter, and still goes out whole.
dos_case dgset_read_only freedos
setup_dgset_read_only() {
    [[ -n $dgset_exe ]] || { echo "the case needs --dgset" >&2; exit 2; }
    sample RO.COM
    cp "$dir/RO.COM" "$work/RO.orig"
    dgset O1 RO.COM
    dgset O2 RO.COM delay=5
    dgset O3 "$(read_only_long_name)" delay=5
    dgsetup O4 -- RO.COM
    work_image_ready=mark_read_only
}
read_only_long_name() { printf '%.0s.\134' {1..42}; printf 'RO.COM'; }
mark_read_only() {
    mattrib -i "$work/work.img" -a +r ::RO.COM
    # Its columns: A, S, H, R.
    [[ $(mattrib -i "$work/work.img" ::RO.COM) =~ ^\ {7}R\ +::/RO.COM$ ]] ||
        fail "mattrib did not mark RO.COM read-only alone: $(mattrib -i "$work/work.img" ::RO.COM)"
}
check_dgset_read_only() {
    expect_status O1 0
    expect_output O1 listing 4 4370 Z L D 2C5A 264C 2044 set
    for run in O2 O3; do
        expect_status $run 255
        expect_output $run
    done
    expect_error O2 expected dgset-open-error RO.COM read-only
    expect_error O3 expected dgset-open-error "$(read_only_long_name)" read-only
    expect_status O4 255
    expect_error O4 expected open-error RO.COM
    expect_same_file "$work/RO.orig" "$dir/RO.COM" O1-O4
}
