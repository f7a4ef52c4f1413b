#!/usr/bin/env bash
# A note longer than the editor takes, already in the store (an earlier
# version could write one): EDITOR does not open it and says how to get its
# text, SEARCH says so and goes on with the next match, the program goes on
# and the store is unchanged byte for byte.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

mkdir -p "$(dirname "$E2E_DB")"
chmod -R 700 "$XDG_DATA_HOME/quillery"
"$E2E_BUILD/tests/note_store_tool" add "$E2E_DB" first "needle in the first note"
# 70 MB of 80-byte lines, the word on each.
python3 -c "import sys; sys.stdout.write(('needle ' + 'x' * 72 + '\n') * 875000)" |
  "$E2E_BUILD/tests/note_store_tool" add-input "$E2E_DB" "big note"
"$E2E_BUILD/tests/note_store_tool" add "$E2E_DB" last "needle in the last note"
cp "$E2E_DB" "$E2E_TMP/before.dat"

q_start
q_menu 1
q_wait_prompt
e2e_type "big note"
e2e_keys Enter
E2E_WAIT=60 e2e_wait_screen "+too long to edit" "+quillery --print 'big note'" \
  "+Press any key to continue"
e2e_keys Space
q_wait_prompt "-too long to edit"
# The others open as ever.
q_open_note "first"
e2e_wait_for "needle in the first note"
e2e_keys Escape
q_wait_prompt
e2e_keys Escape
q_wait_menu

# SEARCH: the first match, the word about the long one, the last match,
# then the main menu.
e2e_keys Down Enter
e2e_wait_for "What word are you looking for?"
e2e_type "needle"
e2e_keys Enter
e2e_wait_screen "+Search Style" "+Use cursor keys & <Enter>"
e2e_keys Enter
E2E_WAIT=60 e2e_wait_screen "+needle in the first note" "+Press F10 to view each match ..."
e2e_keys Escape
E2E_WAIT=60 e2e_wait_screen "+too long to show" "+quillery --print NAME"
e2e_keys Space
E2E_WAIT=60 e2e_wait_screen "+needle in the last note" "-too long to show"
e2e_keys Escape
q_wait_menu "-needle in the last"
q_quit 0

cmp "$E2E_DB" "$E2E_TMP/before.dat" || e2e_fail "the store changed"
rm -f "$E2E_TMP/before.dat"
echo "ok"
