#!/usr/bin/env bash
# The side panel's effect list as a user sees it, on a screen of one and of
# two pixels per window unit (GDK_SCALE=2): its tab found and clicked by
# its label (read by tesseract), the previews of a row all whole and
# centred in cells that share the list's width, no cell cut at its edge,
# and the first row's captions read in full, in the colour group's order.
repo=$1
fixture=$2
source "$repo/apps/pdf/tests/e2e_lib.sh"

"$fixture" pdf "$work/red.pdf" ff0000 || { echo "no fixture"; exit 1; }
# The colour group's effects, in the list's order.
colour_group=("Brightness and contrast" "Photo filter" "Colour balance" "Greyscale" "Sepia" "Black and white" "Negative")

# word_box <shot> <word>: "x y w h" of the first place tesseract reads the
# word in the screenshot's right half (the side panel's side).
word_box() {
  convert "$shots/$1.png" -crop 960x1080+960+0 +repage -colorspace gray "$work/half.png"
  tesseract "$work/half.png" - --psm 11 tsv 2>/dev/null |
    awk -F'\t' -v word="$2" '$12 == word { print $7 + 960, $8, $9, $10; exit }'
}
# row <shot> <y>: the pixels of that screen row from x on, one "x colour" a line.
row() {
  convert "$shots/$1.png" -crop "$((1920 - $3))x1+$3+$2" +repage txt:- |
    awk -v x0="$3" 'NR > 1 { split($1, a, ","); print a[1] + x0, $3 }'
}
# runs <shot> <y> <x>: from the first stretch of white right of x (eight
# pixels: a lone white line is the panel's edge), the runs of pixels that
# are not white, "start end" a line: the previews, and last the list's
# scroll bar.
runs() {
  row "$@" | awk '{ white = ($2 == "#FFFFFF") }
    !started { if (!white) { count = 0; next } if (count++ == 0) first = $1; if (count < 8) next
      started = 1; print "left", first; next }
    !white && !inside { inside = 1; start = $1 } white && inside { inside = 0; print start, $1 - 1 }
    END { if (inside) print start, "end" }'
}
# first_preview_row <shot> <x> <from>: the first screen row under from
# where the list (white from x on) holds something not white: a preview's top.
first_preview_row() {
  local y
  for ((y = $3; y < 1000; y += 2)); do
    [ "$(runs "$1" "$y" "$2" | grep -v -c '^left')" -ge 2 ] && { echo "$y"; return; }
  done
}

for scale in 1 2; do
  export GDK_SCALE=$scale
  printf 'expect\tSelect Page To Add\ntick\tall\nconfirm\n' > "$script"
  start_program "$work/red.pdf"
  wait_until 30 has_main_window || { fail "GDK_SCALE=$scale: no main window"; finish; }
  wait_until 30 log_has "\[Select Page To Add\]" || fail "GDK_SCALE=$scale: no page dialog"
  sleep 3
  shot "s$scale-panel"
  read -r tx ty tw th <<< "$(word_box "s$scale-panel" Effects)"
  read -r ix iy _ <<< "$(word_box "s$scale-panel" Information)"
  [ -n "$th" ] && [ -n "$iy" ] || { fail "GDK_SCALE=$scale: no Effects tab or Information title read (see $shots/s$scale-panel.png)"; finish; }
  click_screen $((tx + tw / 2)) $((ty + th / 2))
  sleep 6
  # The pointer away from the list (a cell under it changes colour).
  xdotool mousemove --sync 10 500
  sleep 1
  shot "s$scale-effects"

  top=$(first_preview_row "s$scale-effects" $((ix - 40 * scale)) $((ty + th)))
  [ -n "$top" ] || { fail "GDK_SCALE=$scale: no preview in the effect list (see $shots/s$scale-effects.png)"; finish; }
  middle=$((top + 40 * scale))
  mapfile -t found < <(runs "s$scale-effects" "$middle" $((ix - 40 * scale)))
  left=${found[0]#left }
  read -r bar _ <<< "${found[-1]}"
  previews=("${found[@]:1:${#found[@]}-2}")
  columns=${#previews[@]}
  echo "GDK_SCALE=$scale: list from $left, scroll bar at $bar, previews: ${previews[*]}"
  [ "$columns" -ge 1 ] || { fail "GDK_SCALE=$scale: no whole preview in the first row (see $shots/s$scale-effects.png)"; finish; }
  # Cells share the list's width: each preview in the middle of its cell.
  cell=$(((bar - left) / columns))
  bad=0
  for ((i = 0; i < columns; ++i)); do
    read -r start end <<< "${previews[$i]}"
    centre=$(((start + end) / 2)); wanted=$((left + cell * i + cell / 2))
    [ $((centre > wanted ? centre - wanted : wanted - centre)) -le $((2 * scale)) ] || bad=1
    read -r first_start first_end <<< "${previews[0]}"
    [ $((end - start)) = $((first_end - first_start)) ] || bad=1
  done
  [ "$bad" = 0 ] && pass "GDK_SCALE=$scale: $columns whole previews a row, each in the middle of a ${cell}-pixel cell" \
    || fail "GDK_SCALE=$scale: the first row's previews (${previews[*]}) are not whole cells of the list from $left to $bar (see $shots/s$scale-effects.png)"
  # The theme's cell is 200 units wide: no cell is narrower.
  [ "$cell" -ge $((200 * scale)) ] && pass "GDK_SCALE=$scale: the cells are at least the theme's" \
    || fail "GDK_SCALE=$scale: $columns cells in a list $((bar - left)) pixels wide"

  # The captions under the first row, read in full.
  bottom=$top
  while [ "$(pixel_screen "s$scale-effects" $(((first_start + first_end) / 2)) "$bottom")" != 255,255,255 ] \
    && [ "$bottom" -lt 1079 ]; do bottom=$((bottom + 1)); done
  convert "$shots/s$scale-effects.png" -crop "$((bar - left))x$((30 * scale))+$left+$((bottom + 2 * scale))" +repage \
    -colorspace gray -resize $((300 / scale))% "$work/captions.png"
  read_text=$(tesseract "$work/captions.png" - --psm 6 2>/dev/null | tr -s ' \n' ' ' | sed 's/ *$//')
  wanted_text="${colour_group[*]:0:$columns}"
  [ "$read_text" = "$wanted_text" ] && pass "GDK_SCALE=$scale: the first row's captions read '$read_text'" \
    || fail "GDK_SCALE=$scale: the first row's captions read '$read_text', wanted '$wanted_text' (see $shots/s$scale-effects.png)"

  xdotool key alt+x
  wait_until 30 not_running && pass "GDK_SCALE=$scale: Alt+X ends the program" || fail "GDK_SCALE=$scale: the program did not end"
  expect_as_scripted "GDK_SCALE=$scale"
done
unset GDK_SCALE
no_traces "the effect list runs"
finish
