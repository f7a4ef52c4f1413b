#!/usr/bin/env bash
# Ctrl-C does nothing at the menus and prompts; Esc shows the main menu
# again; F10 picks like Enter; a SIGINT during the run ends the program at
# QUIT with status 130, every note already on disk.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

alive() { [[ $(e2e_tmux display-message -p -t 0 '#{pane_dead}') != 1 ]]; }

quillery_pid() {
  local pid
  pid=$(e2e_tmux display-message -p -t 0 '#{pane_pid}')
  while [[ $(cat "/proc/$pid/comm") != quillery ]]; do
    pid=$(pgrep -P "$pid" | head -n1) || e2e_fail "no quillery process"
  done
  echo "$pid"
}

q_start
e2e_keys C-c
sleep 0.3
alive || e2e_fail "Ctrl-C at the main menu ended the program"
e2e_expect_screen_has "Use cursor keys and <Enter>"
e2e_keys Escape
q_wait_menu
alive || e2e_fail "Esc at the main menu ended the program"

# F10 picks the highlighted item: SEARCH.
e2e_keys Down F10
e2e_wait_for "What word are you looking for?"
e2e_keys C-c
sleep 0.3
alive || e2e_fail "Ctrl-C at the search prompt ended the program"
e2e_expect_screen_has "What word are you looking for?"
e2e_keys Escape
q_wait_menu

# EDITOR by F10; F10 also accepts the typed name.
e2e_keys F10
q_wait_prompt
e2e_keys C-c
e2e_type "interrupted"
e2e_keys F10
q_wait_editor
e2e_type "still saved"
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu

# Esc in the utilities menu comes back too.
q_menu 4
e2e_wait_for "Vital Statistics"
e2e_keys C-c Escape
q_wait_menu
e2e_expect_screen_lacks "Vital Statistics"
# Ctrl-C keys are not remembered as an interruption: QUIT ends with 0.
q_quit 0

# A SIGINT during the run is only remembered...
q_start
kill -INT "$(quillery_pid)"
sleep 0.5
alive || e2e_fail "SIGINT ended the program before QUIT"
q_menu 1
q_wait_prompt
q_open_note "after signal"
e2e_type "typed later"
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu
# ...and ends the program at QUIT, once the store is closed.
q_menu 5
status=$(e2e_guarded_status)
[[ $status == 130 ]] || e2e_fail "exit status $status after SIGINT, expected 130"
e2e_cleanup_pane

q_start
q_menu 1
q_wait_prompt
q_open_note "interrupted"
e2e_wait_for "still saved"
e2e_keys Escape
q_wait_prompt
q_open_note "after signal"
e2e_wait_for "typed later"
e2e_keys Escape
q_wait_prompt
e2e_keys Escape
q_wait_menu
q_quit 0
echo "ok"
