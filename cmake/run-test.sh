#!/usr/bin/env bash
# Runs one test executable the way every test runs: a fresh HOME (so the
# per-user folder is the test's own), no audio device, and for "display"
# tests an Xvfb server with Mesa's software OpenGL.
set -u
mode=$1; shift
home=$(mktemp -d "${TMPDIR:-/tmp}/lumivex-test-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export XDG_DOCUMENTS_DIR="$home/Documents"
export XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache"
export SDL_AUDIODRIVER=dummy
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=1
mkdir -p "$XDG_DOCUMENTS_DIR"
# Not exec: the shell stays to remove the test's HOME when the test ends.
if [ "$mode" = display ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" "$@"
else
  "$@"
fi
