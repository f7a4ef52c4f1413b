#!/usr/bin/env bash
# The title box, a centred menu, a scrolling list and the input box, driven
# with real keys in tmux.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
# The shell records the exit status in a file: tmux does not always keep it.
e2e_start "\"$E2E_BUILD/tests/quillery_toolkit_demo\"; echo \$? >\"$E2E_TMP/exit_status\""

# Title box with its title in the frame and the status line below.
e2e_wait_screen "+ Quillery V 1.5 " "+Press the spacebar to continue"
[[ $(e2e_row 10) == *"╔"*" Quillery V 1.5 "*"╗"* ]] || e2e_fail "title frame on row 10"
[[ $(e2e_row 11) == *"║ "*"Quillery"*"║"* ]] || e2e_fail "ownership notice on row 11"

e2e_keys Space
e2e_wait_screen "+Toolkit demo" "- Quillery V 1.5 " "+Use cursor keys and <Enter>"

# The bar in the reversed menu colours (light blue on brown), the shadow's
# two black columns right of the frame; Down moves the bar.
colour_row() { e2e_tmux capture-pane -e -p -t 0 | sed -n "$(($1 + 1))p"; }
# Waits until row $1, with its colours, holds the text $2.
wait_colour_row() {
  local waited
  for ((waited = 0; waited < E2E_WAIT * 10; waited++)); do
    [[ $(colour_row "$1") == *"$2"* ]] && return
    sleep 0.1
  done
  e2e_fail "row $1 lacks $(printf %q "$2")"
}
bar=$'\e[38;5;63m\e[48;5;130m'
wait_colour_row 11 "$bar Pick a name "
wait_colour_row 11 $'\e[48;5;16m  \e['
e2e_keys Down
wait_colour_row 12 "$bar Type a name "
[[ $(colour_row 11) != *"$bar"* ]] || e2e_fail "bar left behind on the first item"
e2e_keys Up
wait_colour_row 11 "$bar Pick a name "

# The scrolling list: End shows the last twenty names, Enter picks the last.
e2e_keys Enter
e2e_wait_screen "+ Select File Name " "+Name 20" "-Name 21"
e2e_keys End
e2e_wait_screen "+Name 30" "-Name 10"
e2e_keys Home Down Down Enter
e2e_wait_for "Chosen: Name 03"

# Escape in the list comes back with nothing.
e2e_keys Enter
e2e_wait_for " Select File Name "
e2e_keys PageDown Escape
e2e_wait_for "No name chosen"

# The input box: overwrite mode, Home, End, Backspace and Enter.
e2e_keys Down Enter
e2e_wait_for "What File do you want to edit? "
e2e_type "hello"
e2e_keys Home
e2e_type "J"
e2e_keys End BSpace
e2e_type "y!"
e2e_wait_for "What File do you want to edit? Jelly!"
e2e_keys Enter
e2e_wait_for "Typed: [Jelly!]"

# Escape cancels whatever was typed.
e2e_keys Down Enter
e2e_wait_for "What File do you want to edit? "
e2e_type "abc"
e2e_keys Escape
e2e_wait_for "Cancelled"

# Escape in the main menu, then Leave.
e2e_keys Escape
e2e_wait_for "Menu left with Escape"
e2e_keys End Enter
for ((waited = 0; waited < E2E_WAIT * 10; waited++)); do
  [[ -s $E2E_TMP/exit_status ]] && break
  sleep 0.1
done
status=$(cat "$E2E_TMP/exit_status" 2>/dev/null || echo none)
[[ $status == 0 ]] || e2e_fail "exit status $status"
echo "PASS"
