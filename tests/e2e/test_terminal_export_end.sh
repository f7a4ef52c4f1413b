#!/usr/bin/env bash
# The terminal after an export to the standard output and QUIT: the note's
# text on lines of its own, the last ended by a line end, on a terminal with
# an alternate screen; on one without (TERM=linux) no screen of the program
# left behind.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
mkdir -p "$(dirname "$E2E_DB")"
chmod -R 700 "$XDG_DATA_HOME/quillery"
"$E2E_BUILD/tests/note_store_tool" add "$E2E_DB" ending $'first line\nlast words'
any_colour=$'\033\\[([0-9]+;)*(3[0-8]|4[0-8]|9[0-7]|10[0-7])[;m]'  # 39 and 49: the default colours

# Exports the note to stdout from the menu, then QUIT; the shell then says
# "after the program" where the terminal's cursor was left.
#   the environment of the program
export_and_quit() {
  e2e_start "env $1 $E2E_BUILD/quillery; echo after the program"
  e2e_wait_for "Press the spacebar to continue"
  e2e_keys Space
  q_wait_menu
  q_export 1 stdout
  q_menu 5
  e2e_wait_screen "+after the program" "-Use cursor keys"
}

# With the alternate screen, as terminals have it: after QUIT the exported
# text shows, its last line on its own.
sed -i 's/^setw -g alternate-screen off$/setw -g alternate-screen on/' "$E2E_TMP/tmux.conf"
export_and_quit "TERM=screen-256color"
e2e_screen_is "0=first line" "1=last words" "2=after the program" ||
  e2e_fail "the exported text is not on lines of its own"

# Without one: the program's screen is cleared at the end, nothing of it
# left in any colour, the shell's words at the top.
e2e_kill_server
sed -i 's/^setw -g alternate-screen on$/setw -g alternate-screen off/' "$E2E_TMP/tmux.conf"
export_and_quit "TERM=linux"
e2e_screen_is "0=after the program" "-╔" "-Quillery" || e2e_fail "the program's screen left behind"
! e2e_screen_colours | grep -qE -- "$any_colour" || e2e_fail "colours left behind"
echo "the exported text readable after QUIT, no screen left without an alternate screen"
