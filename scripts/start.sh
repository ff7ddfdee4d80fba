#!/usr/bin/env bash
# Starts a built program: LumivexPDF (the default) or
# LumivexVideoConverter <video file>. Ends with an error when the program is
# not built.
set -u
prog=${1:-LumivexPDF}; shift || true
here=$(cd "$(dirname "$0")/.." && pwd)
exe="$here/build/bin/$prog"
if [ ! -x "$exe" ]; then
  echo "$prog is not built: $exe is missing (build with: cmake -S . -B build -G Ninja && cmake --build build)." >&2
  exit 1
fi
exec "$exe" "$@"
