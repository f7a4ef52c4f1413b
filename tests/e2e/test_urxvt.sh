#!/usr/bin/env bash
# Quillery in urxvt (rxvt-unicode) with its stock settings under Xvfb: the
# notice at 80x24, the title box, the main window and the menu in the PC's
# colours read back as pixels, a double click, Alt-X and F10 through urxvt's
# own encoding (x_terminal.sh says what each step checks). urxvt keeps its
# own TERM, rxvt-unicode-256color, and its scroll bar.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/x_terminal.sh"
x_need Xvfb urxvt xdotool xwd xwininfo python3

x_term_start() {
  urxvt -geometry "$1x$2+0+0" -e sh -c "$3" 2>"$x/urxvt.log" &
  x_term_pid=$!
}
# Its stock font has no smoothing: each line of text has hundreds of pixels
# of the text's colour.
x_terminal_checks urxvt 200 50
