#!/usr/bin/env bash
# The mouse, with "mouse = on" in runo.sys: the terminal is asked for mouse
# reports only then; in a menu the wheel moves the bar, a click moves it
# to an item and a double click picks it; in the editor a click puts the
# cursor on the text. The reports are sent as an xterm sends them (SGR
# form, 1-based cells).
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

mouse_flags() { e2e_tmux display -p -t 0 '#{mouse_button_flag}#{mouse_sgr_flag}'; }
report() { e2e_type $'\e'"[<$1;$2;$3$4"; }  # button, column, row, M or m

# Off by default: the terminal's own selection keeps working.
q_start
[[ $(mouse_flags) == 00 ]] || e2e_fail "mouse reports asked for without the setting: $(mouse_flags)"
q_quit 0

printf 'mouse = on\n' >"$E2E_TMP/runo.sys"
q_start
[[ $(mouse_flags) == 11 ]] || e2e_fail "mouse reports not asked for: $(mouse_flags)"

# The wheel, twice down: the bar on DOS SHELL.
report 65 40 12 M
report 65 40 12 M
e2e_keys Enter
e2e_wait_for "Type EXIT to return from DOS"
# The shell does not get the reports.
[[ $(mouse_flags) == 00 ]] || e2e_fail "mouse reports left on for the shell: $(mouse_flags)"
e2e_type "EXIT"
e2e_keys Enter
q_wait_menu
# The screen comes back a moment before the request for reports does.
mouse_on() { [[ $(mouse_flags) == 11 ]]; }
e2e_wait_until "mouse reports back after the shell" -- mouse_on

# A click on UTILITIES (screen row 13, its fourth item) moves the bar there.
row=$(e2e_screen | grep -n "UTILITIES" | head -1 | cut -d: -f1)
report 0 36 "$row" M
report 0 36 "$row" m
e2e_keys Enter
e2e_wait_for "Vital Statistics"
e2e_keys Escape
q_wait_menu "-Vital Statistics"

# A double click on UTILITIES picks it as Enter does; one on its first
# item, Vital Statistics, picks that, which comes back to the main menu.
double_click() {  # column, row: both clicks sent at once, well within the limit
  e2e_tmux send-keys -t 0 -l $'\e'"[<0;$1;$2M"$'\e'"[<0;$1;$2m"$'\e'"[<0;$1;$2M"$'\e'"[<0;$1;$2m"
}
double_click 36 "$row"
e2e_wait_for "Vital Statistics"
stats_row=$(e2e_screen | grep -n "Vital Statistics" | head -1 | cut -d: -f1)
double_click 36 "$stats_row"
e2e_wait_for "Total number of records in the database"
e2e_keys Space
q_wait_menu "-Total number of records"

# In the editor a click on the text puts the cursor there.
q_menu 1
q_wait_prompt
q_open_note "m"
e2e_type "abc def"
e2e_wait_for "Ln 1 Col 8"
report 0 6 3 M   # on the "d": screen row 2, column 5
report 0 6 3 m
e2e_wait_for "Ln 1 Col 5"
e2e_type "X"
e2e_wait_screen "+abc Xdef" "+Ln 1 Col 6"
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu
q_menu 5
status=$(e2e_guarded_status)
[[ $status == 0 ]] || e2e_fail "exit status $status"
e2e_expect_tty_restored
[[ $(mouse_flags) == 00 ]] || e2e_fail "mouse reports left on after QUIT: $(mouse_flags)"
e2e_cleanup_pane
echo "ok"
