#!/usr/bin/env bash
# The program on a desktop, as the desktop's "Open with" starts it and as a
# keyboard user meets it: under the window manager the main window shows at
# once, and the page dialog for the file (or, without one, the source
# chooser) comes up above it, active and centred on it. The page dialog
# starts with every page to add ticked; Return is its OK, Escape its
# Cancel, Space ticks or clears every page, and OK with nothing ticked says
# so. Everything here is done by keys alone.
repo=$1
fixture=$2
source "$repo/apps/pdf/tests/e2e_lib.sh"

"$fixture" pdf "$work/three.pdf" ff0000 00ff00 0000ff || { echo "no fixture"; exit 1; }
"$fixture" slow "$work/slow.pdf" 12 || { echo "no fixture"; exit 1; }
documents=$(documents_folder)

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
shown() { [ -n "$(window_named "$1")" ]; }
gone() { [ -z "$(window_named "$1")" ]; }
has_working_copy() { [ -n "$(working_copy)" ]; }
# frame_centre <window>: "x y", the centre of the window manager's frame.
frame_centre() {
  local extents
  read -r X Y <<< "$(window_origin "$1")"
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r left right top bottom <<< "${extents:-0,0,0,0}"
  echo $((X - left + (WIDTH + left + right) / 2)) $((Y - top + (HEIGHT + top + bottom) / 2))
}
top_window() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr ',' '\n' | tail -1 | tr -d ' '; }
active_window() { xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //'; }
same_window() { [ $(($1)) -eq $(($2)) ]; }
# above_and_centred <what> <window>: the window is on top of the stack,
# has the focus and is centred on the main window.
above_and_centred() {
  local what=$1 window=$2 main
  main=$(main_window)
  same_window "$(top_window)" "$window" && pass "$what is the top-most window" \
    || fail "$what is not on top (stacking: $(xprop -root _NET_CLIENT_LIST_STACKING))"
  same_window "$(active_window)" "$window" && pass "$what has the focus" || fail "$what is not the active window"
  read -r cx cy <<< "$(frame_centre "$window")"
  read -r mx my <<< "$(frame_centre "$main")"
  [ $((cx > mx ? cx - mx : mx - cx)) -le 12 ] && [ $((cy > my ? cy - my : my - cy)) -le 12 ] \
    && pass "$what is centred on the main window ($cx,$cy on $mx,$my)" \
    || fail "$what is at $cx,$cy, the main window's centre at $mx,$my"
}
working_copy() { find "$documents/Lumivex/temp" -name local_pdf_file.pdf 2>/dev/null | head -1; }
pages_of() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p'; }
quit_by_keys() {
  xdotool windowactivate --sync "$(main_window)" 2>/dev/null
  xdotool key alt+x
  wait_until 30 not_running && pass "$1: Alt+X ends the program" || fail "$1: Alt+X did not end the program"
}

# ---- "Open with" a long document: the window at once, the progress in it ----
printf 'expect\tSelect Page To Add\nawaitclose\n' > "$script"
start_program "$work/slow.pdf"
wait_until 30 has_main_window || { fail "no main window"; finish; }
log_has "\[Select Page To Add\]" && fail "the main window came only with the page dialog" \
  || pass "the main window shows before the pages are read"
shot 0-reading
wait_until 60 shown 'Select Page To Add' || fail "no page dialog for the long document"
sleep 1
above_and_centred "the long document's page dialog" "$(window_named 'Select Page To Add')"
xdotool key Escape
wait_until 20 gone 'Select Page To Add' && pass "Escape closes the page dialog" \
  || fail "Escape did not close the page dialog"
[ -z "$(working_copy)" ] && pass "Escape: nothing opened" || fail "Escape opened the document"
quit_by_keys "after Escape"
expect_as_scripted "the long document"

# ---- "Open with": every page ticked, Return is OK ----
printf 'expect\tSelect Page To Add\nawaitclose\n' > "$script"
start_program "$work/three.pdf"
wait_until 30 has_main_window || { fail "no main window"; finish; }
wait_until 30 shown 'Select Page To Add' || fail "no page dialog for the file"
sleep 1
shot 1-page-dialog
above_and_centred "the page dialog" "$(window_named 'Select Page To Add')"
xdotool key Return
wait_until 30 has_working_copy || fail "Return opened nothing"
sleep 1
[ "$(pages_of "$(working_copy)")" = 3 ] && pass "Return: the three pages, ticked from the start, are opened" \
  || fail "Return: $(pages_of "$(working_copy)") pages opened"
quit_by_keys "after Return"
expect_as_scripted "Return"

# ---- nothing ticked: OK says so, and the dialog stays ----
cat > "$script" <<S
expect	Select Page To Add
awaitclose
message
contains	No page was chosen
return	ok
S
start_program "$work/three.pdf"
wait_until 30 shown 'Select Page To Add' || fail "no page dialog"
sleep 1
xdotool key space Return
wait_until 20 messages_at_least 1 && pass "OK with no page ticked tells the user" || fail "OK with no page ticked said nothing"
sleep 1
shown 'Select Page To Add' && pass "the page dialog stays for a choice" || fail "the page dialog went"
xdotool key space alt+o
wait_until 30 has_working_copy && pass "Space ticks every page again, Alt+O is OK" || fail "Alt+O opened nothing"
sleep 1
[ "$(pages_of "$(working_copy)")" = 3 ] || fail "Alt+O: $(pages_of "$(working_copy)") pages opened"
quit_by_keys "after Alt+O"
expect_as_scripted "nothing ticked"

# ---- no file: the source chooser, above and centred; Escape cancels ----
printf 'expect\tSource\nawaitclose\n' > "$script"
start_program
wait_until 30 shown Source || fail "no source chooser"
sleep 1
shot 2-chooser
above_and_centred "the source chooser" "$(window_named Source)"
xdotool key Escape
wait_until 20 gone Source && pass "Escape closes the chooser" || fail "Escape left the chooser"
quit_by_keys "after the chooser"
expect_as_scripted "the chooser"
no_traces "the desktop runs"
finish
