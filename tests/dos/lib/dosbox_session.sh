# shellcheck shell=bash
# Sourced: one headless DOSBox session, for the DOS tests and benchmarks.
#
# dosbox_session WORK DIR CPU_SETTING...: DIR mounted as C:, RUN.BAT run
# there (it must end with "exit"), the [cpu] section's lines as given, the
# configuration and DOSBox's log in WORK (with WORK/home as HOME). Returns
# DOSBox's status, which is 0 unless it failed to run or timed out.
dosbox_session() {
    local work=$1 dir=$2
    shift 2
    {
        printf '%s\n' "[sdl]" "fullscreen=false" "[dosbox]" "memsize=16" "[cpu]"
        printf '%s\n' "$@"
        printf '%s\n' "[mixer]" "nosound=true" "[speaker]" "pcspeaker=false" "[midi]" "mpu401=none" \
            "[dos]" "ems=false"
    } >"$work/dosbox.conf"
    mkdir -p "$work/home"
    HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout 120 dosbox -conf "$work/dosbox.conf" -c "mount c \"$dir\"" -c "c:" -c "RUN.BAT" \
        >"$work/dosbox.log" 2>&1
}
