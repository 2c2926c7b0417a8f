#!/bin/sh
# The Windows build's tests, under wine, as one test of the Linux build:
# every test there must run and pass; the wine server is stopped after.
#
#   run_windows_tests.sh WINDOWS_BUILD_FOLDER
build=${1:?the Windows build folder}
ctest --test-dir "$build" --output-on-failure --no-tests=error -j4
status=$?
WINEPREFIX="$build/wine-prefix" "$(dirname "$0")/wine_run.sh" stop
exit $status
