#!/usr/bin/env bash
# Formats, in place, every file scripts/check-format.sh checks.
# FORMAT_JOBS sets the parallel runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/format-files.sh

format_files | xargs -0 -r -n 16 -P "$FORMAT_JOBS" "$CLANG_FORMAT" --style=file -i
