# Shared steps of the end-to-end scripts: start the program the README's
# way, wait for its windows, click, read the screen, check outputs.
# Sourced with $repo (the source tree) and $fixture (the fixture writer) set.
#
# The program's dialogs are answered by the test harness's dialog script
# (tests/guiharness/ScriptFile.h gives its commands), in the module
# preloaded into the program: $dialog_log receives, at every dialog, the
# dialogs met ("<seconds> enter <name> [<title>]", a message box's title
# "<caption>: <text>"), $dialog_report whether the script was used up and
# what went wrong.
set -u
# A normal run: debugging traces only where a case asks for them.
unset LUMIVEX_TRACE
work=$(mktemp -d "${TMPDIR:-/tmp}/lumivex-e2e.XXXXXX")
shots=${LUMIVEX_E2E_SHOTS:-$work/shots}
mkdir -p "$shots"
script="$work/dialogs.txt"
dialog_log="$work/dialogs.log"
dialog_report="$work/dialogs.report"
# The module of the build whose programs scripts/start.sh starts.
dialog_module="$repo/build/tests/guiharness/liblvDialogScriptPreload.so"
program_out="$work/program.out"
pid=""
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Where the program makes its per-user folder: the XDG documents folder of
# user-dirs.dirs, else the home folder.
documents_folder() {
  local dirs_file=${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs named=""
  if [ -f "$dirs_file" ]; then
    named=$(sed -n 's/^XDG_DOCUMENTS_DIR="\(.*\)"/\1/p' "$dirs_file" | sed "s|\$HOME|$HOME|")
  fi
  echo "${named:-$HOME}"
}

# working_files: what the program's working folders and per-user temp folder
# hold, and the working files it makes beside documents, one a line.
working_files() {
  local temp
  temp="$(documents_folder)/Lumivex/temp"
  [ -d "$temp" ] && find "$temp" -mindepth 1
  find "$HOME" "$work" -name '.lumivex-*' 2>/dev/null
}
pass() { echo "ok: $*"; }

# with_dialogs [exec] <command...>: the command (a program, or a script
# that execs one) with the dialog script, after an empty log (in the
# caller's shell, before a background start). Started in the background,
# "exec" keeps $! the program's own process number.
with_dialogs() {
  LD_PRELOAD="$dialog_module" LUMIVEX_DIALOG_SCRIPT="$script" LUMIVEX_DIALOG_TIMES="$dialog_log" \
    LUMIVEX_DIALOG_REPORT="$dialog_report" "$@"
}
new_dialog_log() {
  main_origin_seen=""
  : > "$dialog_log"
  rm -f "$dialog_report"
}

# open_steps <PDF>: the script's steps that open it through the source
# chooser's "File", every page ticked.
open_steps() {
  printf 'expect\tSource\nchooseindex\t1\nexpect\tfiledialog\nchoose\t%s\nexpect\tSelect Page To Add\ntick\tall\nconfirm\n' "$1"
}

# start_program [args...]: the program with the dialog script, fresh HOME
# (set by run-test.sh), output kept.
start_program() {
  new_dialog_log
  with_dialogs exec bash "$repo/scripts/start.sh" LumivexPDF "$@" > "$program_out" 2>&1 &
  pid=$!
}

# console_extra: the lines of the program's console that are neither empty
# nor in the list of what the system itself may print there; a normal run
# leaves none (warnings and errors of a failure would show here).
console_extra() {
  grep -v -E -f <(grep -v '^#' "$repo/apps/tests/console_allowed.txt") "$program_out" | grep -v '^$'
}

# no_traces <what>: the console holds warnings and errors, not traces.
no_traces() {
  local extra
  extra=$(console_extra)
  [ -z "$extra" ] && pass "$1: nothing but the system's own lines on the console" \
    || fail "$1: $(echo "$extra" | wc -l) unexpected console lines:
$(echo "$extra" | head -40)"
}

# wait_until <seconds> <command...>: polls every 0.2 s.
wait_until() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  "$@"
}

# main_window: the largest shown window titled LumivexPDF (a title-less
# window of the program, such as a busy note, may carry the same name).
main_window() { largest_window --name '^LumivexPDF$'; }
# largest_window <xdotool search arguments>: of the shown windows found.
largest_window() {
  local window best="" area largest=0
  for window in $(xdotool search --onlyvisible "$@" 2>/dev/null); do
    area=$(xwininfo -id "$window" 2>/dev/null | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w * h}')
    [ "${area:-0}" -gt "$largest" ] && largest=$area && best=$window
  done
  echo "$best"
}
has_main_window() { [ -n "$(main_window)" ]; }
log_lines() { [ -f "$dialog_log" ] && wc -l < "$dialog_log" || echo 0; }
# log_has <pattern>: a dialog met matches ("<name> [<title>]").
log_has() { grep -q -- "^[0-9.]* enter .*$1" "$dialog_log" 2>/dev/null; }
# log_count <pattern>: how many dialogs met match.
log_count() { grep -c -- "^[0-9.]* enter .*$1" "$dialog_log" 2>/dev/null; }
# The message boxes met, one a line: "<caption>: <text>".
messages() { sed -n 's/^[0-9.]* enter message \[\(.*\)\]$/\1/p' "$dialog_log" 2>/dev/null; }
messages_at_least() { [ "$(messages | wc -l)" -ge "$1" ]; }
# What went wrong with the script (a dialog it did not expect, a step that
# did not fit); empty when every dialog was as scripted.
script_errors() { [ -f "$dialog_report" ] && sed -n 's/^  //p' "$dialog_report"; }
# expect_as_scripted <what>: no dialog went otherwise than scripted.
expect_as_scripted() {
  local errors
  errors=$(script_errors)
  [ -f "$dialog_report" ] && [ -z "$errors" ] && pass "$1: every dialog as scripted" || fail "$1: $errors"
}
is_running() { kill -0 "$pid" 2>/dev/null; }
not_running() { ! is_running; }

# window_origin <window>: "x y", the screen position of its top-left corner
# (inside the window manager's frame).
window_origin() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    END {print (x == "" ? 0 : x), (y == "" ? 0 : y)}'
}
# main_origin: the main window's, "0 0" while there is none. Positions
# the scripts give are in the main window: a window manager puts its
# title bar above it. Kept once found (the maximised window stays put; an
# open menu hides it from a search).
main_origin_seen=""
main_origin() {
  local window
  if [ -z "$main_origin_seen" ]; then
    window=$(main_window)
    [ -n "$window" ] && main_origin_seen=$(window_origin "$window")
  fi
  echo "${main_origin_seen:-0 0}"
}

# click <x> <y>: a real pointer click at that point of the main window.
click() {
  local origin
  origin=($(main_origin))
  click_screen $(($1 + origin[0])) $(($2 + origin[1]))
}
# click_screen <x> <y>: at screen coordinates. The pointer moves onto the
# point first, as a hand does: a window raised under a pointer that stood
# still has had no motion to tell which of its buttons is under it.
click_screen() {
  xdotool mousemove --sync $(($1 + 3)) $(($2 + 3)) mousemove --sync "$1" "$2" click 1
}

# shot <name>: the whole screen.
shot() {
  import -window root "$shots/$1.png"
}

# pixel <shot> <x> <y>: "r,g,b" of that point of the main window.
pixel() {
  local origin
  origin=($(main_origin))
  pixel_screen "$1" $(($2 + origin[0])) $(($3 + origin[1]))
}
# pixel_screen <shot> <x> <y>: of that screen point.
pixel_screen() {
  convert "$shots/$1.png" -crop "1x1+$2+$3" +repage -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]' info:
}

# near <"r,g,b"> <r> <g> <b> [tolerance]
near() {
  local IFS=,
  set -- $1 "$2" "$3" "$4" "${5:-40}"
  local r=$1 g=$2 b=$3 er=$4 eg=$5 eb=$6 tol=$7
  [ $((r > er ? r - er : er - r)) -le "$tol" ] && [ $((g > eg ? g - eg : eg - g)) -le "$tol" ] &&
    [ $((b > eb ? b - eb : eb - b)) -le "$tol" ]
}

# expect_colour <what> <shot> <x> <y> <r> <g> <b>
expect_colour() {
  local what=$1 name=$2 x=$3 y=$4
  local got
  got=$(pixel "$name" "$x" "$y")
  if near "$got" "$5" "$6" "$7"; then pass "$what ($got)"; else fail "$what: $got at $x,$y, wanted $5,$6,$7 (see $shots/$name.png)"; fi
}

# page_colours <pdf>: the centre colour of every page, one "r,g,b" a line.
page_colours() {
  local pdf=$1 out="$work/pages"
  rm -rf "$out"; mkdir -p "$out"
  pdftoppm -r 10 -png "$pdf" "$out/p"
  for f in $(ls "$out"/p-*.png | sort -V); do
    convert "$f" -gravity center -crop 1x1+0+0 +repage -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]\n' info:
  done
}

# finish: no program left, no temporary file left, a summary.
finish() {
  if is_running; then
    fail "the program is still running"
    kill "$pid" 2>/dev/null
  fi
  if [ "$failures" -ne 0 ]; then
    echo "--- dialogs met"; cat "$dialog_log" 2>/dev/null
    echo "--- dialog script"; cat "$dialog_report" 2>/dev/null
    echo "--- program output (tail)"; tail -20 "$program_out"
    echo "$failures failure(s); screenshots in $shots"
    exit 1
  fi
  rm -rf "$work"
  echo "all passed"
  exit 0
}

# await_colour <shot> <seconds> <x> <y> <r> <g> <b>: screenshots until that
# point shows the colour (drawing under software OpenGL takes its time);
# the last screenshot stays under that name.
await_colour() {
  local name=$1 limit=$2 x=$3 y=$4
  local end=$((SECONDS + limit))
  while :; do
    shot "$name"
    near "$(pixel "$name" "$x" "$y")" "$5" "$6" "$7" && return 0
    [ $SECONDS -ge $end ] && return 1
    sleep 0.5
  done
}
