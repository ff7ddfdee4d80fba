#!/usr/bin/env bash
# What the programs hold of platform/: the guard of poppler's JPEG source
# as the program's own jpeg_read_header, exported so that poppler's call
# reaches it; not the WIC stand-in, which no path of theirs uses.
#   test_linked_layers.sh <program>...
failures=0
for program in "$@"; do
  name=$(basename "$program")
  if nm -D --defined-only "$program" | grep -q ' T jpeg_read_header$'; then
    echo "ok: $name defines and exports jpeg_read_header"
  else
    echo "FAIL: $name lacks the JPEG source guard"; failures=$((failures + 1))
  fi
  if nm -C "$program" 2> /dev/null | grep -q CWicFactory; then
    echo "FAIL: $name holds the WIC stand-in"; failures=$((failures + 1))
  else
    echo "ok: $name holds no WIC stand-in"
  fi
done
exit $((failures != 0))
