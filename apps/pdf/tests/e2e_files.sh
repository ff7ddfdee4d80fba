#!/usr/bin/env bash
# The program's files when things go wrong: a run killed with a document
# open leaves its working files until the next start removes them; two
# instances at once keep their documents apart (and a protected document
# stays protected through Save); a file-size limit while pages are deleted
# is reported as a full disk, the program goes on and the document is
# unchanged. Nothing of the program's is left after it quits.
repo=$1
fixture=$2
source "$repo/apps/pdf/tests/e2e_lib.sh"

"$fixture" pdf "$work/red.pdf" ff0000 ff0000 ff0000 || { echo "no fixture"; exit 1; }
"$fixture" pdf "$work/blue.pdf" 0000ff 0000ff || { echo "no fixture"; exit 1; }
"$fixture" pdf "$work/six.pdf" ff0000 00ff00 0000ff ffff00 00ffff ff00ff || { echo "no fixture"; exit 1; }
qpdf --encrypt "" owner-secret 256 --print=low --modify=none --extract=n -- "$work/red.pdf" "$work/locked.pdf" \
  || { echo "no protected fixture"; exit 1; }
temp="$(documents_folder)/Lumivex/temp"

save_button="124 50"; delete_button="294 50"; quit_button="549 50"

# use <name>: the dialog script, its log and the output of one instance.
use() {
  script="$work/$1.script"; dialog_log="$work/$1.log"; dialog_report="$work/$1.report"; program_out="$work/$1.out"
}
# (--all: xdotool matches any one of the conditions otherwise.)
window_of() { largest_window --all --pid "$1" --name '^LumivexPDF$'; }
has_window_of() { [ -n "$(window_of "$1")" ]; }
# front <pid> <other pid>: the frame of the first brought to the front
# (the window manager raises and focuses it above the other).
front() {
  local shown
  shown=$(window_of "$1")
  [ -n "$shown" ] && xdotool windowactivate --sync "$shown"
  sleep 2
}
instance_folders() { ls -d "$temp"/LumivexPDF-"$1"-* 2>/dev/null; }
ended() { ! kill -0 "$1" 2>/dev/null; }
has_working_copy() {
  local folder
  folder=$(instance_folders "$1")
  [ -n "$folder" ] && [ -f "$folder/local_pdf_file.pdf" ]
}

# ---- killed with a document open, then started again ----
use killed
cat > "$script" <<S
$(open_steps "$work/three-killed.pdf")
S
"$fixture" pdf "$work/three-killed.pdf" ff0000 00ff00 0000ff
start_program
wait_until 30 has_main_window || { fail "no main window"; finish; }
wait_until 20 log_has "\[Select Page To Add\]" || fail "the chooser did not lead to the page dialog"
killed_pid=$pid
wait_until 20 has_working_copy "$killed_pid" \
  && pass "the working copy is in the instance's own folder" \
  || fail "no working copy in a folder of the instance: $(ls -la "$temp")"
left_folder=$(instance_folders "$killed_pid")
kill -KILL "$killed_pid"
wait "$killed_pid" 2>/dev/null
[ -n "$left_folder" ] && [ -d "$left_folder" ] && pass "a killed run leaves its folder" || fail "nothing was left to clean"

use restarted
printf 'expect\tSource\nreturn\tcancel\n' > "$script"
start_program
wait_until 30 has_main_window || { fail "no main window after the restart"; finish; }
wait_until 20 log_has "\[Source\]" || fail "no source chooser after the restart"
[ ! -e "$left_folder" ] && pass "the next start removed what the killed run left" \
  || fail "still there after the restart: $(find "$left_folder")"
click $quit_button
wait_until 30 not_running || fail "quit did not end the restarted program"
left=$(working_files)
[ -z "$left" ] && pass "nothing left after the restarted program quit" || fail "left after quitting: $left"

# ---- two instances at once ----
# open_instance <name> <pdf>: an instance that opens every page of the PDF
# and later saves it as <name>-saved.pdf; its process number in $pid.
open_instance() {
  use "$1"
  cat > "$script" <<S
$(open_steps "$2")
expect	filedialog
choose	$work/$1-saved.pdf
message
contains	The file has been saved.
return	ok
S
  start_program
  wait_until 30 has_window_of "$pid" || { fail "no window of the $1 instance"; finish; }
  wait_until 20 log_has "\[Select Page To Add\]" || fail "the $1 instance opened nothing"
  wait_until 30 has_working_copy "$pid" || fail "the $1 instance made no working copy"
  sleep 2
}
open_instance first "$work/locked.pdf"
first=$pid
open_instance second "$work/blue.pdf"
second=$pid
[ "$(instance_folders "$first")" != "$(instance_folders "$second")" ] && [ -n "$(instance_folders "$second")" ] \
  && pass "each instance has a folder of its own" || fail "instance folders: $(ls "$temp")"

front "$second" "$first"
click $save_button
wait_until 20 messages_at_least 1 || { shot second-save; fail "the second instance did not save (see $shots/second-save.png)"; }
use first
front "$first" "$second"
click $save_button
wait_until 20 messages_at_least 1 || fail "the first instance did not save"

colours=($(page_colours "$work/first-saved.pdf"))
[ "${#colours[@]}" -eq 3 ] && near "${colours[0]}" 255 0 0 && near "${colours[2]}" 255 0 0 \
  && pass "the first instance saved its own red document" || fail "the first instance saved: ${colours[*]}"
colours=($(page_colours "$work/second-saved.pdf"))
[ "${#colours[@]}" -eq 2 ] && near "${colours[0]}" 0 0 255 \
  && pass "the second instance saved its own blue document" || fail "the second instance saved: ${colours[*]}"
wanted=$(qpdf --show-encryption "$work/locked.pdf" 2>&1)
got=$(qpdf --show-encryption "$work/first-saved.pdf" 2>&1)
[ "$got" = "$wanted" ] && pass "the protected document was saved with its encryption and permissions" \
  || fail "saved encryption differs: $got"

front "$first" "$second"
click $quit_button
wait_until 30 ended "$first" || fail "the first instance did not quit"
has_working_copy "$second" && pass "quitting one instance leaves the other's files" \
  || fail "the second instance lost its working copy"
front "$second" "$first"
click $quit_button
wait_until 30 ended "$second" || fail "the second instance did not quit"
pid=$second

# ---- a file-size limit while pages are deleted ----
use limited
cat > "$script" <<S
$(open_steps "$work/six.pdf")
expect	Select Page To Delete
tick	0
confirm
message
contains	The disk is full
return	ok
expect	filedialog
choose	$work/six-saved.pdf
message
return	ok
S
start_program
wait_until 30 has_main_window || { fail "no main window"; finish; }
wait_until 20 log_has "\[Select Page To Add\]" || fail "nothing opened"
wait_until 30 has_working_copy "$pid" || fail "no working copy"
sleep 2
prlimit --pid "$pid" --fsize=2048: || fail "no limit could be set"
click $delete_button
wait_until 20 messages_at_least 1 || fail "no message after the failed delete"
is_running && pass "the program outlives a write past its file-size limit" || fail "the size limit ended the program"
messages | grep -q "The disk is full" && pass "the size limit is reported as a full disk" \
  || fail "the message: $(messages)"
prlimit --pid "$pid" --fsize=unlimited:
click $save_button
wait_until 20 messages_at_least 2 || fail "no message after saving"
pages=$(pdfinfo "$work/six-saved.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
[ "$pages" = 6 ] && pass "the document kept its six pages" || fail "saved pages: '$pages'"
click $quit_button
wait_until 30 not_running || fail "quit did not end the program"

left=$(working_files)
[ -z "$left" ] && pass "nothing of the program's left at the end" || fail "left at the end: $left"
finish
