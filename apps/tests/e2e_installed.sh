#!/usr/bin/env bash
# The installed programs as a desktop starts them: the Exec line of each
# installed desktop entry, run from the installed prefix alone (the caller
# keeps the build and source trees out of reach). LumivexPDF without a file
# shows its window and source chooser with the icons of its data folder;
# with a PDF ("Open with") it shows the PDF's first page without asking for
# a source; the converter on a clip shows its save dialog. Screenshots are
# kept under $shots when something fails.
#   e2e_installed.sh <prefix> <fixture folder: red-green.pdf, clip.mp4> <e2e_lib.sh>
#                    <dialog-script module>
prefix=$1
fixtures=$2
repo=/nonexistent
source "$3"
dialog_module=$4

export PATH="$prefix/bin:$PATH"
applications="$prefix/share/applications"

# exec_line <desktop file> <file or empty>: the entry's command, %f
# replaced by the file (or dropped), one word a line.
exec_line() {
  local line
  line=$(sed -n 's/^Exec=//p' "$1" | head -1)
  for word in $line; do
    if [ "$word" = "%f" ]; then
      [ -n "$2" ] && printf '%s\n' "$2"
    else
      printf '%s\n' "$word"
    fi
  done
}

# start_entry <desktop file> <file or empty> [unscripted]: the program with
# a fresh HOME and the dialog script (unless unscripted), from a folder of
# no meaning to it.
start_entry() {
  local home
  home=$(mktemp -d "$work/home.XXXXXX")
  mapfile -t command < <(exec_line "$1" "$2")
  [ "$(command -v "${command[0]}")" = "$prefix/bin/${command[0]}" ] \
    && pass "${command[0]} is the installed one" || fail "${command[0]} found at '$(command -v "${command[0]}")'"
  new_dialog_log
  local scripted=(with_dialogs exec)
  [ "${3:-}" = unscripted ] && scripted=(exec)
  (cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    "${scripted[@]}" "${command[@]}") > "$program_out" 2>&1 &
  pid=$!
  program_home=$home
}

ended_within() {
  wait_until "$1" not_running || { fail "the program did not end"; kill "$pid"; }
  wait "$pid"; code=$?
}

pdf_entry="$applications/org.lumivex.LumivexPDF.desktop"
converter_entry="$applications/org.lumivex.LumivexVideoConverter.desktop"
[ -f "$pdf_entry" ] && [ -f "$converter_entry" ] || { fail "desktop entries missing under $applications"; finish; }

# Screen points of the maximised frame on a 1920 x 1080 display.
open_button="38 50"; quit_button="549 50"
page_x=717; page_y=680

# ---- LumivexPDF from the menu: window, source chooser, icons ----
printf 'expect\tSource\nreturn\tcancel\n' > "$script"
start_entry "$pdf_entry" ""
wait_until 60 has_main_window || { fail "no LumivexPDF window"; finish; }
pass "the LumivexPDF window appeared"
wait_until 30 log_has "\[Source\]" && pass "the source chooser was shown" || fail "no source chooser"
sleep 2
shot installed-menu
# The toolbar's Open icon comes from share/lumivex (vector/folder.svg
# named by resource.db): dark on the light toolbar.
expect_colour "the Open icon is drawn" installed-menu $open_button 33 33 33
click $quit_button
ended_within 30
[ "$code" -eq 0 ] && pass "Quit: exit code 0" || fail "Quit: exit code $code"
[ -d "$program_home/Lumivex/temp" ] || [ -d "$program_home/Documents/Lumivex/temp" ] \
  && pass "the per-user folder was made" || fail "no per-user folder under $program_home"

# ---- LumivexPDF opening a PDF, as "Open with" does ----
printf 'expect\tSelect Page To Add\ntick\tall\nconfirm\n' > "$script"
start_entry "$pdf_entry" "$fixtures/red-green.pdf"
wait_until 60 has_main_window || { fail "no LumivexPDF window for the PDF"; finish; }
if await_colour installed-open 60 $page_x $page_y 255 0 0; then
  pass "the PDF's first page is shown"
else
  fail "the PDF's first page is not shown (see $shots/installed-open.png)"
fi
if log_has "\[Select Page To Add\]" && ! log_has "\[Source\]" && [ -z "$(script_errors)" ]; then
  pass "no source chooser, only the page choice of the PDF"
else
  fail "dialogs: $(tr '\n' '|' < "$dialog_log") $(script_errors)"
fi
click $quit_button
ended_within 30
[ "$code" -eq 0 ] && pass "Quit after opening: exit code 0" || fail "Quit after opening: exit code $code"

# ---- the converter on a clip: its save dialog (titled from resource.db) ----
save_dialog() { xdotool search --onlyvisible --name '^Save video file$' 2>/dev/null | head -1; }
has_save_dialog() { [ -n "$(save_dialog)" ]; }
start_entry "$converter_entry" "$fixtures/clip.mp4" unscripted
wait_until 60 has_save_dialog && pass "the converter's save dialog appeared" || fail "no save dialog"
sleep 1
shot installed-converter
xdotool key Escape
ended_within 30
pass "the converter ended after Cancel (exit code $code)"
[ -z "$(save_dialog)" ] && pass "no dialog left" || fail "a dialog stayed"
finish
