#!/usr/bin/env bash
# DOS SHELL runs an interactive shell; "exit", "EXIT" and Ctrl-D come back to
# the main menu.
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

# EXIT, as the banner says, for each shell installed of sh, dash and bash,
# with the user's own start-up file still read; Ctrl-D as before.
printf 'user_rc_marker=from-user-rc\n' >"$HOME/.bashrc"
printf 'user_rc_marker=from-user-rc\n' >"$HOME/.shrc"
for shell in /bin/sh /bin/dash /bin/bash; do
  [[ -x $shell ]] || continue
  rm -f "$E2E_TMP/shell-marker"
  q_start "COMSPEC=$shell ENV='$HOME/.shrc'"
  q_menu 3
  e2e_wait_for "Type EXIT to return from DOS"
  e2e_type "echo \"\$user_rc_marker\" > shell-marker; echo done-in-\${0##*/}"
  e2e_keys Enter
  e2e_wait_for "done-in-${shell##*/}"
  e2e_type "EXIT"
  e2e_keys Enter
  q_wait_menu "-done-in-"
  [[ $(cat "$E2E_TMP/shell-marker") == from-user-rc ]] ||
    e2e_fail "$shell: the user's start-up file was not read"
  q_menu 3
  e2e_wait_for "Type EXIT to return from DOS"
  e2e_type "echo again-in-shell"
  e2e_keys Enter
  e2e_wait_for "again-in-shell"
  e2e_keys C-d
  q_wait_menu "-again-in-shell"
  q_quit 0
done
[[ $(cat "$HOME/.bashrc") == user_rc_marker=from-user-rc ]] || e2e_fail "~/.bashrc changed"
[[ $(cat "$HOME/.shrc") == user_rc_marker=from-user-rc ]] || e2e_fail "~/.shrc changed"
echo "ok"
