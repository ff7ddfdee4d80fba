#!/usr/bin/env bash
# Opening PDFs that the program cannot read as a user meets them: a PDF
# locked by a user password chosen through File and then through Multifile
# beside a readable one. The program says why and goes on.
repo=$1
fixture=$2
source "$repo/apps/pdf/tests/e2e_lib.sh"

"$fixture" pdf "$work/plain.pdf" ff0000 00ff00 || { echo "no fixture"; exit 1; }
"$fixture" pdf "$work/three.pdf" 0000ff ffff00 00ffff || { echo "no fixture"; exit 1; }
qpdf --encrypt secret owner 256 -- "$work/plain.pdf" "$work/locked.pdf" || { echo "no locked fixture"; exit 1; }

open_button="38 50"; quit_button="549 50"
page_x=717; page_y=680

cat > "$script" <<S
# start-up chooser: the locked file alone
expect	Source
chooseindex	1
expect	filedialog
choose	$work/locked.pdf
message
return	ok
# open: the locked file and a readable one; the locked one is named first
expect	Source
chooseindex	2
expect	filedialog
choosefiles	$work/locked.pdf	$work/three.pdf
message
return	ok
expect	Select Page To Add
tick	all
confirm
S

start_program
wait_until 30 has_main_window || { fail "no main window"; finish; }
wait_until 30 messages_at_least 1 || fail "no message after choosing the locked PDF"
messages | grep -q "protected by a password.*locked.pdf" && pass "File: the user is told the PDF needs a password" \
  || fail "File: no password message: $(messages)"
sleep 1
is_running && pass "still running after the locked PDF" || fail "the program ended after the locked PDF"

click $open_button
wait_until 30 log_has "\[Select Page To Add\]" || fail "Multifile: no page dialog for the readable PDF"
wait_until 30 messages_at_least 2 || fail "Multifile: no second message"
messages | tail -1 | grep -q "protected by a password.*locked.pdf" \
  && pass "Multifile: the locked PDF is named" || fail "Multifile: $(messages | tail -1)"
await_colour 1-multifile 30 $page_x $page_y 0 0 255 && pass "Multifile: the readable PDF is shown" \
  || fail "Multifile: page 1 of the readable PDF not shown"
is_running && pass "still running after Multifile" || fail "the program ended after Multifile"
click $quit_button
wait_until 30 not_running || fail "the toolbar's quit did not end the program"
expect_as_scripted "the session"
finish
