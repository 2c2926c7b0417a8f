#!/usr/bin/env bash
# Runs one fuzz target on its seeds for a while; a crash fails.
#   run_fuzz.sh TARGET SEEDS WORK SECONDS [more libFuzzer options]
#   run_fuzz.sh --skip REASON
# New inputs go to WORK/corpus, crashing ones to WORK/ (as crash-*).
set -euo pipefail

if [ "$1" = "--skip" ]; then
  echo "fuzz target not built: $2"
  exit 77
fi
target=$1 seeds=$2 work=$3 seconds=$4
shift 4
mkdir -p "$work/corpus"
exec "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" \
  "$@" "$work/corpus" "$seeds"
