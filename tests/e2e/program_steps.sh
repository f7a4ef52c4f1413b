#!/usr/bin/env bash
# Steps through Quillery's own screens for the end-to-end tests of the
# program and its utilities. Source after lib.sh and e2e_setup.

# shellcheck disable=SC2034  # used by the scripts that source this
E2E_DB="$XDG_DATA_HOME/quillery/D/runo/ql1.dat"

# Starts quillery (extra words go before the program, e.g. SHELL=/bin/sh)
# with its exit status, standard error and the terminal modes recorded, and
# goes past the title box to the main menu.
q_start() {
  e2e_start_guarded "$* $E2E_BUILD/quillery"
  e2e_wait_for "Press the spacebar to continue"
  e2e_keys Space
  q_wait_menu
}

# Waits for the main menu, with any further conditions of e2e_wait_screen
# (e.g. "-Vital Statistics" for a menu that must be gone).
q_wait_menu() { e2e_wait_screen "+Quillery v1.5" "+Use cursor keys and <Enter>" "$@"; }

# Picks main-menu item N (1 EDITOR .. 5 QUIT) from a freshly shown menu.
q_menu() {
  local i
  for ((i = 1; i < $1; i++)); do e2e_keys Down; done
  e2e_keys Enter
}

# QUIT, then checks the exit status.
q_quit() {
  local want=${1:-0} status
  q_menu 5
  status=$(e2e_guarded_status)
  [[ $status == "$want" ]] || e2e_fail "exit status $status, expected $want"
  # The screen was blanked and the terminal given back as it was.
  e2e_expect_tty_restored
  e2e_expect_screen_lacks "Use cursor keys"
  e2e_expect_screen_lacks "Quillery v1.5"
  e2e_cleanup_pane
}

e2e_cleanup_pane() { e2e_kill_server; }

# From the main menu: EDITOR, open or create NAME, type the keys given
# (tmux send-keys words), and come back to the name prompt.
q_wait_prompt() { e2e_wait_screen "+What File do you want to edit?" "$@"; }
q_wait_editor() { e2e_wait_screen "+F10-Save & Exit" "$@"; }

q_open_note() {
  e2e_type "$1"
  e2e_keys Enter
  q_wait_editor
}

# Export note N of the list (1-based) to PATH, from the main menu.
# From the main menu to the export's destination prompt for note N of the
# list, with the path typed but not yet entered.
q_export_prompt() {
  local n=$1 path=$2 i
  q_menu 4
  e2e_wait_for "Vital Statistics"
  e2e_keys Down Enter
  e2e_wait_for "Select File Name"
  for ((i = 1; i < n; i++)); do e2e_keys Down; done
  e2e_keys Enter
  e2e_wait_for "What is the destination File?"
  e2e_type "$path"
}

q_export() {
  q_export_prompt "$1" "$2"
  e2e_keys Enter
  e2e_wait_for "Press any key to return to menu."
  e2e_keys Space
  q_wait_menu
}

# The statistics' record count, from the main menu and back to it.
q_record_count() {
  q_menu 4
  e2e_wait_for "Vital Statistics"
  e2e_keys Enter
  e2e_wait_screen "+Press any key to return to menu" "+Total number of records in the database: "
  e2e_screen | sed -n 's/.*Total number of records in the database: \([0-9.e+]*\).*/\1/p'
  e2e_keys Space
  q_wait_menu
}
