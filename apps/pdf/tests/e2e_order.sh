#!/usr/bin/env bash
# Pages added one by one, as a user builds a document from pictures: each
# Add puts its page after the page shown and then shows it, so five
# pictures added in order are pages 2 to 6 in that order. Checked on the
# screen after every add and in the saved file with pdftoppm.
repo=$1
fixture=$2
source "$repo/apps/pdf/tests/e2e_lib.sh"

"$fixture" pdf "$work/start.pdf" 808080 || { echo "no fixture"; exit 1; }
colours=(ff0000 00ff00 0000ff ffff00 00ffff)
rgb=("255 0 0" "0 255 0" "0 0 255" "255 255 0" "0 255 255")
for i in 0 1 2 3 4; do
  "$fixture" picture "$work/picture$i.png" "${colours[$i]}" || { echo "no fixture"; exit 1; }
done
saved="$work/saved.pdf"

# Screen points of the maximised frame on a 1920 x 1080 display.
save_button="124 50"; add_button="209 50"; quit_button="549 50"
page_x=717; page_y=680

{
  open_steps "$work/start.pdf"
  for i in 0 1 2 3 4; do
    printf 'expect\tSource\nchooseindex\t1\nexpect\tfiledialog\nchoose\t%s\n' "$work/picture$i.png"
    printf 'expect\tPDFOption\nclick\tID_OK\nexpect\tCompressionOption\nclick\tID_BTOK\n'
  done
  printf 'expect\tfiledialog\nchoose\t%s\nmessage\nreturn\tok\n' "$saved"
} > "$script"

start_program
wait_until 30 has_main_window || { fail "no main window"; finish; }
await_colour 0-opened 30 $page_x $page_y 128 128 128 || fail "the grey page 1 is not shown"
for i in 0 1 2 3 4; do
  before=$(log_count "CompressionOption")
  click $add_button
  asked() { [ "$(log_count "CompressionOption")" -gt "$before" ]; }
  wait_until 30 asked || fail "add $((i + 1)) did not ask the JPEG quality"
  await_colour "$((i + 1))-added" 30 $page_x $page_y ${rgb[$i]} \
    && pass "add $((i + 1)): its page is shown" || fail "add $((i + 1)): page ${colours[$i]} not shown"
done

click $save_button
wait_until 20 messages_at_least 1 || fail "no message after saving"
click $quit_button
wait_until 30 not_running || fail "the toolbar's quit did not end the program"
got=($(page_colours "$saved"))
wanted=("128 128 128" "${rgb[@]}")
ordered=1
[ "${#got[@]}" -eq 6 ] || ordered=0
for i in 0 1 2 3 4 5; do
  near "${got[$i]:-0,0,0}" ${wanted[$i]} || ordered=0
done
[ "$ordered" = 1 ] && pass "saved pages in the order added: ${got[*]}" || fail "saved pages: ${got[*]}"
expect_as_scripted "the session"
finish
