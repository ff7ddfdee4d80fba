#!/usr/bin/env bash
# The man pages tell what a user meets: every variable of their ENVIRONMENT
# section is read by the program itself or by a library it starts (named
# below with the library), and every name a page quotes ("...") is one the
# program shows (its strings hold it).
#   test_man_pages.sh <man folder> <program>...
man_folder=$1
shift
# Variables read by the libraries, not by our code.
outside="DISPLAY GDK_BACKEND HOME XDG_CONFIG_HOME SDL_AUDIODRIVER SDL_AUDIO_CHANNELS SANE_CONFIG_DIR"
failures=0
for program in "$@"; do
  name=$(basename "$program")
  page=$man_folder/$name.1
  [ -f "$page" ] || { echo "FAIL: no man page $page"; failures=$((failures + 1)); continue; }
  known=$(strings -a "$program")
  variables=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$page" | sed -n '/^\.TP/{n;p}' \
    | sed -E 's/^\.BR? //; s/"//g; s/,//g; s/\\f.//g')
  for variable in $variables; do
    if grep -q -x -F "$variable" <<< "$known"; then
      echo "ok: $name reads $variable"
    elif [[ " $outside " == *" $variable "* ]]; then
      echo "ok: $variable is read by a library $name starts"
    else
      echo "FAIL: $name's man page lists $variable, which nothing of it reads"; failures=$((failures + 1))
    fi
  done
  while IFS= read -r quoted; do
    if grep -q -F "$quoted" <<< "$known"; then
      echo "ok: $name shows \"$quoted\""
    else
      echo "FAIL: $name's man page quotes \"$quoted\", which $name does not show"; failures=$((failures + 1))
    fi
  done < <(grep -v '^\.\\"' "$page" | grep -v '^\.TH ' | grep -o '"[A-Z][^"]*"' | tr -d '"' | sort -u)
done
exit $((failures != 0))
