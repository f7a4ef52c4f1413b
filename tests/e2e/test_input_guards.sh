#!/usr/bin/env bash
# Input that must not end the program or act for the user: a paste past the
# editor's size limit is refused with the editor still open.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

q_start
q_menu 1
q_wait_prompt
q_open_note "huge"
e2e_type "earlier text"
e2e_wait_for "earlier text"

# 68 MiB of lines, handed to tmux from a file that goes at once.
big="$E2E_TMP/big.txt"
head -c $((68 * 1024 * 1024)) <(yes "a line of text that is pasted over and over again into the editor") >"$big"
e2e_tmux load-buffer -b big "$big"
rm -f "$big"
e2e_tmux paste-buffer -p -d -b big -t 0
e2e_wait_for "Too long: the limit is 64 MiB" 120
e2e_expect_screen_has "earlier text"
e2e_expect_screen_lacks "pasted over"
e2e_expect_screen_has "F10-Save & Exit"
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu
q_quit
[[ $("$E2E_BUILD/tests/note_store_tool" show "$E2E_DB" huge) == "earlier text" ]] ||
  e2e_fail "the note does not hold the text typed before the paste"
