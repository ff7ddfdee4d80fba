#!/usr/bin/env bash
# The shipped programs read no variable of the tests: the only variable of
# ours either program knows is LUMIVEX_TRACE (the user's switch for
# diagnostic traces). Dialog scripts, screenshots and benchmark settings
# belong to the test modules that are loaded into a program from outside.
#   test_no_test_hooks.sh <program>...
failures=0
for program in "$@"; do
  if [ ! -x "$program" ]; then
    echo "FAIL: $program is missing"; failures=$((failures + 1)); continue
  fi
  names=$(strings -a "$program" | grep -o 'LUMIVEX_[A-Z0-9_]*' | sort -u | grep -v '^LUMIVEX_TRACE$')
  if [ -n "$names" ]; then
    echo "FAIL: $(basename "$program") knows $(echo $names)"; failures=$((failures + 1))
  else
    echo "ok: $(basename "$program") knows no variable of the tests"
  fi
  # Nor the dialog script's reader itself.
  if nm -C --defined-only "$program" 2>/dev/null | grep -q 'Lumivex::Test::\|ScriptedDialogs'; then
    echo "FAIL: $(basename "$program") holds test code: $(nm -C --defined-only "$program" | grep -m3 'Lumivex::Test::\|ScriptedDialogs')"
    failures=$((failures + 1))
  fi
done
exit $((failures != 0))
