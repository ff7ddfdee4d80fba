#!/usr/bin/env bash
# Starts a built program: LumivexPDF (the default) or
# LumivexVideoConverter <video file>. Says what is missing when the program
# is not built yet.
set -u
prog=${1:-LumivexPDF}; shift || true
here=$(cd "$(dirname "$0")/.." && pwd)
exe="$here/build/bin/$prog"
if [ ! -x "$exe" ]; then
  echo "$prog is not part of this build yet: the libraries and tests were built; $exe would be started."
  exit 0
fi
exec "$exe" "$@"
