#!/usr/bin/env bash
# A note is created, saved with F10 and found again after a restart, from
# another directory; opening and leaving without a change writes nothing.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

# First start: the store is created before the main menu shows.
q_start
[[ -f $E2E_DB ]] || e2e_fail "database not created at $E2E_DB"

q_menu 1
q_wait_prompt
q_open_note "groceries"
e2e_type "milk"
e2e_keys Enter
e2e_type "bread"
e2e_keys F10
q_wait_prompt "-bread"   # the main window was cleared
e2e_keys Escape
q_wait_menu
q_quit 0

# Second start, from another directory: the note is in the list.
mkdir -p "$E2E_TMP/elsewhere"
E2E_DIR="$E2E_TMP/elsewhere" q_start
q_menu 1
q_wait_prompt
e2e_keys Enter
e2e_wait_screen "+Select File Name" "+groceries"
# Esc in the list brings the name prompt back; the list comes again.
e2e_keys Escape
q_wait_prompt "-Select File Name"
e2e_keys Enter
e2e_wait_for "Select File Name"
e2e_keys Enter
q_wait_editor
e2e_wait_screen "+milk" "+bread"
# F1 finds the help file from here too.
e2e_keys F1
e2e_wait_screen "+Help: RUNO.HLP" "+QUILLERY  -  HELP" "-was not found"
e2e_keys Escape
q_wait_editor "-Help: RUNO.HLP"

# F10 without a change writes nothing.
cp "$E2E_DB" "$E2E_TMP/before.dat"
e2e_keys F10
q_wait_prompt
# A new name left empty creates nothing either.
q_open_note "nothing here"
e2e_keys F10
q_wait_prompt
cmp "$E2E_DB" "$E2E_TMP/before.dat" || e2e_fail "the database file changed"
# A change left with Esc stores nothing; the text left is kept as a
# version marked discarded.
q_open_note "groceries"
e2e_type "eggs"
e2e_keys Escape
q_wait_prompt
[[ $("$E2E_BUILD/quillery" --print groceries) == $'milk\nbread' ]] ||
  e2e_fail "Esc stored: $("$E2E_BUILD/quillery" --print groceries)"
"$E2E_BUILD/quillery" --history groceries | grep -q $'\tdiscarded$' ||
  e2e_fail "no discarded version: $("$E2E_BUILD/quillery" --history groceries)"
cp "$E2E_DB" "$E2E_TMP/before.dat"

# A change saved is kept.
q_open_note "groceries"
e2e_type "eggs "
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu
q_quit 0
cmp -s "$E2E_DB" "$E2E_TMP/before.dat" && e2e_fail "the saved change did not reach the file"

q_start
q_menu 1
q_wait_prompt
e2e_keys Enter
e2e_wait_screen "+Select File Name" "-nothing here"
e2e_keys Enter
e2e_wait_for "eggs milk"
e2e_keys Escape
q_wait_prompt "-eggs milk"
e2e_keys Escape
q_wait_menu
q_quit 0
echo "ok"
