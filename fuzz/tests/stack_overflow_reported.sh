#!/usr/bin/env bash
# stack_overflow_reported.sh SOURCE_TREE PROBE: under the fuzzers' run-time
# settings a harness that overflows the stack is reported as a stack
# overflow, and libFuzzer keeps its input, instead of dying of a bare
# SIGSEGV with nothing kept.
set -u
source "$1/scripts/fuzz-env.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/findings"
printf 'deep' > "$work/corpus/input"
# As scripts/fuzz.sh runs a harness: over a corpus folder.
"$2" -runs=10 -artifact_prefix="$work/findings/" "$work/corpus" > "$work/log" 2>&1
status=$?
fail() { echo "FAIL: $*"; cat "$work/log"; exit 1; }
[ $status -ne 0 ] || fail "the probe did not fail"
grep -q "ERROR: AddressSanitizer: stack-overflow" "$work/log" || fail "no stack overflow report"
ls "$work/findings"/crash-* > /dev/null 2>&1 || fail "no input kept"
echo "stack overflow reported, input kept"
