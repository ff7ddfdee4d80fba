#!/usr/bin/env bash
# Runs one harness: scripts/fuzz.sh NAME SECONDS (NAME as listed in
# <fuzz build>/bin/fuzzers.txt, e.g. picture_jpg). New inputs collect in
# <fuzz build>/fuzz-work/NAME, on top of the seed corpus (made first when
# missing); a finding is written to <fuzz build>/fuzz-findings/NAME/ and the
# script exits non-zero. The last lines give executions and coverage.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 NAME SECONDS" >&2
  exit 2
fi
name=$1
seconds=$2
source "$(dirname "$0")/fuzz-env.sh"
# Scratch files and the page operations' working copies (each written with
# fsync) go to memory when the machine has a tmpfs for it.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
fuzzer=$FUZZ_BUILD/bin/fuzz_$name
if [ ! -x "$fuzzer" ]; then
  echo "fuzz: no harness $name in $FUZZ_BUILD/bin (see fuzzers.txt there)" >&2
  exit 2
fi
[ -d "$FUZZ_BUILD/fuzz-corpus/$name" ] || bash "$(dirname "$0")/fuzz-corpus.sh"
work=$FUZZ_BUILD/fuzz-work/$name
findings=$FUZZ_BUILD/fuzz-findings/$name
mkdir -p "$work" "$findings"
# The run's own per-user folder: the page operations write working files there.
home=$(mktemp -d "${TMPDIR:-/tmp}/lumivex-fuzz-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Documents"
log=$FUZZ_BUILD/fuzz-findings/$name.log
status=0
HOME=$home XDG_DOCUMENTS_DIR=$home/Documents XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
  "$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3584 -malloc_limit_mb=2048 -max_len=262144 \
  -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$FUZZ_BUILD/fuzz-corpus/$name" \
  </dev/null >"$log" 2>&1 || status=$?
runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
cov=$(grep -oE '#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED).*cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
if [ $status -ne 0 ]; then
  echo "fuzz $name: FINDING after ${runs:-?} runs (exit $status); log $log, input in $findings/"
  grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" | head -5 || true
  exit 1
fi
echo "fuzz $name: ${seconds} s, ${runs:-?} runs, ${cov:-no coverage line}, no finding"
