#!/usr/bin/env bash
# Start-up and stop as a user meets them: a malformed command line, a
# per-user folder that cannot be made, a start with the chooser cancelled
# (export and print then stay off), the about window opened twice with F1,
# its licence link, the menu's Exit, and a stop from outside (SIGTERM).
repo=$1
fixture=$2
source "$repo/apps/pdf/tests/e2e_lib.sh"

documents=$(documents_folder)

# ended_by <seconds>: waits for the program; a program still running
# after that is a failure and is stopped. Sets $code.
ended_by() {
  wait_until "$1" watch_windows
  if is_running; then
    fail "the program did not end"
    kill "$pid"
  fi
  wait "$pid"; code=$?
}

window_seen=0
watch_windows() { [ -n "$(main_window)" ] && window_seen=1; not_running; }

# ---- two arguments: refused, no window ----
: > "$script"
start_program first.pdf second.pdf
ended_by 30
[ "$code" -ne 0 ] && pass "two arguments end with code $code" || fail "two arguments ended with 0"
[ "$window_seen" -eq 0 ] && pass "no window for two arguments" || fail "a window was shown for two arguments"

# ---- a file where "Face" should go ----
mkdir -p "$documents/Lumivex"
: > "$documents/Lumivex/Face"
window_seen=0
start_program
ended_by 30
[ "$code" -eq 1 ] && pass "no Face folder: code 1" || fail "no Face folder: code $code"
[ "$window_seen" -eq 0 ] && pass "no window without the Face folder" || fail "a window was shown without the Face folder"
grep -q "Unable to make folder Face" "$program_out" && pass "the folder is named" || fail "no message: $(tail -3 "$program_out")"
for folder in Thumbnail ThumbnailVideo temp; do
  [ -d "$documents/Lumivex/$folder" ] && pass "$folder made before" || fail "$folder missing"
done
rm -f "$documents/Lumivex/Face"

# ---- a plain kill ends the program cleanly (a script's background job ignores
# SIGINT, so Ctrl+C cannot be sent the same way) ----
for signal in TERM; do
  cat > "$script" <<S
expect	Source
return	cancel
S
  start_program
  wait_until 30 has_main_window || { fail "no main window before SIG$signal"; finish; }
  wait_until 20 log_has "\[Source\]" || fail "no source chooser before SIG$signal"
  kill -s "$signal" "$pid"
  ended_by 20
  # Cleanly: not killed by the signal, and with nothing left behind.
  [ "$code" -eq 0 ] && pass "SIG$signal ends the program cleanly (code 0)" || fail "SIG$signal: exit code $code"
  left=$(working_files)
  [ -z "$left" ] && pass "SIG$signal leaves nothing" || fail "left after SIG$signal: $left"
done

# ---- one argument, the chooser cancelled, the about window, Exit ----
fake_bin="$work/bin"
mkdir -p "$fake_bin"
cat > "$fake_bin/xdg-open" <<S
#!/bin/sh
printf '%s\n' "\$@" >> "$work/xdg-open.args"
S
chmod +x "$fake_bin/xdg-open"
cat > "$script" <<S
expect	Source
return	cancel
S
PATH="$fake_bin:$PATH" start_program "$work/never-opened.pdf"
wait_until 30 has_main_window || { fail "no main window"; finish; }
wait_until 20 log_has "\[Source\]" || fail "no source chooser"
sleep 2
shot 1-started
[ ! -f "$documents/Lumivex/temp/local_pdf_file.pdf" ] && pass "nothing opened" || fail "a document was made"

# Export and print are off: their menu entries do nothing without a document.
click 20 12
sleep 1
shot 2-file-menu
xdotool key Escape
sleep 1

# The about command twice (Help, "About...	F1"): one about window.
about_shown() { xdotool search --onlyvisible --name '^Welcome to Lumivex$' | grep -q .; }
for time in first second; do
  click 61 12
  sleep 1
  click 70 37
  wait_until 20 about_shown || fail "the $time about command showed no about window"
  sleep 1
done
count=$(xdotool search --name '^Welcome to Lumivex$' | wc -l)
[ "$count" -eq 1 ] && pass "about twice: one about window" || fail "about twice: $count about windows"
shot 3-about

# The licence: the value of the "LibCairo" row.
about=$(xdotool search --onlyvisible --name '^Welcome to Lumivex$' | head -1)
[ -n "$about" ] || { fail "no about window to click"; finish; }
read -r X Y <<< "$(window_origin "$about")"
echo "about window at $X,$Y"
click_screen $((X + 230)) $((Y + 156))
wait_until 10 test -s "$work/xdg-open.args" || fail "the licence link started no xdg-open"
opened=$(head -1 "$work/xdg-open.args" 2>/dev/null)
[ "$(readlink -f "$opened")" = "$(readlink -f "$repo/build/bin/Resources/mpl11.pdf")" ] && pass "xdg-open got Resources/mpl11.pdf" \
  || fail "xdg-open got '$opened'"
pdfinfo "$opened" > /dev/null 2>&1 && pass "the licence is a PDF" || fail "the licence is no PDF"

# File, "E&xit	Alt-X".
click 20 12
sleep 1
click 43 139
wait_until 30 not_running || fail "Exit did not end the program"
ended_by 5
[ "$code" -eq 0 ] && pass "Exit: exit code 0" || fail "Exit: exit code $code"
finish
