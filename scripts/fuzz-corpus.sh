#!/usr/bin/env bash
# Makes the seed corpora of every harness from the fixtures the tests make:
# <fuzz build>/fuzz-corpus/<harness>/ (the fuzz build is build-asan, or
# $LUMIVEX_FUZZ_BUILD), configured with LUMIVEX_FUZZ=ON and built.
set -euo pipefail
source "$(dirname "$0")/fuzz-env.sh"
maker=$FUZZ_BUILD/bin/fuzz_make_corpus
if [ ! -x "$maker" ]; then
  echo "fuzz-corpus: $maker is missing; build the fuzz tree first:" >&2
  echo "  CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DLUMIVEX_FUZZ=ON && cmake --build build-asan" >&2
  exit 2
fi
out=$FUZZ_BUILD/fuzz-corpus
home=$(mktemp -d "${TMPDIR:-/tmp}/lumivex-corpus-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
rm -rf "$out"
mkdir -p "$home/Documents"
HOME=$home XDG_DOCUMENTS_DIR=$home/Documents "$maker" "$out" </dev/null >/dev/null
echo "fuzz-corpus: $(find "$out" -type f | wc -l) seeds in $out"
