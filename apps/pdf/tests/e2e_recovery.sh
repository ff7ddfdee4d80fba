#!/usr/bin/env bash
# Changes never saved outlive the run that made them. A run killed (kill -9)
# after deleting a page leaves its working copy: the next start offers it
# under the document's name before anything else; Open shows it and Save
# writes it, Discard throws it away, Cancel keeps it for the start after.
# SIGTERM (a logout) ends the program cleanly, without a question, keeping
# unsaved changes the same way (also with a dialog open), and leaving
# nothing when there were none.
repo=$1
fixture=$2
source "$repo/apps/pdf/tests/e2e_lib.sh"

"$fixture" pdf "$work/three.pdf" ff0000 00ff00 0000ff || { echo "no fixture"; exit 1; }
original=$(md5sum < "$work/three.pdf")
temp="$(documents_folder)/Lumivex/temp"

# Screen points of the maximised frame on a 1920 x 1080 display.
save_button="124 50"; delete_button="294 50"; quit_button="549 50"
page_x=717; page_y=680

instance_folder() { ls -d "$temp"/LumivexPDF-"$1"-* 2>/dev/null | head -1; }
noted() { local folder; folder=$(instance_folder "$1"); [ -n "$folder" ] && [ -f "$folder/.unsaved" ]; }
offer_steps() { printf 'message\ncontains\tchanges to three.pdf\nreturn\t%s\n' "$1"; }
delete_steps() { printf 'expect\tSelect Page To Delete\ntick\t%s\nconfirm\n' "$1"; }
# Every step of the script used, the last dialog given a moment to close
# (a click before would go to a window behind a modal dialog).
chooser_closed() {
  log_has "\[Source\]" && grep -q "^finished" "$dialog_report" 2>/dev/null || return 1
  sleep 1
}
# ended_by <seconds>: the program ended by then; sets $code.
ended_by() {
  wait_until "$1" not_running || { fail "the program did not end"; kill -KILL "$pid"; }
  wait "$pid"; code=$?
}

# edited_run <page to delete (from 0)> <shown colour after>: three.pdf opened,
# a page deleted; returns once the change is noted as unsaved.
edited_run() {
  cat > "$script" <<S
$(open_steps "$work/three.pdf")
$(delete_steps "$1")
S
  start_program
  wait_until 30 has_main_window || { fail "no main window"; finish; }
  await_colour edited 30 $page_x $page_y 255 0 0 || fail "page 1 not shown"
  click $delete_button
  await_colour deleted 30 $page_x $page_y $2 || fail "the page was not deleted"
  wait_until 20 noted "$pid" || fail "the deletion was not noted as unsaved work"
}

# ---- killed: the next start offers the changes; Open, then Save ----
edited_run 0 "0 255 0"
killed=$pid
left=$(instance_folder "$killed")
kill -KILL "$pid"; wait "$pid" 2>/dev/null
[ -f "$left/local_pdf_file.pdf" ] && pass "the killed run left its working copy" || fail "nothing left by the killed run"

cat > "$script" <<S
$(offer_steps yes)
expect	filedialog
defaultfile	three.pdf
choose	$work/recovered.pdf
message
return	ok
S
start_program
wait_until 30 has_main_window || { fail "no main window after the kill"; finish; }
wait_until 30 log_has "message \[LumivexPDF: LumivexPDF ended without saving the changes to three.pdf" \
  && pass "the changes to three.pdf were offered at the next start" || fail "no offer: $(messages)"
log_has "\[Source\]" && fail "the source chooser came as well" || pass "the source chooser did not come"
await_colour recovered 30 $page_x $page_y 0 255 0 && pass "Open shows the changed document" \
  || fail "the changed document is not shown"
click $save_button
wait_until 20 messages_at_least 2 || fail "saving did not end with its message"
click $quit_button
ended_by 30
[ "$code" -eq 0 ] && pass "quit after saving: exit code 0" || fail "exit code $code"
colours=($(page_colours "$work/recovered.pdf"))
[ "${#colours[@]}" -eq 2 ] && near "${colours[0]}" 0 255 0 && near "${colours[1]}" 0 0 255 \
  && pass "the saved document holds the change (green, blue)" || fail "saved pages: ${colours[*]}"
[ ! -e "$left" ] && pass "the offered folder is gone once taken over" || fail "still there: $left"
[ -z "$(working_files)" ] && pass "nothing left after quitting" || fail "left: $(working_files)"
[ "$(md5sum < "$work/three.pdf")" = "$original" ] && pass "three.pdf itself is untouched" \
  || fail "three.pdf was changed"
expect_as_scripted "opened again"

# ---- killed again: Discard throws the changes away ----
edited_run 2 "255 0 0"
left=$(instance_folder "$pid")
kill -KILL "$pid"; wait "$pid" 2>/dev/null
cat > "$script" <<S
$(offer_steps no)
expect	Source
return	cancel
S
start_program
wait_until 30 chooser_closed && pass "after Discard, the source chooser" || fail "no source chooser after Discard"
[ ! -e "$left" ] && pass "Discard removed the left working copy" || fail "still there after Discard: $left"
click $quit_button
ended_by 30
[ -z "$(working_files)" ] && pass "nothing left after Discard" || fail "left: $(working_files)"
expect_as_scripted "discarded"

# ---- SIGTERM with changes: ends cleanly, keeps them; Cancel keeps them too ----
edited_run 0 "0 255 0"
left=$(instance_folder "$pid")
lines=$(log_lines)
kill -TERM "$pid"
ended_by 20
[ "$code" -eq 0 ] && pass "SIGTERM ends the program: exit code 0" || fail "SIGTERM: exit code $code"
[ "$(log_lines)" -eq "$lines" ] && pass "SIGTERM asks nothing" || fail "SIGTERM asked: $(tail -2 "$dialog_log")"
[ -f "$left/local_pdf_file.pdf" ] && [ -f "$left/.unsaved" ] && pass "SIGTERM keeps the unsaved working copy" \
  || fail "SIGTERM did not keep the changes: $(ls -A "$left" 2>&1)"
cat > "$script" <<S
$(offer_steps cancel)
expect	Source
return	cancel
S
start_program
wait_until 30 chooser_closed || fail "no source chooser after Cancel"
click $quit_button
ended_by 30
[ -f "$left/local_pdf_file.pdf" ] && pass "Cancel keeps the changes for another start" || fail "Cancel lost them"
cat > "$script" <<S
$(offer_steps no)
expect	Source
return	cancel
S
start_program
wait_until 30 chooser_closed && log_has "changes to three.pdf" && pass "the changes kept were offered again" \
  || fail "not offered again"
click $quit_button
ended_by 30
[ -z "$(working_files)" ] && pass "nothing left once discarded" || fail "left: $(working_files)"
expect_as_scripted "kept, then discarded"

# ---- SIGTERM with a dialog open: it ends, the changes stay ----
cat > "$script" <<S
$(open_steps "$work/three.pdf")
$(delete_steps 0)
expect	Select Page To Delete
raise	15
S
start_program
wait_until 30 has_main_window || { fail "no main window"; finish; }
await_colour open 30 $page_x $page_y 255 0 0 || fail "page 1 not shown"
click $delete_button
await_colour deleted 30 $page_x $page_y 0 255 0 || fail "the page was not deleted"
wait_until 20 noted "$pid" || fail "the deletion was not noted"
left=$(instance_folder "$pid")
# A click that comes while the first deletion still refreshes its pages is
# not taken as a command: clicked again until the page dialog comes.
for attempt in 1 2 3 4 5; do
  click $delete_button
  wait_until 6 log_has "\[Select Page To Delete\]" && break
done
ended_by 30
[ "$code" -eq 0 ] && pass "SIGTERM with the page dialog open: exit code 0" || fail "exit code $code"
[ -f "$left/.unsaved" ] && pass "and the changes are kept" || fail "the changes were not kept"
cat > "$script" <<S
$(offer_steps no)
expect	Source
return	cancel
S
start_program
wait_until 30 chooser_closed || fail "no source chooser"
click $quit_button
ended_by 30

# ---- SIGTERM without changes: nothing is kept ----
cat > "$script" <<S
$(open_steps "$work/three.pdf")
S
start_program
wait_until 30 has_main_window || { fail "no main window"; finish; }
await_colour unchanged 30 $page_x $page_y 255 0 0 || fail "page 1 not shown"
kill -TERM "$pid"
ended_by 20
[ "$code" -eq 0 ] && pass "SIGTERM without changes: exit code 0" || fail "exit code $code"
[ -z "$(working_files)" ] && pass "nothing left without changes" || fail "left: $(working_files)"
finish
