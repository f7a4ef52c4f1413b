#!/usr/bin/env bash
# DOS SHELL runs an interactive shell; "exit" comes back to the main menu.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

q_start "SHELL=/bin/sh"
q_menu 3
e2e_wait_for "Type EXIT to return from DOS"
e2e_type "echo from-the-shell > shell-marker; echo done-in-shell"
e2e_keys Enter
e2e_wait_for "done-in-shell"
e2e_type "exit"
e2e_keys Enter
q_wait_menu "-done-in-shell"
[[ $(cat "$E2E_TMP/shell-marker") == from-the-shell ]] || e2e_fail "the shell command did not run"

# The menu works as before: EDITOR and back.
q_menu 1
q_wait_prompt
e2e_keys Escape
q_wait_menu
q_quit 0
echo "ok"
