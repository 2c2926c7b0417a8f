#!/usr/bin/env bash
# The README's commands on a fresh machine: a minimal Debian root of this
# machine's own release, made from its own apt sources, holding a clean
# clone of the committed HEAD and the FreeDOS floppy. There, in turn:
#   the run command, on a pseudo-terminal (tools/on_terminal.py): set-up
#     --minimal, the light build, and DGSETUP on the sample, until its
#     settings screen shows and Q ends it with status 0;
#   the test command: its set-up, then the rest with no network (only
#     loopback), in the same build folder;
#   then the sanitizer configuration, with no network.
# Every build with warnings as errors (DGSETUP_WERROR=ON in the root's
# environment). Ends with one line, the test command's "N passed, N failed,
# N skipped", after the sanitized run's ("sanitized: ..."). Fails on a
# failure and on any skip not allowed below.
#   tools/fresh_machine.sh                 (as root; python3 on this machine)
# Settings, from the environment:
#   DGSETUP_FRESH_CACHE    the folder the root's tarball is kept in, made again
#                          when missing (default /var/cache/dgsetup-fresh)
#   DGSETUP_FRESH_WORK     where the root is made, anew each run (default /var/tmp)
#   DGSETUP_FREEDOS_IMAGE  the FreeDOS boot floppy (default
#                          ../shared/freedos/freedos-boot-1440k.img beside the checkout)
#   DGSETUP_FRESH_CPUS     the processors the root may use, as taskset takes
#                          them (0,1 stands for a 2-core machine; default all)
#   DGSETUP_FRESH_KEEP=1   leave the root (unmounted) to look into afterwards
set -euo pipefail
# Read whole before it runs, so that editing this file meanwhile cannot
# change a check under way.
{
checkout=$(cd "$(dirname "$0")/.." && pwd)
cache=${DGSETUP_FRESH_CACHE:-/var/cache/dgsetup-fresh}
work_parent=${DGSETUP_FRESH_WORK:-/var/tmp}
floppy=${DGSETUP_FREEDOS_IMAGE:-$checkout/../shared/freedos/freedos-boot-1440k.img}
cpus=${DGSETUP_FRESH_CPUS:-}

# Tests that may skip, each with the one reason it may skip for.
allowed_skips=()
if [ ! -f "$floppy" ]; then
  allowed_skips+=("freedos_*|no FreeDOS floppy at $floppy (DGSETUP_FREEDOS_IMAGE)")
fi

fail() { echo "fresh_machine.sh: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "must run as root (it makes and mounts a Debian root)"
for tool in mmdebstrap git unshare chroot ip tar findmnt python3; do
  command -v "$tool" >/dev/null || fail "no $tool (Debian: mmdebstrap, git, util-linux, coreutils, iproute2, tar, python3)"
done
[ -z "$cpus" ] || command -v taskset >/dev/null || fail "no taskset (Debian: util-linux)"
# shellcheck disable=SC1091
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || fail "/etc/os-release names no release (VERSION_CODENAME)"
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || fail "no apt sources in /etc/apt"

# The commands the README gives, as they are agreed: each is run as
# written here, and the README is looked at for each.
run_command='tools/setup.sh --minimal && cmake -S . -B build -DDGSETUP_MINIMAL=ON && cmake --build build -j8 && (cd build && platform/host/dgsetup)'
readme_test_command='tools/setup.sh && cmake -S . -B build && cmake --build build -j8 && ctest --test-dir build --output-on-failure -j8'
sanitize_command='cmake -S . -B build-sanitize -DDGSETUP_SANITIZE=ON && cmake --build build-sanitize -j8 && ctest --test-dir build-sanitize -j8'
for command in "$run_command" "$readme_test_command" "$sanitize_command"; do
  grep -Fxq "    $command" "$checkout/README.md" ||
    echo "note: the README does not show this command as a line of its own: $command"
done
setup_command=${readme_test_command%% && *}
test_command=${readme_test_command#* && }

# The checkout may belong to another user than root (CI's runner).
git() { command git -c safe.directory='*' "$@"; }
head=$(git -C "$checkout" rev-parse HEAD)
if [ -n "$(git -C "$checkout" status --porcelain --untracked-files=no)" ]; then
  echo "note: uncommitted changes are not in the check; it runs the committed $head"
fi

started=$SECONDS
tarball=$cache/debian-$release-$(dpkg --print-architecture).tar
if [ ! -f "$tarball" ]; then
  echo "making $tarball (mmdebstrap --variant=apt $release, from ${sources[*]})"
  mkdir -p "$cache"
  mmdebstrap --quiet --variant=apt --format=tar "$release" "$tarball.part" "${sources[@]}"
  mv "$tarball.part" "$tarball"
fi

mkdir -p "$work_parent"
root=$(realpath "$(mktemp -d "$work_parent/dgsetup-fresh.XXXXXX")")
cleaned=0
cleanup() {
  [ "$cleaned" = 0 ] || return 0
  cleaned=1
  # Processes left in the root (a wine server, a browser), by their ids.
  local signal pid left
  for signal in TERM KILL; do
    left=()
    for pid in /proc/[0-9]*; do
      [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && left+=("${pid#/proc/}")
    done
    [ ${#left[@]} -gt 0 ] || break
    echo "ending processes left in the root ($signal): ${left[*]}"
    kill -s "$signal" "${left[@]}" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "${left[@]}" 2>/dev/null || break
      sleep 0.1
    done
  done
  # A mount can stay busy for a moment after the last process in it ended.
  for _ in $(seq 20); do
    findmnt -rn -o TARGET | grep -q "^$root\(/\|$\)" || break
    umount -R "$root" 2>/dev/null || sleep 0.5
  done
  if findmnt -rn -o TARGET | grep -q "^$root\(/\|$\)"; then
    echo "the root's mounts stay busy: detached (umount -l)"
    umount -R -l "$root" || true
  fi
  if findmnt -rn -o TARGET | grep -q "^$root\(/\|$\)"; then
    echo "fresh_machine.sh: $root is still mounted; left in place" >&2
  elif [ "${DGSETUP_FRESH_KEEP:-0}" = 1 ]; then
    echo "the root is kept in $root"
  else
    rm -rf "$root"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

tar -C "$root" --numeric-owner -xf "$tarball"
# The root a mount point of its own (a test makes a private mount namespace
# of /), not shared with the machine's mounts.
mount --bind "$root" "$root"
mount --make-private "$root"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The machine's own trust for TLS (its certificate authorities, a proxy's
# among them), as its resolver: set-up fetches from the npm registry through
# the same network, and the certificates package keeps them when it comes.
if [ -d /usr/local/share/ca-certificates ]; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp -R /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
if [ -f /etc/ssl/certs/ca-certificates.crt ]; then
  mkdir -p "$root/etc/ssl/certs"
  cp /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/ca-certificates.crt"
fi
# The names every installed Debian has; the root's tarball holds none
# (WebDriver's client reaches its driver as localhost).
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"

git clone --quiet --no-checkout "$checkout" "$root/root/dgsetup"
git -C "$root/root/dgsetup" checkout --quiet --detach "$head"
if [ -f "$floppy" ]; then
  # Where CI lays it: beside the clone.
  mkdir -p "$root/root/shared/freedos"
  cp "$floppy" "$root/root/shared/freedos/freedos-boot-1440k.img"
else
  echo "note: no FreeDOS floppy at $floppy: the FreeDOS tests may skip"
fi
echo "root made in $((SECONDS - started)) s: $root ($release, clone of $head)"

# A command line in the root, in /root/dgsetup, with a clean environment.
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")
in_root=("${pin[@]}" chroot "$root" /usr/bin/env -i HOME=/root
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DGSETUP_WERROR=ON bash -c)
# Set-up also gets the machine's word on which certificates to trust, where
# it names a file the root has too; Node.js (npm) is pointed at the system's
# certificates the root was given, which it does not read by itself.
trust=()
for variable in NODE_EXTRA_CA_CERTS SSL_CERT_FILE; do
  value=${!variable:-}
  [ -n "$value" ] && [ -f "$root$value" ] && trust+=("$variable=$value")
done
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f "$root/etc/ssl/certs/ca-certificates.crt" ]; then
  trust+=(NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt)
fi
setup_in_root=("${in_root[@]:0:${#in_root[@]}-2}" "${trust[@]}" bash -c)

# The run command as a newcomer types it at a terminal.
step=$SECONDS
echo "== $run_command   (on a pseudo-terminal)"
run_status=0
python3 "$checkout/tools/on_terminal.py" --wait 'Q = Quit.' --keys q --timeout 1200 -- \
  "${in_root[@]:0:${#in_root[@]}-2}" TERM=xterm bash -c "cd /root/dgsetup && $run_command" </dev/null &
wait $! || run_status=$?
echo "the run command took $((SECONDS - step)) s, status $run_status"

step=$SECONDS
echo "== $setup_command"
# In the background, so that a signal to this script ends the run at once.
"${setup_in_root[@]}" "cd /root/dgsetup && $setup_command" </dev/null &
wait $!
echo "set-up took $((SECONDS - step)) s"

# run_tests NAME COMMAND: the command in the root with no network; its
# status in status, its CTest lines of the whole run in passed, failed and
# skipped, CTest's count in total.
run_tests() {
  local log
  log=$(mktemp)
  status=0
  { unshare --net -- bash -c 'ip link set lo up && exec "$@"' bash \
    "${in_root[@]}" "cd /root/dgsetup && $2" 2>&1 | tee "$log"; } </dev/null &
  wait $! || status=$?
  # CTest's lines: "  3/221 Test  #12: name ......   Passed    0.51 sec". Only
  # those of the whole run count: a test that runs a CTest of its own (the
  # Windows build's) shows that one's lines too when it fails.
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -1)
  passed=() failed=() skipped=()
  local of name outcome
  while read -r of name outcome; do
    [ "$of" = "$total" ] || continue
    case $outcome in
      Passed) passed+=("$name") ;;
      Skipped) skipped+=("$name") ;;
      *) failed+=("$name") ;;
    esac
  done < <(sed -n 's/^ *[0-9]*\/\([0-9]*\) Test *#[0-9]*: \([^ ]*\) [ .]*\(\*\*\*\)\{0,1\}\([A-Za-z]*\).*/\1 \2 \4/p' "$log")
  rm -f "$log"
}

# judge NAME: the verdict on the run run_tests made last; 1 on a failure.
judge() {
  local name reason allowed
  if [ "$status" -ne 0 ]; then
    echo "$1: ended with status $status"
    verdict=1
  fi
  if [ -z "$total" ]; then
    echo "$1: CTest reported no summary: the tests did not all run"
    verdict=1
  elif [ "$total" -ne $((${#passed[@]} + ${#failed[@]} + ${#skipped[@]})) ]; then
    echo "$1: CTest counted $total tests, its lines $((${#passed[@]} + ${#failed[@]} + ${#skipped[@]}))"
    verdict=1
  fi
  [ ${#failed[@]} -eq 0 ] || { echo "$1: failed: ${failed[*]}"; verdict=1; }
  for name in "${skipped[@]}"; do
    reason=''
    for allowed in "${allowed_skips[@]}"; do
      # shellcheck disable=SC2053  # the pattern is meant to match
      [[ $name == ${allowed%%|*} ]] && reason=${allowed#*|}
    done
    if [ -n "$reason" ]; then
      echo "$1: skipped, allowed: $name ($reason)"
    else
      echo "$1: skipped, not allowed: $name"
      verdict=1
    fi
  done
}

verdict=0
if [ "$run_status" -ne 0 ]; then
  echo "the run command: status $run_status (its settings screen not shown, or Q did not end it)"
  verdict=1
fi

step=$SECONDS
echo "== $test_command   (no network)"
run_tests tests "$test_command"
echo "configure, build and tests took $((SECONDS - step)) s"
judge "the test command"
tested="${#passed[@]} passed, ${#failed[@]} failed, ${#skipped[@]} skipped"

step=$SECONDS
echo "== $sanitize_command   (no network)"
run_tests sanitized "$sanitize_command"
echo "the sanitizer configuration took $((SECONDS - step)) s; all $((SECONDS - started)) s"
judge "the sanitizer configuration"

cleanup
echo "sanitized: ${#passed[@]} passed, ${#failed[@]} failed, ${#skipped[@]} skipped"
echo "$tested"
exit $verdict
}
