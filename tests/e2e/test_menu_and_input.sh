#!/usr/bin/env bash
# Ctrl-C does nothing at the menus and prompts; Esc shows the main menu
# again; F10 picks like Enter; a SIGINT during the run ends the program at
# QUIT with status 130, every note already on disk.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

# The guard writes the modes after the run only once the program has ended.
alive() { [[ ! -e $E2E_TMP/stty.after ]]; }

quillery_pid() {
  local pid
  pid=$(e2e_tmux display-message -p -t 0 '#{pane_pid}')
  while [[ $(cat "/proc/$pid/comm") != quillery ]]; do
    pid=$(pgrep -P "$pid" | head -n1) || e2e_fail "no quillery process"
  done
  echo "$pid"
}

# The main menu's bar (light blue on brown) on an item, on row 10 + N.
bar_on() { [[ $(e2e_row_colours $((10 + $1))) == *$'\e[38;5;63m\e[48;5;130m '"$2 "* ]]; }

# Ctrl-C, then Esc at the main menu: the menu is shown afresh, its bar back
# on EDITOR, and the program still runs.
q_start
e2e_keys Down
e2e_wait_until "the bar on SEARCH" -- bar_on 1 SEARCH
e2e_keys C-c
e2e_keys Escape
e2e_wait_until "the bar back on EDITOR" -- bar_on 0 EDITOR
alive || e2e_fail "Ctrl-C or Esc at the main menu ended the program"
q_wait_menu

# F10 picks the highlighted item: SEARCH.
e2e_keys Down F10
e2e_wait_for "What word are you looking for?"
# Ctrl-C there is no character: the letter typed after it is all there is.
e2e_keys C-c
e2e_type "w"
e2e_wait_screen "11=*What word are you looking for? w *│*"
alive || e2e_fail "Ctrl-C at the search prompt ended the program"
e2e_keys Escape
q_wait_menu "-What word are you looking for?"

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
q_wait_menu "-Vital Statistics"
# Ctrl-C keys are not remembered as an interruption: QUIT ends with 0.
q_quit 0

# A SIGINT during the run is only remembered...
q_start
kill -INT "$(quillery_pid)"
q_menu 1
q_wait_prompt
alive || e2e_fail "SIGINT ended the program before QUIT"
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
q_wait_prompt "-still saved"
q_open_note "after signal"
e2e_wait_for "typed later"
e2e_keys Escape
q_wait_prompt "-typed later"
e2e_keys Escape
q_wait_menu
q_quit 0
echo "ok"
