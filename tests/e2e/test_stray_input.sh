#!/usr/bin/env bash
# Bytes a terminal may send that are no typing: an old X10 mouse report
# (left on by another program) is taken whole and goes unused with the
# mouse off; two Esc bytes are two Esc; an F2 whose bytes arrive apart is
# still F2.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

x10_report() { e2e_tmux send-keys -t 0 -H 1b 5b 4d 20 35 25; }

q_start
q_menu 1
q_wait_prompt
# At the name prompt the report types nothing: the name typed around it
# is the note's whole name.
x10_report
e2e_type "memo"
x10_report
e2e_keys Enter
q_wait_editor
e2e_type "abc"
x10_report
e2e_type "def"
e2e_wait_for "Ln 1 Col 7"
e2e_expect_screen_has "abcdef"
e2e_expect_screen_lacks " 5%"
e2e_keys F10
q_wait_prompt

# F2 as Esc, O and Q, 60 ms apart: saved, and still in the editor.
q_open_note "memo"
e2e_keys End
e2e_type "!"
# The server keeps the pauses: run-shell holds its command queue.
e2e_tmux send-keys -t 0 -H 1b \; run-shell "sleep 0.06" \; send-keys -t 0 -H 4f \; \
  run-shell "sleep 0.06" \; send-keys -t 0 -H 51
e2e_type "?"
e2e_wait_screen "+abcdef!?" "+F10-Save & Exit"
e2e_keys Escape
q_wait_prompt
e2e_keys Escape
q_wait_menu

# Esc Esc in the list of names: the first leaves the list, the second the
# name prompt.
q_menu 1
q_wait_prompt
e2e_keys Enter
e2e_wait_for "Select File Name"
e2e_keys Escape Escape
q_wait_menu "-Select File Name" "-What File do you want to edit?"
q_quit 0

[[ $("$E2E_BUILD/tests/note_store_tool" show "$E2E_DB" memo) == "abcdef!" ]] ||
  e2e_fail "memo holds '$("$E2E_BUILD/tests/note_store_tool" show "$E2E_DB" memo)'"
[[ $("$E2E_BUILD/tests/note_store_tool" dump "$E2E_DB" | wc -l) == 1 ]] ||
  e2e_fail "more notes than memo: $("$E2E_BUILD/tests/note_store_tool" dump "$E2E_DB")"
echo "ok"
