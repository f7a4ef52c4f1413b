#!/usr/bin/env bash
# The colours as the terminal receives them, read back from tmux: the PC's
# own colours as fixed colours of the 256 where the terminal has them, the
# terminal's palette slots with "colours = terminal" or on an 8-colour
# terminal, none with NO_COLOR; and the notice of a too small terminal in a
# colour other than its background's in each of them.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
q=$E2E_BUILD/quillery
config=$XDG_CONFIG_HOME/quillery/runo.sys
mkdir -p "$(dirname "$config")"
sgr() { printf '\033[%sm' "$@"; }
any_colour=$'\033\\[([0-9]+;)*(3[0-8]|4[0-8]|9[0-7]|10[0-7])[;m]'  # 39 and 49 are the default colours

# Starts the program with the settings file holding $1 and the words after
# it before the program (TERM=..., NO_COLOR=...), and waits for the title box.
start_with() {
  printf '%s\n' "$1" >"$config"
  shift
  e2e_start "env $* $q"
  e2e_wait_screen "+Press the spacebar to continue" "+ Copyright (C) "
}

row_has() { e2e_row_colours "$1" | grep -qF -- "$2"; }
row_lacks_colours() { ! e2e_row_colours "$1" | grep -qE -- "$any_colour"; }

# The title box: its text light blue on blue (attribute 0x19) and the main
# window right of its shadow light grey, in each way of showing colours
# (tmux gives a colour once where it changes, and keeps it over line ends).
#   settings, environment, title text's colours, box's background, main window's
title_case() {
  start_with "$1" "$2"
  title_colours() { row_has 11 "$3 Copyright (C) " && row_has 11 "$4" && row_has 11 "$5"; }
  e2e_wait_until "the title box in $3 on $4, the window in $5" -- title_colours "$@"
  e2e_kill_server
}
title_case "" "TERM=screen-256color" "$(sgr "38;5;63")" "$(sgr "48;5;19")" "$(sgr "48;5;248")"
title_case "colours = pc" "TERM=xterm-256color" "$(sgr "38;5;63")" "$(sgr "48;5;19")" "$(sgr "48;5;248")"
title_case "colours = terminal" "TERM=screen-256color" "$(sgr 94)" "$(sgr 44)" "$(sgr 47)"
# Eight colours: the palette slots as before, the bright foreground bold.
title_case "" "TERM=screen" "$(sgr 34)" "$(sgr 44)" "$(sgr 47)"

# NO_COLOR wins over the setting: no colour at all, the main window in
# reverse video.
start_with "colours = pc" "TERM=screen-256color NO_COLOR=1"
no_colours() { ! e2e_screen_colours | grep -qE -- "$any_colour" && e2e_screen_colours | grep -qF "$(sgr 7)"; }
e2e_wait_until "no colours with NO_COLOR" -- no_colours
e2e_kill_server

# The notice of a terminal too small, at 80x24 (a stock xterm), 79x25 and
# 30x8: light grey letters on black, whatever the colours; the terminal's own
# without colours. The letters never take their background's colour.
#   settings, environment, columns, rows, the notice's colours ("" for none)
notice_case() {
  start_with "$1" "$2"
  e2e_tmux resize-window -t 0 -x "$3" -y "$4"
  notice_shown() {
    e2e_screen_is "-Press the spacebar" "0=Quillery needs a terminal*" "1=Keys are ignored*" || return 1
    if [[ -z $5 ]]; then
      row_lacks_colours 0 && row_lacks_colours 1
    else
      row_has 0 "$5Quillery needs" && row_has 1 "Keys are ignored"
    fi
  }
  e2e_wait_until "the notice at $3x$4 in $(printf %q "$5")" -- notice_shown "$@"
  # Large enough again: the title box as it was.
  e2e_tmux resize-window -t 0 -x 80 -y 25
  e2e_wait_screen "+Press the spacebar to continue" "+ Copyright (C) " "-Quillery needs"
  e2e_kill_server
}
grey_on_black="$(sgr "38;5;248")$(sgr "48;5;16")"
notice_case "" "TERM=screen-256color" 80 24 "$grey_on_black"
notice_case "" "TERM=screen-256color" 79 25 "$grey_on_black"
notice_case "" "TERM=screen-256color" 30 8 "$grey_on_black"
notice_case "colours = terminal" "TERM=screen-256color" 80 24 "$(sgr 37)$(sgr 40)"
notice_case "" "TERM=screen" 80 24 "$(sgr 37)$(sgr 40)"
notice_case "" "TERM=screen-256color NO_COLOR=1" 80 24 ""
echo "fixed PC colours, the palette, NO_COLOR and the too-small notice shown right"
