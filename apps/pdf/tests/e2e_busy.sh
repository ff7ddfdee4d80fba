#!/usr/bin/env bash
# A click while the program is busy: a 108-megapixel picture is being made
# into a page after an Add, and the user clicks Quit at once. The click is
# taken (not dropped by a window made insensitive meanwhile): once the page
# is made the program asks about the changes and ends, leaving nothing. A
# SIGTERM then ends it without a question, the new page kept unsaved.
repo=$1
fixture=$2
source "$repo/apps/pdf/tests/e2e_lib.sh"

"$fixture" pdf "$work/start.pdf" 808080 || { echo "no fixture"; exit 1; }
"$fixture" picture "$work/large.jpg" 3366cc 12000 9000 || { echo "no fixture"; exit 1; }

# Screen points of the maximised frame on a 1920 x 1080 display.
add_button="209 50"; quit_button="549 50"
page_x=717; page_y=680

cat > "$script" <<S
$(open_steps "$work/start.pdf")
expect	Source
chooseindex	1
expect	filedialog
choose	$work/large.jpg
expect	PDFOption
click	ID_OK
expect	CompressionOption
click	ID_BTOK
message
contains	Save changes to start.pdf?
return	no
S

start_program
wait_until 30 has_main_window || { fail "no main window"; finish; }
await_colour 0-opened 30 $page_x $page_y 128 128 128 || fail "the grey page 1 is not shown"
click $add_button
answered() { grep -q "exit CompressionOption" "$dialog_log" 2>/dev/null; }
wait_until 60 answered || fail "the JPEG quality was not asked"
# At once, while the picture is read and written.
click $quit_button
clicked=$SECONDS
wait_until 90 not_running && pass "the Quit click was taken: ended $((SECONDS - clicked)) s later" \
  || { fail "the program still runs 90 s after the Quit click"; kill "$pid"; }
wait "$pid"; code=$?
[ "$code" -eq 0 ] && pass "exit code 0" || fail "exit code $code"
log_has "Save changes to start.pdf" && pass "the added page was offered for saving first" \
  || fail "no question about the changes"
expect_as_scripted "the session"
left=$(working_files)
[ -z "$left" ] && pass "no working file left" || fail "left: $left"

# ---- SIGTERM at the same moment: the page is made, nothing is asked, and
# the document with its new page is kept for the next start ----
cat > "$script" <<S
$(open_steps "$work/start.pdf")
expect	Source
chooseindex	1
expect	filedialog
choose	$work/large.jpg
expect	PDFOption
click	ID_OK
expect	CompressionOption
click	ID_BTOK
S
start_program
wait_until 30 has_main_window || { fail "no main window"; finish; }
await_colour 1-opened 30 $page_x $page_y 128 128 128 || fail "the grey page 1 is not shown"
click $add_button
wait_until 60 answered || fail "the JPEG quality was not asked"
lines=$(log_lines)
kill -TERM "$pid"
stopped=$SECONDS
wait_until 60 not_running && pass "SIGTERM while busy: ended $((SECONDS - stopped)) s later" \
  || { fail "the program still runs 60 s after SIGTERM"; kill -KILL "$pid"; }
wait "$pid"; code=$?
[ "$code" -eq 0 ] && pass "SIGTERM while busy: exit code 0" || fail "SIGTERM while busy: exit code $code"
[ "$(log_lines)" -eq "$lines" ] && pass "SIGTERM while busy asks nothing" || fail "asked: $(tail -2 "$dialog_log")"
kept=$(ls "$(documents_folder)"/Lumivex/temp/LumivexPDF-"$pid"-*/.unsaved 2>/dev/null)
[ -n "$kept" ] && pass "the document with its added page is kept as unsaved work" || fail "nothing kept: $(working_files)"
finish
