#!/usr/bin/env bash
# The displays a start meets, with the real programs started the README's
# way: no display at all (a message naming the problem, exit status 1, at
# once); a Wayland session whose GTK setting asks for Wayland (a real
# compositor, weston without an output, beside the X server): the
# programs still come up on X11 and the OpenGL canvas draws; no sound
# device: a line on standard error, no box, and start-up goes on.
#   e2e_display.sh <repo> <PDF fixture writer>
repo=$1
fixture=$2
source "$repo/apps/pdf/tests/e2e_lib.sh"

# start <program> [args...]: the README's way, in the environment changed
# by $start_env (arguments of env), output kept.
start_env=()
start() {
  new_dialog_log
  with_dialogs exec env "${start_env[@]}" bash "$repo/scripts/start.sh" "$@" > "$program_out" 2>&1 &
  pid=$!
}
ended_within() {
  wait_until "$1" not_running || { fail "the program did not end"; kill "$pid"; }
  wait "$pid"; code=$?
}
quit_button="549 50"
page_x=717; page_y=680

# ---- no display ----
for program in LumivexPDF LumivexVideoConverter; do
  : > "$script"
  start_env=(-u DISPLAY -u WAYLAND_DISPLAY)
  start "$program"
  ended_within 30
  [ "$code" -eq 1 ] && pass "$program without a display: status 1" || fail "$program without a display: status $code"
  grep -q "^$program: cannot open display (DISPLAY is not set)$" "$program_out" \
    && pass "$program says it cannot open the display" || fail "no message: $(tail -3 "$program_out")"
done

# ---- a Wayland session asking GTK for Wayland ----
if ! command -v weston > /dev/null; then
  fail "weston is missing (bash scripts/install-deps.sh installs it)"
  finish
fi
runtime="$work/runtime"
mkdir -m 700 "$runtime"
socket="lumivex-wayland-$$"
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
  > "$work/weston.log" 2>&1 &
weston_pid=$!
wait_until 20 test -S "$runtime/$socket" || { fail "weston did not start: $(tail -3 "$work/weston.log")"; finish; }
pass "a Wayland compositor runs ($socket)"
"$fixture" pdf "$work/red.pdf" ff0000 || fail "no fixture"
printf 'expect\tSelect Page To Add\ntick\tall\nconfirm\n' > "$script"
start_env=(XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" GDK_BACKEND=wayland)
start LumivexPDF "$work/red.pdf"
wait_until 60 has_main_window && pass "LumivexPDF came up on X11 beside Wayland" || { fail "no LumivexPDF window"; kill "$pid"; }
if await_colour wayland-canvas 60 $page_x $page_y 255 0 0; then
  pass "its OpenGL canvas draws the page"
else
  fail "the canvas shows no page (see $shots/wayland-canvas.png)"
fi
click $quit_button
ended_within 30
[ "$code" -eq 0 ] && pass "Quit: exit code 0" || fail "Quit: exit code $code"
kill "$weston_pid" 2> /dev/null
wait "$weston_pid" 2> /dev/null

# ---- no sound device: no box, the windows ----
# ALSA finds no card and PulseAudio no server; SDL_AUDIODRIVER is unset as
# on a desktop. Neither program needs sound to start, so a start does not
# touch the sound at all (only a playback with sound says, when it starts,
# that it plays without): nothing stands before the main window and its
# source chooser, or the converter's save dialog, and ALSA's own lines stay
# off the console.
no_sound=(-u SDL_AUDIODRIVER PULSE_SERVER=unix:/nonexistent ALSA_CONFIG_PATH=/dev/null)
no_sound_told() {
  local program=$1
  ! grep -q "ALSA lib" "$program_out" && pass "$program: no ALSA lines on the console" \
    || fail "$program: ALSA lines on the console: $(grep -c 'ALSA lib' "$program_out")"
  [ -z "$(messages)" ] && pass "$program: no message box" || fail "$program: message boxes: $(messages)"
}
printf 'expect\tSource\nawaitclose\n' > "$script"
start_env=("${no_sound[@]}")
start LumivexPDF
wait_until 60 has_main_window && pass "no sound: the main window comes up" || fail "no sound: no main window"
# (The dialog log gets a shown dialog's line once it has gone.)
has_chooser() { xdotool search --onlyvisible --name '^Source$' 2>/dev/null | grep -q .; }
wait_until 20 has_chooser && pass "no sound: the source chooser is on the screen" \
  || fail "no sound: no source chooser on the screen"
sleep 1
shot no-sound
xdotool key Escape
sleep 1
click $quit_button
ended_within 30
no_sound_told LumivexPDF
expect_as_scripted "no sound"

ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 \
  -c:v libx264 -preset ultrafast -c:a aac "$work/clip.mp4" || fail "no clip"
printf 'expect\tSave video file\nreturn\tcancel\n' > "$script"
start LumivexVideoConverter "$work/clip.mp4"
ended_within 60
wait_until 10 log_has "\[Save video file\]" && pass "no sound: the converter asks for its output" \
  || fail "no sound: the converter showed no save dialog"
no_sound_told LumivexVideoConverter
expect_as_scripted "the converter without sound"
finish
