#!/usr/bin/env bash
# The displays a start meets, with the real programs started the README's
# way: no display at all (a message naming the problem, exit status 1, at
# once); a Wayland session whose GTK setting asks for Wayland (a real
# compositor, weston without an output, beside the X server): the
# programs still come up on X11 and the OpenGL canvas draws; no sound
# device: the message box is really shown, and start-up goes on.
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

# ---- no sound device: the box is on the screen, then the window ----
# The box comes before any other window of the program (GTK gives it no
# title); its text is read back with tesseract.
message_box() { xdotool search --onlyvisible --class '^LumivexPDF$' 2>/dev/null | head -1; }
has_message_box() { [ -n "$(message_box)" ]; }
# The box is shown for real (the script waits for it to be closed).
printf 'message\ncontains\tCould not initialize SDL Audio Driver\nawaitclose\nexpect\tSource\nreturn\tcancel\n' > "$script"
start_env=(-u SDL_AUDIODRIVER PULSE_SERVER=unix:/nonexistent ALSA_CONFIG_PATH=/dev/null)
start LumivexPDF
wait_until 60 has_message_box || fail "no window on the screen"
sleep 1
shot no-sound
box=$(message_box)
eval "$(xdotool getwindowgeometry --shell "$box")"
convert "$shots/no-sound.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage -colorspace Gray -resize 200% "$work/box.png"
text=$(tesseract "$work/box.png" - 2>/dev/null | tr '\n' ' ')
grep -q "Could not initialize SDL Audio Driver" <<< "$text" && pass "the no-sound message box is on the screen" \
  || fail "the first window reads '$text' (see $shots/no-sound.png)"
xdotool windowfocus --sync "$box" key Return
wait_until 60 has_main_window && pass "start-up went on to the main window" || fail "no main window after the box"
wait_until 20 log_has "\[Source\]" || fail "no source chooser after the box"
click $quit_button
ended_within 30
expect_as_scripted "no sound"
finish
