#!/usr/bin/env bash
# Edits a user keeps or loses: an effect applied to a page becomes that
# page (the strip, the history and the saved file show it), a changed
# document asks "Save changes to ...?" before the program ends or another
# document replaces it, and Alt+X works with the focus on the page and
# with the File menu open. The program's console carries no traces, unless
# LUMIVEX_TRACE asks for them.
repo=$1
fixture=$2
source "$repo/apps/pdf/tests/e2e_lib.sh"

"$fixture" pdf "$work/three.pdf" ff0000 00ff00 0000ff || { echo "no fixture"; exit 1; }
saved="$work/saved.pdf"

# Screen points of the maximised frame on a 1920 x 1080 display.
open_button="38 50"; delete_button="294 50"; quit_button="549 50"
page_x=717; page_y=680
cell_y=194
cell_x() { echo $((99 + 200 * $1)); }
effects_tab="1842 128"; history_tab="1745 129"
negative_x=1546; negative_y=860
source_row="1500 174"; negative_row="1500 214"
file_menu="20 12"

# ended_by <seconds>: the program ended by then; sets $code.
ended_by() {
  wait_until "$1" not_running || { fail "the program did not end"; kill "$pid"; }
  wait "$pid"; code=$?
}


# ---- an effect becomes the page; quit asks; Alt+X on the page saves ----
cat > "$script" <<S
$(open_steps "$work/three.pdf")
# the toolbar's quit: the question, cancelled
message
contains	Save changes to three.pdf?
return	cancel
# Alt+X: the question, Save, the save dialog, its report
message
contains	Save changes to three.pdf?
return	yes
expect	filedialog
choose	$saved
message
return	ok
S
start_program
wait_until 30 has_main_window || { fail "no main window"; finish; }
await_colour 1-opened 30 $page_x $page_y 255 0 0 || fail "page 1 not shown"

click $effects_tab
await_colour 2-effects 60 $negative_x $negative_y 0 255 255 || fail "no Negative in the effect list (see $shots/2-effects.png)"
click $negative_x $negative_y
await_colour 3-negative 30 $page_x $page_y 0 255 255 || fail "Negative did not show the page cyan"
await_colour 3-negative 30 $(cell_x 0) $cell_y 0 255 255 || fail "the strip's page 1 is not cyan (see $shots/3-negative.png)"
expect_colour "page 2 in the strip untouched" 3-negative $(cell_x 1) $cell_y 0 255 0

click $history_tab
sleep 2
click $source_row
await_colour 4-source 30 $page_x $page_y 255 0 0 || fail "the history's source did not show page 1 red"
await_colour 4-source 30 $(cell_x 0) $cell_y 255 0 0 || fail "the source did not come back into the strip"
click $negative_row
await_colour 5-negative-again 30 $(cell_x 0) $cell_y 0 255 255 || fail "Negative again did not come back into the strip"

lines=$(log_lines)
click $quit_button
questions() { [ "$(log_count "message \[LumivexPDF: Save changes to three.pdf?")" -ge "$1" ]; }
wait_until 20 questions 1 || fail "quit did not ask to save the changes"
sleep 2
is_running && pass "Cancel kept the program" || fail "the program ended after Cancel"

# Alt+X with the pointer (the focus) on the page.
xdotool mousemove --sync $page_x $page_y click 1
sleep 1
xdotool key alt+x
wait_until 20 questions 2 || fail "Alt+X did not ask to save"
file_dialogs() { [ "$(log_count "filedialog")" -ge "$1" ]; }
wait_until 20 file_dialogs 2 || fail "Save asked no file name"
ended_by 30
[ "$code" -eq 0 ] && pass "saved and ended: exit code 0" || fail "exit code $code"
if qpdf --check "$saved" > "$work/qpdf.txt" 2>&1; then pass "qpdf --check"; else fail "qpdf --check: $(cat "$work/qpdf.txt")"; fi
colours=($(page_colours "$saved"))
near "${colours[0]:-0,0,0}" 0 255 255 && near "${colours[1]:-0,0,0}" 0 255 0 && near "${colours[2]:-0,0,0}" 0 0 255 \
  && pass "saved pages cyan, green, blue" || fail "saved page colours: ${colours[*]}"
size=$(pdfinfo -f 1 -l 1 "$saved" 2>/dev/null | awk '/^Page +1 size:/ {print $4 "x" $6}')
original=$(pdfinfo -f 1 -l 1 "$work/three.pdf" 2>/dev/null | awk '/^Page +1 size:/ {print $4 "x" $6}')
[ -n "$size" ] && [ "$size" = "$original" ] && pass "the edited page keeps its size ($size)" || fail "page size $size, was $original"
no_traces "first run"
expect_as_scripted "first run"

# ---- a changed document: Open asks (Don't save), quit asks (Don't save) ----
untouched="$work/untouched.pdf"
cat > "$script" <<S
$(open_steps "$work/three.pdf")
# delete page 1
expect	Select Page To Delete
tick	0
confirm
# Open: Don't save, then the chooser cancelled
message
contains	Save changes to three.pdf?
return	no
expect	Source
return	cancel
# quit: Don't save
message
contains	Save changes to three.pdf?
return	no
S
start_program
wait_until 30 has_main_window || { fail "no main window (second run)"; finish; }
await_colour 6-opened 30 $page_x $page_y 255 0 0 || fail "page 1 not shown (second run)"
click $delete_button
await_colour 7-deleted 30 $page_x $page_y 0 255 0 || fail "page 1 was not deleted"
click $open_button
wait_until 20 questions 1 || fail "Open did not ask to save"
sources() { [ "$(log_count "\[Source\]")" -ge "$1" ]; }
wait_until 20 sources 2 || fail "Don't save did not go on to the source chooser"
sleep 1
click $quit_button
ended_by 30
[ "$code" -eq 0 ] && pass "Don't save ended the program: exit code 0" || fail "exit code $code"
[ "$(log_count "Save changes to")" -eq 2 ] && pass "asked once for Open, once for quit" \
  || fail "questions: $(grep "Save changes" "$dialog_log")"
expect_as_scripted "second run"
pages=$(pdfinfo "$work/three.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
[ "$pages" = 3 ] && pass "the opened file is untouched" || fail "the opened file has $pages pages"

# ---- Alt+X with the File menu open, nothing changed: no question ----
cat > "$script" <<S
$(open_steps "$work/three.pdf")
S
start_program
wait_until 30 has_main_window || { fail "no main window (third run)"; finish; }
await_colour 8-opened 30 $page_x $page_y 255 0 0 || fail "page 1 not shown (third run)"
click $file_menu
sleep 1
shot 9-file-menu
xdotool key alt+x
ended_by 30
[ "$code" -eq 0 ] && pass "Alt+X with the File menu open ended the program" || fail "exit code $code"
[ "$(log_count "Save changes to")" -eq 0 ] && pass "nothing changed, nothing asked" || fail "asked to save an unchanged document"
no_traces "third run"

expect_as_scripted "third run"
# ---- the same session with LUMIVEX_TRACE=1: the traces are there ----
LUMIVEX_TRACE=1 start_program
wait_until 30 has_main_window || { fail "no main window (traced run)"; finish; }
await_colour 10-traced 30 $page_x $page_y 255 0 0 || fail "page 1 not shown (traced run)"
xdotool key alt+x
ended_by 30
[ "$code" -eq 0 ] && pass "the traced run ended: exit code 0" || fail "traced run: exit code $code"
for trace in "Locale name = " "SQLite in serialized mode" "CViewerPDF::LoadAnimationBitmap 0" "ResourceDB "; do
  grep -q -- "$trace" "$program_out" && pass "traced: \"$trace\"" || fail "no trace \"$trace\" with LUMIVEX_TRACE=1"
done
expect_as_scripted "traced run"
finish
