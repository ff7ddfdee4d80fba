#!/usr/bin/env bash
# Libraries LumivexPDF opens only when a feature first needs them: a PDF
# opened and drawn loads none of sound, OCR, scanning, the video stack or
# an OpenCL device; on a machine where one cannot be opened (here SANE's
# library hidden behind an empty file, for the program alone, in a mount
# namespace of its own), the feature is refused with the library named,
# and the program goes on and ends as usual.
repo=$1
fixture=$2
source "$repo/apps/pdf/tests/e2e_lib.sh"

page_x=717; page_y=680

# ---- a PDF opened and its page drawn: nothing loaded that it does not use ----
"$fixture" pdf "$work/red.pdf" ff0000 00ff00 || fail "no PDF fixture"
printf 'expect\tSelect Page To Add\ntick\tall\nconfirm\n' > "$script"
start_program "$work/red.pdf"
wait_until 60 has_main_window || { fail "no main window"; finish; }
await_colour opened 60 $page_x $page_y 255 0 0 && pass "page 1 is drawn" || fail "page 1 is not drawn"
sleep 2
# What a page without an effect, the strip and the window do not need:
# sound, OCR, scanning, the video stack, the OpenCL runtime.
loaded=$(grep -o -E 'lib(SDL2|tesseract|sane|avcodec|avformat|pocl|OpenCL)[^/ ]*\.so[^/ ]*' /proc/$pid/maps | sort -u | tr '\n' ' ')
unexpected=$(tr ' ' '\n' <<< "$loaded" | grep -v -E '^libOpenCL\.so' | grep . | tr '\n' ' ')
[ -z "$unexpected" ] && pass "none of sound, OCR, scanning, video or an OpenCL device loaded (${loaded:-nothing})" \
  || fail "loaded though unused: $unexpected"
click 20 12
sleep 1
click 43 139
wait_until 30 not_running || fail "Exit did not end the program"
wait "$pid"; code=$?
[ "$code" -eq 0 ] && pass "Exit after the page: exit code 0" || fail "Exit after the page: exit code $code"

hide=(unshare -m)
[ "$(id -u)" -eq 0 ] || hide=(unshare -rm)
if ! "${hide[@]}" true 2> /dev/null; then
  echo "no mount namespace can be made here: skipped"
  rm -rf "$work"
  exit 0
fi
sane=$(ldconfig -p | awk '$1 == "libsane.so.1" { print $NF; exit }')
[ -n "$sane" ] || { fail "libsane.so.1 is not installed"; finish; }
sane=$(readlink -f "$sane")

# ---- Scan without SANE: refused, named; the chooser's other answers stay ----
cat > "$script" <<S
expect	Source
chooseindex	0
message
contains	Scanning is not available: 
contains	libsane.so.1
return	ok
S
new_dialog_log
with_dialogs exec "${hide[@]}" -- sh -c 'mount --bind /dev/null "$0" && exec "$@"' "$sane" \
  bash "$repo/scripts/start.sh" LumivexPDF > "$program_out" 2>&1 &
pid=$!
wait_until 60 has_main_window || { fail "no main window"; finish; }
wait_until 30 messages_at_least 1 && pass "the scan was refused with a message: $(messages | head -1)" \
  || fail "no message for the scan"
sleep 1
is_running && pass "the program goes on after the refusal" || fail "the program ended after the refusal"
[ -z "$(script_errors)" ] && pass "the dialogs were as scripted" || fail "dialogs: $(script_errors)"
# File, "E&xit	Alt-X".
click 20 12
sleep 1
click 43 139
wait_until 30 not_running || fail "Exit did not end the program"
wait "$pid"; code=$?
[ "$code" -eq 0 ] && pass "Exit: exit code 0" || fail "Exit: exit code $code"
no_traces "a start without SANE"
finish
