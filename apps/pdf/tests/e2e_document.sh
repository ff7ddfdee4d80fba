#!/usr/bin/env bash
# A user's session: open a three-page PDF of solid colours, add a picture
# after page 1 (then shown), click a thumbnail, delete a page, save, quit by the
# toolbar. The screen is read after every step; the saved file is checked
# with qpdf, pdfinfo and pdftoppm, and no working file may be left. The
# console carries no debugging traces.
repo=$1
fixture=$2
source "$repo/apps/pdf/tests/e2e_lib.sh"

"$fixture" pdf "$work/three.pdf" ff0000 00ff00 0000ff || { echo "no fixture"; exit 1; }
"$fixture" picture "$work/yellow.png" ffff00 || { echo "no fixture"; exit 1; }
saved="$work/saved.pdf"

# Screen points of the maximised frame on a 1920 x 1080 display.
open_button="38 50"; save_button="124 50"; add_button="209 50"; delete_button="294 50"; quit_button="549 50"
page_x=717; page_y=680
cell_y=194
cell_x() { echo $((99 + 200 * $1)); }

# strip_is <shot> <colour>...: the strip's cells, left to right.
strip_is() {
  local name=$1; shift
  local i=0
  while [ $# -ge 3 ]; do
    expect_colour "$name: strip cell $((i + 1))" "$name" "$(cell_x $i)" "$cell_y" "$1" "$2" "$3"
    shift 3; i=$((i + 1))
  done
}

cat > "$script" <<S
# start-up chooser: one file, every page
$(open_steps "$work/three.pdf")
# add: one picture, JPEG pages at the default quality
expect	Source
chooseindex	1
expect	filedialog
choose	$work/yellow.png
expect	PDFOption
click	ID_OK
expect	CompressionOption
click	ID_BTOK
# delete page 1
expect	Select Page To Delete
tick	0
confirm
# save
expect	filedialog
choose	$saved
message
return	ok
S

start_program
wait_until 30 has_main_window || { fail "no main window"; finish; }
wait_until 20 log_has "\[Select Page To Add\]" || fail "the start-up chooser did not lead to the page dialog"
await_colour 1-opened 30 $page_x $page_y 255 0 0
await_colour 1-opened 30 $(cell_x 2) $cell_y 0 0 255
expect_colour "page 1 shown" 1-opened $page_x $page_y 255 0 0
strip_is 1-opened 255 0 0 0 255 0 0 0 255

click $add_button
wait_until 30 log_has "CompressionOption" || fail "adding did not ask the JPEG quality"
await_colour 2-added 30 $(cell_x 1) $cell_y 255 255 0
await_colour 2-added 30 $(cell_x 3) $cell_y 0 0 255
await_colour 2-added 30 $page_x $page_y 255 255 0
expect_colour "the added page shown after adding" 2-added $page_x $page_y 255 255 0
strip_is 2-added 255 0 0 255 255 0 0 255 0 0 0 255

click $(cell_x 2) $cell_y
await_colour 3-clicked 30 $page_x $page_y 0 255 0
expect_colour "the clicked page 3 is shown" 3-clicked $page_x $page_y 0 255 0

click $delete_button
wait_until 20 log_has "\[Select Page To Delete\]" || fail "no delete dialog"
await_colour 4-deleted 30 $page_x $page_y 255 255 0
await_colour 4-deleted 30 $(cell_x 0) $cell_y 255 255 0
expect_colour "page 1 shown after deleting" 4-deleted $page_x $page_y 255 255 0
strip_is 4-deleted 255 255 0 0 255 0 0 0 255

click $save_button
wait_until 20 messages_at_least 1 || fail "no message after saving"
messages | grep -q "The file has been saved." && pass "saving reported" || fail "saving was not reported as done"

click $quit_button
wait_until 30 not_running || fail "the toolbar's quit did not end the program"
wait "$pid"; code=$?
[ "$code" -eq 0 ] && pass "exit code 0" || fail "exit code $code"

if qpdf --check "$saved" > "$work/qpdf.txt" 2>&1; then pass "qpdf --check"; else fail "qpdf --check: $(cat "$work/qpdf.txt")"; fi
pages=$(pdfinfo "$saved" 2>/dev/null | awk '/^Pages:/ {print $2}')
[ "$pages" = 3 ] && pass "3 pages saved" || fail "saved pages: '$pages'"
colours=($(page_colours "$saved"))
near "${colours[0]:-0,0,0}" 255 255 0 && near "${colours[1]:-0,0,0}" 0 255 0 && near "${colours[2]:-0,0,0}" 0 0 255 \
  && pass "saved pages yellow, green, blue" || fail "saved page colours: ${colours[*]}"
expect_as_scripted "the session"
grep -q "^finished" "$dialog_report" && pass "every step of the script used" || fail "script: $(cat "$dialog_report")"
leftover=$(find "$HOME" -name "*.part*" | wc -l)
[ "$leftover" -eq 0 ] && pass "no file left beside a target" || fail "leftover files: $(find "$HOME" -name "*.part*")"
# The working copy, the combined and picture files, the history: all gone.
left=$(working_files)
[ -z "$left" ] && pass "no working file left after quitting" || fail "working files left after quitting: $left"
no_traces "the session"
finish
