#!/bin/sh
# Windows programs under wine, for the tests: one prefix of the build's own,
# and one wine server for the whole run, started with every stream on
# /dev/null (a server that holds CTest's output pipe makes CTest wait for
# it), with wine's own services, before the first program.
#
#   wine_run.sh run PROGRAM [ARGUMENT...]   the program, its status passed on
#   wine_run.sh stop                        the server and its services end
#
# WINEPREFIX names the prefix; it is made on first use (about 6 s). The
# server ends by itself a few seconds after the last program, or at stop.
set -eu
LINGER_SECONDS=5
: "${WINEPREFIX:?names the wine prefix of the build}"
export WINEPREFIX WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="

ensure_server() {
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
            wineserver -w </dev/null >/dev/null 2>&1 9>&- || true
        fi
        # The lock is not theirs to keep (9>&-). Status 0: a new server,
        # whose services start now, quietly.
        if wineserver -p"$LINGER_SECONDS" </dev/null >/dev/null 2>&1 9>&-; then
            wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
        fi
    ) 9>"$WINEPREFIX.lock"
}

case "${1:-}" in
run)
    shift
    ensure_server
    exec wine "$@"
    ;;
stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
*)
    echo "usage: wine_run.sh run PROGRAM [ARGUMENT...] | stop" >&2
    exit 2
    ;;
esac
