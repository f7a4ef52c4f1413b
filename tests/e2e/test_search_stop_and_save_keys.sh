#!/usr/bin/env bash
# Keys that end or store: Alt-X in a search's editor ends a fuzzy search
# that would show a long log thousands of times, back at the main menu with
# the store unchanged; F2 and Ctrl-S there say that nothing is kept; in the
# EDITOR's editor Ctrl-S stores the note as F2 does.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

mkdir -p "$(dirname "$E2E_DB")"
chmod -R 700 "$XDG_DATA_HOME/quillery"
log=$(for ((i = 1; i <= 4000; i++)); do echo "line $i: dog ran to the barn"; done)
"$E2E_BUILD/tests/note_store_tool" add "$E2E_DB" \
  biglog "$log" \
  memo "first draft"
before=$(sha256sum "$E2E_DB")

q_start

# Fuzzy search for "cat" (threshold 0): nearly every token of the log passes.
q_menu 2
e2e_wait_for "What word are you looking for?"
e2e_type "cat"
e2e_keys Enter
e2e_wait_screen "+Search Style" "+Use cursor keys & <Enter>"
e2e_keys Down Enter
e2e_wait_screen "+line 1: dog ran to the barn" "+Press F10 to view each match ..."
e2e_type "XYZ"
e2e_keys C-s
e2e_wait_screen "+Changes here are not kept" "+XYZline 1: dog"
e2e_keys F2
e2e_wait_screen "+Changes here are not kept" "+XYZline 1: dog"
# F10 goes on to the next match, which shows the stored text again.
e2e_keys F10
e2e_wait_screen "+line 1: dog ran to the barn" "-XYZ" "-Changes here are not kept"
e2e_keys M-x
q_wait_menu "-line 1: dog" "-Press F10 to view each match"
after=$(sha256sum "$E2E_DB")
[[ $before == "$after" ]] || e2e_fail "the search changed the store"

# The menu works on: EDITOR, memo, a change stored with Ctrl-S, then Esc.
q_menu 1
q_wait_prompt
q_open_note memo
e2e_keys End
e2e_type " and more"
e2e_keys C-s
e2e_wait_screen "+memo  Saved" "+first draft and more"
e2e_keys Escape
q_wait_prompt
e2e_keys Escape
q_wait_menu
q_quit

text=$("$E2E_BUILD/tests/note_store_tool" show "$E2E_DB" memo)
[[ $text == "first draft and more" ]] || e2e_fail "Ctrl-S did not store the note: $text"
echo "search stop and save keys e2e: ok"
