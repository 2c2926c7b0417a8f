#!/bin/sh
# What configure says and builds when a platform's tools are missing, and
# with DGSETUP_MINIMAL: a missing tool stops it, naming the Debian package;
# the light build leaves the rest out, naming theirs, and holds for that
# one configure only.
#   configure_choices_test.sh SOURCE_DIR CMAKE
set -eu
source_dir=$1
cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A g++ as it is without g++-multilib: -m16 finds no 32-bit C headers.
cat >"$work/g++-no-multilib" <<'SCRIPT'
#!/bin/sh
for argument; do
  [ "$argument" = -m16 ] && { echo "/usr/include/features.h:510:12: fatal error: gnu/stubs-32.h: No such file or directory" >&2; exit 1; }
done
exec g++ "$@"
SCRIPT
chmod +x "$work/g++-no-multilib"

# configure NAME STATUS ARGUMENT...: configures build-NAME, which must end
# with STATUS (0 or "fails"); its output is in build-NAME.log. As typed in
# a shell, or, with make_level set, as make's own re-run.
make_level=''
configure() {
  name=$1 expected=$2
  shift 2
  status=0
  if [ -n "$make_level" ]; then
    MAKELEVEL=$make_level "$cmake" -S "$source_dir" -B "$work/build-$name" "$@" >"$work/build-$name.log" 2>&1 || status=$?
  else
    env -u MAKELEVEL "$cmake" -S "$source_dir" -B "$work/build-$name" "$@" >"$work/build-$name.log" 2>&1 || status=$?
  fi
  case $expected,$status in
  0,0 | fails,[1-9]*) ;;
  *) cat "$work/build-$name.log"; fail "$name: configure ended with $status" ;;
  esac
}
# says NAME TEXT...: each text is in build-NAME's output.
says() {
  name=$1
  shift
  for text; do
    tr -s ' \n' '  ' <"$work/build-$name.log" | grep -F -e "$text" >/dev/null ||
      { cat "$work/build-$name.log"; fail "$name: configure does not say: $text"; }
  done
}
has_target() { "$cmake" --build "$work/build-$1" --target help | grep "\.\.\. $2\$" >/dev/null; }

# Each tool a platform needs, missing: the configure stops and names it.
configure dos fails -DDGSETUP_DOS_CXX="$work/g++-no-multilib"
says dos "Debian: g++-multilib" "gnu/stubs-32.h"
configure windows fails -DDGSETUP_MINGW_CXX="$work/missing/x86_64-w64-mingw32-g++-posix"
says windows "Debian: g++-mingw-w64-x86-64-posix" "DGSETUP_MINIMAL=ON"
configure web fails -DDGSETUP_WASM_OPT="$work/missing/wasm-opt"
says web "binaryen" "DGSETUP_MINIMAL=ON"

# The light build: the Linux programs and the sample, the rest named with
# its packages; the missing DOS headers do not matter to it.
configure light 0 -DDGSETUP_MINIMAL=ON -DDGSETUP_DOS_CXX="$work/g++-no-multilib"
says light "Left out: the DOS programs and their tests (Debian: g++-multilib" \
  "Left out: the web page and its tests (Debian: clang, lld, llvm, binaryen, wasi-libc" \
  "Left out: the Windows programs and their tests (Debian: g++-mingw-w64-x86-64-posix" \
  "Left out: the unit and end-to-end tests (Debian: libgtest-dev"
for target in dgsetup dgset dgsetup_sample; do
  has_target light $target || fail "light build: no $target"
done
for target in dgsetup_dos dgsetup_web dgsetup_windows dgsetup_unit_tests; do
  ! has_target light $target || fail "light build: $target built"
done
# make's own re-run of configure keeps it; the same folder configured again
# without it (and with a whole g++) builds everything.
make_level=1
configure light 0
make_level=''
says light "Left out: the DOS programs"
configure light 0 -DDGSETUP_DOS_CXX="$(command -v g++)"
! grep -q "Left out" "$work/build-light.log" || fail "the light setting outlived its configure"
for target in dgsetup_dos dgsetup_web dgsetup_windows dgsetup_unit_tests; do
  has_target light $target || fail "full build after the light one: no $target"
done
echo "configure stops on each missing tool, and the light build leaves the rest out for one configure"
