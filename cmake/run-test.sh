#!/usr/bin/env bash
# Runs one test executable the way every test runs: a fresh HOME (so the
# per-user folder is the test's own) and Mesa's software OpenGL.
#   run-test.sh plain|display|wm|e2e <command...>
# "display" runs under an Xvfb server, "wm" under one managed by a window
# manager (openbox), which places, stacks and focuses the windows. These
# get no audio device (SDL_AUDIODRIVER=dummy). "e2e" runs the programs as a
# user meets them: under the window manager, and SDL's audio left to find
# the machine's sound, or none.
set -u
mode=$1; shift
if [ "$mode" = in-wm ]; then
  # Inside xvfb-run: the window manager first, the test once it manages
  # the screen (it sets _NET_SUPPORTING_WM_CHECK on the root window).
  openbox --sm-disable > "$HOME/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  if ! kill -0 "$wm" 2>/dev/null; then
    echo "run-test.sh: openbox did not start: $(tail -3 "$HOME/openbox.log")" >&2
    exit 1
  fi
  "$@"
  status=$?
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  exit $status
fi
home=$(mktemp -d "${TMPDIR:-/tmp}/lumivex-test-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export XDG_DOCUMENTS_DIR="$home/Documents"
export XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache"
if [ "$mode" = e2e ]; then
  unset SDL_AUDIODRIVER
else
  export SDL_AUDIODRIVER=dummy
fi
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=1
mkdir -p "$XDG_DOCUMENTS_DIR"
# Not exec: the shell stays to remove the test's HOME when the test ends.
case $mode in
  display) xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" "$@" ;;
  wm | e2e) xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" bash "$0" in-wm "$@" ;;
  *) "$@" ;;
esac
