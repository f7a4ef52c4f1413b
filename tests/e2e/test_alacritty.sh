#!/usr/bin/env bash
# Quillery in alacritty with its stock settings (no configuration file) under
# Xvfb, drawn by Mesa's software OpenGL: the notice at 80x24, the title box,
# the main window and the menu in the PC's colours read back as pixels, a
# double click, Alt-X and F10 through alacritty's own encoding
# (x_terminal.sh says what each step checks). alacritty keeps its own TERM,
# alacritty (256 colours).
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/x_terminal.sh"
x_need Xvfb alacritty xdotool xwd xwininfo python3
export LIBGL_ALWAYS_SOFTWARE=1

x_term_start() {
  alacritty -o "window.dimensions.columns=$1" -o "window.dimensions.lines=$2" \
    -e sh -c "$3" 2>"$x/alacritty.log" &
  x_term_pid=$!
}
# Its glyphs are smoothed: only their cores have the text's exact colour
# (about 140 pixels on the title box's row, 40 on a menu line's).
x_terminal_checks alacritty 100 25
