#!/usr/bin/env bash
# Framed windows on the real terminal: frames, titles and colours as drawn,
# the background restored exactly when a window closes, a window brought to
# the front and moved, and the terminal as it was after the end.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

# The background window: row r (1..23) is a frame bar, 78 times the letter
# 'a' + (r - 1) % 26, and a frame bar.
letters=abcdefghijklmnopqrstuvwxyz
background_row() {
  local r=$1 l=${letters:$((($1 - 1) % 26)):1}
  printf '│%s│' "$(printf "%78s" "" | tr ' ' "$l")"
}
expect_row() {
  local got
  got=$(e2e_row "$1")
  [[ $got == "$2" ]] || e2e_fail "row $1 is '$got', not '$2'"
}
row_is() { [[ $(e2e_row "$1") == "$2" ]]; }
background_shown() {
  local screen r
  screen=$(e2e_screen) || return 1
  for ((r = 1; r <= 23; r++)); do
    [[ $(sed -n "$((r + 1))p" <<<"$screen") == "$(background_row "$r")" ]] || return 1
  done
}
cursor_at() { [[ $(e2e_tmux display-message -p -t 0 '#{cursor_y} #{cursor_x}') == "$1" ]]; }
expect_colours() {  # row, SGR text that must be in it
  e2e_row_colours "$1" | grep -qF -- "$2" || e2e_fail "row $1 lacks the colours $(printf '%q' "$2")"
}
sgr() { printf '\033[%sm' "$@"; }

e2e_start_guarded "$E2E_BUILD/tests/quillery_keytest --windows"
# The terminal's cursor stands at the current window's cursor, after the
# text of window 4, which starts at row 12, column 40: it goes there once
# the whole screen is drawn.
e2e_wait_for "window 4"
e2e_wait_until "the cursor at 12 48" -- cursor_at "12 48"

# The PC's own colours as the nearest of the 256 (38;5;N, 48;5;N).
# Window 2: single frame, centred title, black on light grey, blue frame.
expect_row 3 "│cccc┌─────────── Two ────────────┐$(printf '%44s' '' | tr ' ' c)│"
expect_colours 4 "$(sgr "38;5;19")$(sgr "48;5;248")│$(sgr "38;5;16")window 2"
# Window 3 over it: double frame, title at position 1, yellow on red.
e2e_row 6 | grep -qF "╔ Three ════" || e2e_fail "window 3's frame and title"
expect_colours 7 "$(sgr "38;5;231")$(sgr "48;5;124")║$(sgr "38;5;227")window 3"
# Window 4 has no frame: white on green, over window 3.
e2e_row 12 | grep -qF "║window 4            ║" && e2e_fail "window 4 should have no frame"
e2e_row 12 | grep -qF "window 4" || e2e_fail "window 4's text"
expect_colours 12 "$(sgr "38;5;231")$(sgr "48;5;34")window 4"
# The background keeps its colours: yellow on blue, frame white on blue.
expect_colours 0 "$(sgr "38;5;231")$(sgr "48;5;19")┌"
expect_colours 2 "│$(sgr "38;5;227")bbbb"

# Closing every window gives back the background exactly.
e2e_keys c
e2e_wait_gone "window 4"
e2e_keys c
e2e_wait_gone "window 3"
e2e_keys c
e2e_wait_gone "window 2"
e2e_wait_until "the background restored" -- background_shown
e2e_row_colours 5 | grep -qF "$(sgr "48;5;248")" && e2e_fail "light grey left behind on row 5"

# Two windows again; window 2 brought to the front covers window 3.
e2e_keys o
e2e_keys o
e2e_wait_screen "+window 3" "7=*║window 3*"
e2e_keys s
e2e_wait_until "window 2 in front of window 3" -- \
  row_is 7 "│gggg│$(printf '%28s' '')│$(printf '%18s' '')║$(printf '%25s' '' | tr ' ' g)│"
# Window 2 moved: its old place shows what lies beneath.
e2e_keys p
e2e_wait_screen "+│n┌──────── Two ─────────┐" "15=*│window 2*"
e2e_wait_until "the background where window 2 was" -- row_is 4 "$(background_row 4)"

e2e_tmux send-keys -t 0 C-q
status=$(e2e_guarded_status)
[[ $status == 0 ]] || e2e_fail "exit status $status"
e2e_expect_tty_restored
echo "windows drawn and restored"
