#!/usr/bin/env bash
# The shown page as a user sees it, on a screen of one and of two pixels
# per window unit (GDK_SCALE=2, as a HiDPI desktop sets it): the page fills
# the canvas, the main window fits the screen, and the zoom number beside
# the slider (read off the screen with tesseract) is the scale the page is
# drawn at, through the keyboard, the toolbar and a double click, past the
# smallest step and back; the page dialog met on the way shows its texts
# in full. Sizes are measured on the screenshots: a red A4
# page is 3508 pixels high at 300 dpi, its 100 %.
repo=$1
fixture=$2
source "$repo/apps/pdf/tests/e2e_lib.sh"

"$fixture" pdf "$work/red.pdf" ff0000 || { echo "no fixture"; exit 1; }
page_height=3508
page_width=2480
background=E8E8EB # the toolbar's band

# canvas_geometry: "width height x y" of the page's OpenGL canvas, the main
# window's one child X window of a size (in the screen's pixels).
canvas_geometry() {
  xwininfo -id "$(main_window)" -tree 2>/dev/null | awk '$1 ~ /^0x/ {
      split($(NF-1), g, /[x+]/); split($NF, a, "+");
      if (g[1] * g[2] > best) { best = g[1] * g[2]; out = g[1] " " g[2] " " a[2] " " a[3] } }
    END { print out }'
}
# red_box <shot>: "width height x y" of the red of the page within the canvas.
red_box() {
  convert "$shots/$1.png" -crop "${cw}x${ch}+${cx}+${cy}" +repage -fuzz 20% -fill white -opaque '#ff0000' \
    -fuzz 0 -fill black +opaque white -bordercolor black -border 1 -trim -format '%w %h %X %Y' info: |
    awk '{ sub(/^\+/, "", $3); sub(/^\+/, "", $4); print $1, $2, $3 - 1, $4 - 1 }'
}
# The toolbar's middle row, under the canvas.
toolbar_row() { echo $((cy + ch + 19 * scale)); }
# track_end <shot>: the right end of the zoom slider's track (its light
# part) in that row.
track_end() {
  convert "$shots/$1.png" -crop "${cw}x1+${cx}+$(toolbar_row)" +repage txt:- |
    awk -v x0="$cx" 'NR > 1 && $3 == "#A0BEE6" { split($1, a, ","); r = a[1] + x0 } END { print r }'
}
# zoom_number <shot>: the number the slider shows at its left, as tesseract
# reads it (twice: the crop enlarged, and that made black and white; both
# readings, "a/b"). Its place, from the track's end: the track and the
# last value's label lie between (120 to 164 units left of it in this
# theme's font).
zoom_number() {
  local right height
  right=$(track_end "$1")
  [ -z "$right" ] && return
  height=$((30 * scale))
  convert "$shots/$1.png" -crop "$((45 * scale))x${height}+$((right - 164 * scale))+$(($(toolbar_row) - height / 2))" \
    +repage -colorspace gray "$work/number.png"
  convert "$work/number.png" -resize $((400 / scale))% "$work/number-large.png"
  convert "$work/number.png" -resize $((300 / scale))% -threshold 55% "$work/number-sharp.png"
  echo "$(read_digits "$work/number-large.png")/$(read_digits "$work/number-sharp.png")"
}
read_digits() { tesseract "$1" - --psm 7 -c tessedit_char_whitelist=0123456789 2>/dev/null | tr -d ' \n'; }
# says <readings> <number>: one of the readings is the number.
says() { [ "${1%%/*}" = "$2" ] || [ "${1##*/}" = "$2" ]; }
# zoom_in_button: "x y" of the zoom-in button, the toolbar's last item: the
# rightmost mark in the toolbar's row, less half an icon.
zoom_in_button() {
  local last
  last=$(convert "$shots/$1.png" -crop "${cw}x1+${cx}+$(toolbar_row)" +repage txt:- |
    awk -v x0="$cx" -v back="#$background" 'NR > 1 && $3 != back { split($1, a, ","); x = a[1] + x0 } END { print x }')
  echo $((last - 8 * scale)) "$(toolbar_row)"
}
# page_drawn: the middle of the canvas shows the red page.
page_drawn() {
  shot drawn
  near "$(pixel_screen drawn $((cx + cw / 2)) $((cy + ch / 2)))" 255 0 0
}
canvas_crop() { convert "$shots/$1.png" -crop "${cw}x${ch}+${cx}+${cy}" +repage "$work/$1.canvas.png"; }
same_canvas() {
  canvas_crop "$1"; canvas_crop "$2"
  [ "$(compare -metric AE "$work/$1.canvas.png" "$work/$2.canvas.png" null: 2>&1)" = 0 ]
}
# settle <name>: screenshots until two in a row agree, the pointer away
# from the toolbar (its buttons change colour under it); then where the
# canvas is (scroll bars come and go with the zoom).
settle() {
  local i
  xdotool mousemove --sync $((cx + cw / 2)) $((cy + ch / 3))
  shot "$1"
  for i in $(seq 20); do
    sleep 0.5
    cp "$shots/$1.png" "$work/previous.png"
    shot "$1"
    [ "$(compare -metric AE "$shots/$1.png" "$work/previous.png" null: 2>&1)" = 0 ] && break
  done
  read -r cw ch cx cy <<< "$(canvas_geometry)"
}
# expect_scale <what> <shot> <percent>: the page drawn at that scale, and
# the number saying so.
expect_scale() {
  local what=$1 name=$2 percent=$3 w h x y wanted number
  read -r w h x y <<< "$(red_box "$name")"
  wanted=$((page_height * percent * scale / 100))
  [ $((h > wanted ? h - wanted : wanted - h)) -le $((2 * scale)) ] \
    && pass "$what: the page is $h pixels high, $percent % of its $page_height at $scale pixels a unit" \
    || fail "$what: the page is $h pixels high, wanted $wanted ($percent %) (see $shots/$name.png)"
  [ $((2 * x + w > cw ? 2 * x + w - cw : cw - 2 * x - w)) -le 3 ] && [ $((2 * y + h > ch ? 2 * y + h - ch : ch - 2 * y - h)) -le 3 ] \
    && pass "$what: the page is in the middle of the canvas" || fail "$what: the page is at $x,$y in a ${cw}x${ch} canvas"
  number=$(zoom_number "$name")
  says "$number" "$percent" && pass "$what: the zoom number says $number" \
    || fail "$what: the zoom number says '$number', the page is drawn at $percent % (see $shots/$name.png)"
}

for scale in 1 2; do
  export GDK_SCALE=$scale
  printf 'expect\tSelect Page To Add\ntick\tall\nscreenshot\t%s\nconfirm\n' "$shots/s$scale-pages.png" > "$script"
  start_program "$work/red.pdf"
  wait_until 30 has_main_window || { fail "GDK_SCALE=$scale: no main window"; finish; }
  wait_until 30 log_has "\[Select Page To Add\]" || fail "GDK_SCALE=$scale: no page dialog"
  sleep 2
  read -r cw ch cx cy <<< "$(canvas_geometry)"
  [ -n "$cy" ] || { fail "GDK_SCALE=$scale: no canvas found"; finish; }
  wait_until 30 page_drawn || fail "GDK_SCALE=$scale: no page drawn"
  settle "s$scale-fit"

  # The page dialog's texts, its drawn buttons' too, read in full.
  convert "$shots/s$scale-pages.png" -colorspace gray -resize $((300 / scale))% "$work/pages.png"
  words=" $(tesseract "$work/pages.png" - --psm 11 2>/dev/null | tr -s ' \n' ' ') "
  for text in "Select the pages" "Select all" "OK" "Cancel"; do
    [[ "$words" == *" $text "* ]] && pass "GDK_SCALE=$scale: the page dialog shows '$text'" \
      || fail "GDK_SCALE=$scale: the page dialog reads '$words', no '$text' (see $shots/s$scale-pages.png)"
  done

  # The main window inside the screen, its frame included.
  read -r mx my <<< "$(window_origin "$(main_window)")"
  eval "$(xdotool getwindowgeometry --shell "$(main_window)" | grep -E '^(WIDTH|HEIGHT)=')"
  IFS=, read -r left right top bottom <<< "$(xprop -id "$(main_window)" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')"
  [ $((mx - ${left:-0})) -ge 0 ] && [ $((mx + WIDTH + ${right:-0})) -le 1920 ] && [ $((my + HEIGHT + ${bottom:-0})) -le 1080 ] \
    && pass "GDK_SCALE=$scale: the main window (${WIDTH}x${HEIGHT} at $mx,$my) fits the screen" \
    || fail "GDK_SCALE=$scale: the main window (${WIDTH}x${HEIGHT} at $mx,$my) goes past the screen"

  # Fitted: as high as the canvas, in units; the first step out is the
  # step below the first one above the fit.
  read -r fit out <<< "$(awk -v units=$((ch / scale)) -v page=$page_height 'BEGIN {
    n = split("1 2 3 4 5 6 8 12 16 25 33 50 66 75 100", steps, " "); f = units / page;
    for (i = 1; i <= n && f >= steps[i] / 100; ++i) {}
    printf "%d %d\n", int(100 * f + 0.5), steps[i - 1] }')"
  read -r w h x y <<< "$(red_box "s$scale-fit")"
  [ $((h >= ch - 2)) = 1 ] && pass "GDK_SCALE=$scale: the fitted page fills the canvas's height ($h of $ch pixels)" \
    || fail "GDK_SCALE=$scale: the fitted page is $h of the canvas's $ch pixels high (see $shots/s$scale-fit.png)"
  wanted_width=$((h * page_width / page_height))
  [ $((w > wanted_width ? w - wanted_width : wanted_width - w)) -le 3 ] && pass "GDK_SCALE=$scale: the page keeps its shape" \
    || fail "GDK_SCALE=$scale: the page is ${w}x$h"
  number=$(zoom_number "s$scale-fit")
  says "$number" "$fit" && pass "GDK_SCALE=$scale: at fit the zoom number says $number" \
    || fail "GDK_SCALE=$scale: at fit the zoom number says '$number', the page is drawn at $fit % (see $shots/s$scale-fit.png)"

  # The keyboard: one step out, then down to the smallest step and past it.
  xdotool mousemove --sync $((cx + cw / 2)) $((cy + ch / 3)) click 1
  xdotool key KP_Subtract
  settle "s$scale-out"
  expect_scale "GDK_SCALE=$scale: one step out by the keyboard" "s$scale-out" "$out"
  for _ in $(seq 12); do xdotool key KP_Subtract; sleep 0.2; done
  settle "s$scale-1"
  expect_scale "GDK_SCALE=$scale: the smallest step" "s$scale-1" 1
  xdotool key KP_Subtract
  settle "s$scale-1-again"
  same_canvas "s$scale-1" "s$scale-1-again" && pass "GDK_SCALE=$scale: past the smallest step the page stays" \
    || fail "GDK_SCALE=$scale: past the smallest step the page changed"
  number=$(zoom_number "s$scale-1-again")
  says "$number" 1 && pass "GDK_SCALE=$scale: and so does the number" || fail "GDK_SCALE=$scale: the number became '$number'"

  # The toolbar: one step in; a double click: back to fit.
  read -r bx by <<< "$(zoom_in_button "s$scale-1-again")"
  click_screen "$bx" "$by"
  settle "s$scale-2"
  expect_scale "GDK_SCALE=$scale: one step in by the toolbar" "s$scale-2" 2
  xdotool mousemove --sync $((cx + cw / 2)) $((cy + ch / 3)) click --repeat 2 --delay 80 1
  settle "s$scale-fit-again"
  # The same place and size to the pixel (the edge's blend may differ: the
  # page may be drawn from a picture of another resolution by then).
  read -r fw fh fx fy <<< "$(red_box "s$scale-fit")"
  read -r w h x y <<< "$(red_box "s$scale-fit-again")"
  [ $((fw - w)) -ge -1 ] && [ $((fw - w)) -le 1 ] && [ $((fh - h)) -ge -1 ] && [ $((fh - h)) -le 1 ] \
    && [ $((fx - x)) -ge -1 ] && [ $((fx - x)) -le 1 ] && [ $((fy - y)) -ge -1 ] && [ $((fy - y)) -le 1 ] \
    && pass "GDK_SCALE=$scale: a double click fits the page again (${w}x$h at $x,$y)" \
    || fail "GDK_SCALE=$scale: the double click gave ${w}x$h at $x,$y, fitted was ${fw}x$fh at $fx,$fy"
  number=$(zoom_number "s$scale-fit-again")
  says "$number" "$fit" && pass "GDK_SCALE=$scale: with its number" || fail "GDK_SCALE=$scale: fitted again, the number says '$number'"

  xdotool key alt+x
  wait_until 30 not_running && pass "GDK_SCALE=$scale: Alt+X ends the program" || fail "GDK_SCALE=$scale: the program did not end"
  expect_as_scripted "GDK_SCALE=$scale"
done
unset GDK_SCALE
no_traces "the view runs"
finish
