#!/usr/bin/env bash
# The screen on terminals of other sizes, after a shell, and without colours.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
keytest="$E2E_BUILD/tests/quillery_keytest"
sgr() { printf '\033[%sm' "$@"; }

# Resizing: too small shows one line asking for room; large enough again
# shows the screen centred, with the border colour around it.
e2e_start_guarded "$keytest --do b border:9"
e2e_wait_for "Keys are shown"
e2e_keys b
e2e_wait_for "key #1: 98"
e2e_tmux resize-window -t 0 -x 60 -y 20
e2e_wait_screen "+at least 80 columns and 25 rows" "-Keys are shown"
e2e_tmux resize-window -t 0 -x 100 -y 31
# Centred: ten blank columns and three blank rows around the 80x25 screen,
# the margin in the border colour.
border_light_blue() { e2e_row_colours 0 | grep -qF "$(sgr "48;5;63")"; }
e2e_wait_screen "+Keys are shown" "3=          ┌*┐" "2!*[! ]*" "28!*[! ]*"
e2e_wait_until "the border in light blue" -- border_light_blue
# The keys still arrive, and the screen follows.
e2e_keys F1
e2e_wait_for "key #2: 0 59"
e2e_tmux resize-window -t 0 -x 80 -y 25
e2e_wait_screen "+key #2: 0 59" "0=┌*┐"
e2e_tmux send-keys -t 0 C-q
[[ $(e2e_guarded_status) == 0 ]] || e2e_fail "exit status"
e2e_expect_tty_restored

# A shell: the intro, the shell's own output, then the screen exactly back.
e2e_cleanup
e2e_setup "$1"
e2e_start_guarded "env -u COMSPEC SHELL=/bin/sh $keytest --do z shell --do y command:'echo from-a-command; sleep 1'"
e2e_wait_for "Keys are shown"
before=$(e2e_screen)
e2e_keys z
e2e_wait_for "Type EXIT to return from DOS"
e2e_type "echo shell-was-here"
e2e_keys Enter
e2e_wait_for "shell-was-here"
e2e_type "exit"
e2e_keys Enter
e2e_wait_screen "+key #1: 122" "-shell-was-here"
e2e_keys y
e2e_wait_for "from-a-command"
# Back from the command: its output gone, the screen as it was.
top_row_as_before() { [[ $(e2e_row 0) == "$(sed -n 1p <<<"$before")" ]]; }
e2e_wait_screen "+key #2: 121" "-from-a-command"
e2e_wait_until "the top row as before the shell" -- top_row_as_before
[[ $(e2e_screen | sed -n 3,7p | grep -c "key #") -ge 1 ]] || e2e_fail "screen not redrawn"
e2e_tmux send-keys -t 0 C-q
[[ $(e2e_guarded_status) == 0 ]] || e2e_fail "exit status after the shell"
e2e_expect_tty_restored

# SIGTSTP: the program gives the terminal back and stops, then takes it
# again. In the test pane its process group is orphaned, so the system does
# not stop it; the terminal must come back all the same.
e2e_cleanup
e2e_setup "$1"
e2e_start_guarded "$keytest"
e2e_wait_for "Keys are shown"
e2e_keys F5
e2e_wait_for "key #1: 0 63"
pid=$(e2e_program_pid "$keytest")
[[ -n $pid ]] || e2e_fail "no program running"
kill -TSTP "$pid"
sleep 0.3
kill -CONT "$pid"
# Stopped outright, with the screen written over meanwhile: continued, the
# program draws it all again.
kill -STOP "$pid"
printf '\033[2J\033[Hscribbled over' >"$(e2e_tmux display-message -p -t 0 '#{pane_tty}')"
e2e_wait_for "scribbled over"
kill -CONT "$pid"
e2e_wait_screen "-scribbled over" "+Keys are shown" "+key #1: 0 63"
e2e_keys F6
e2e_wait_screen "+key #2: 0 64" "+key #1: 0 63"
e2e_tmux send-keys -t 0 C-q
[[ $(e2e_guarded_status) == 0 ]] || e2e_fail "exit status after a stop"
e2e_expect_tty_restored

# NO_COLOR: no colours at all, light backgrounds as reverse video.
e2e_cleanup
e2e_setup "$1"
e2e_start_guarded "env NO_COLOR=1 $keytest"
e2e_wait_for "Keys are shown"
colours=$(e2e_screen_colours)
grep -qE $'\033\\[(3[0-7]|4[0-7]|9[0-7]|10[0-7])m' <<<"$colours" && e2e_fail "colours shown with NO_COLOR"
grep -qF "$(sgr 7)" <<<"$colours" || e2e_fail "no reverse video for the light window"
e2e_tmux send-keys -t 0 C-q
[[ $(e2e_guarded_status) == 0 ]] || e2e_fail "exit status with NO_COLOR"
e2e_expect_tty_restored
echo "sizes, shell and NO_COLOR shown right"
