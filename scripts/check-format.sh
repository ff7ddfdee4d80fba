#!/usr/bin/env bash
# Checks that every C and C++ file of the tree is formatted as .clang-format
# says; lists those that are not and exits 1 when there are any.
# scripts/format-tree.sh formats them. FORMAT_JOBS sets the parallel runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/format-files.sh

unformatted=$(format_files | xargs -0 -r -n 16 -P "$FORMAT_JOBS" sh -c '
  for f; do "$0" --style=file --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' "$CLANG_FORMAT" | sort)
if [ -n "$unformatted" ]; then
  echo "Files not formatted as .clang-format says ($(echo "$unformatted" | wc -l)):"
  echo "$unformatted"
  echo "Run: bash scripts/format-tree.sh"
  exit 1
fi
echo "All $(format_files | tr -cd '\0' | wc -c) C and C++ files are formatted."
