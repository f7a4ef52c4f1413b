#!/usr/bin/env bash
# Quillery in a real xterm, stock settings, under a virtual X display (Xvfb):
# keys typed as X key events go through xterm's own encoding, and what xterm
# shows is read back as pixels from a dump of its window (xwd). The colours
# are the nearest of xterm's 256 to the PC's: light grey AAAAAA is A8A8A8,
# blue 0000AA is 0000AF, light blue 5555FF is 5F5FFF, yellow FFFF55 is FFFF5F,
# brown AA5500 is AF5F00. TERM is xterm-256color, as most users set it (the
# stock xterm entry of Debian has 8 colours).
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
for tool in Xvfb xterm xdotool xwd python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (install-deps.sh --test)"; exit 77; }
done
colours_of="python3 $E2E_ROOT/tests/e2e/xwd_colours.py"
x=$E2E_TMP/x
mkdir -p "$x" "$XDG_CONFIG_HOME/quillery"
unset XENVIRONMENT XAPPLRESDIR XUSERFILESEARCHPATH  # xterm's own defaults only

xvfb_pid=
xterm_pid=
x_cleanup() {
  [[ -n $xterm_pid ]] && kill "$xterm_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  e2e_cleanup
}
trap x_cleanup EXIT
# A display number of its own: Xvfb picks a free one and says which.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$x/display" 2>"$x/xvfb.log" &
xvfb_pid=$!
display_known() { [[ -s $x/display ]]; }
e2e_wait_until "Xvfb to start" -- display_known
export DISPLAY=:$(head -1 "$x/display")

# Starts COMMAND in an xterm of its default size or of the one given
# (COLSxROWS), and waits for it to run; the xterm's text window is $wid,
# its cells $cw x $ch pixels from (2, 2). The command's exit status lands
# in $x/status.
start_xterm() {
  local command=$1 size=${2:-}
  rm -f "$x/wid" "$x/status"
  xterm ${size:+-geometry "$size+0+0"} -e sh -c \
    "echo \"\$WINDOWID\" >'$x/wid.next'; mv '$x/wid.next' '$x/wid'; $command; echo \$? >'$x/status.next'; mv '$x/status.next' '$x/status'" \
    2>"$x/xterm.log" &
  xterm_pid=$!
  wid_known() { [[ -s $x/wid ]]; }
  e2e_wait_until "the xterm to start" -- wid_known
  wid=$(cat "$x/wid")
  local geometry width height
  geometry=$(xdotool getwindowgeometry "$wid")
  width=$(sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1/p' <<<"$geometry")
  height=$(sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\2/p' <<<"$geometry")
  rows=${size#*x}
  [[ -n $size ]] || rows=24
  cw=$(((width - 4) / 80)) ch=$(((height - 4) / rows))
  xdotool windowfocus --sync "$wid"
}

end_xterm() {
  kill "$xterm_pid" 2>/dev/null || true
  wait "$xterm_pid" 2>/dev/null || true
  xterm_pid=
}

# The colours of cells ROW, COL .. COL+COUNT-1, most common first.
cell_colours() {
  xwd -silent -id "$wid" >"$x/dump.xwd" 2>/dev/null || return 1
  $colours_of "$x/dump.xwd" $((2 + $2 * cw)) $((2 + $1 * ch)) $(($3 * cw)) "$ch"
}
# True when the most common colour of those cells is $4 and $5 (if given)
# covers at least $6 pixels of them.
cells_show() {
  local colours
  colours=$(cell_colours "$1" "$2" "$3") || return 1
  [[ $(head -1 <<<"$colours") == "$4 "* ]] || return 1
  [[ -z ${5:-} ]] && return 0
  local count
  count=$(sed -n "s/^$5 //p" <<<"$colours")
  [[ -n $count ]] && ((count >= $6))
}

# What a failure shows: the last dump, as a PNG in the build folder.
e2e_screen() {
  local png=$E2E_BUILD/Testing/Temporary/test_xterm_failed.png
  mkdir -p "$(dirname "$png")"
  [[ -s $x/dump.xwd ]] && $colours_of "$x/dump.xwd" --png "$png" && echo "(the xterm's window: $png)"
}

status_is() { [[ -s $x/status && $(cat "$x/status") == "$1" ]]; }

# 1. xterm's own size, 80x24: the notice shows, its letters light grey
#    (A8A8A8, at least 100 pixels of each line) on black.
printf 'mouse = on\n' >"$XDG_CONFIG_HOME/quillery/runo.sys"
start_xterm "env TERM=xterm-256color $E2E_BUILD/quillery"
notice_visible() { cells_show 0 0 60 000000 A8A8A8 100 && cells_show 1 0 40 000000 A8A8A8 100; }
e2e_wait_until "the too-small notice in light grey on black" -- notice_visible
end_xterm

# 2. At 80x25 the title box: on row 11 its text light blue (5F5FFF, at least
#    200 pixels) on blue (0000AF), apart by 270 in the sum of the channels;
#    the main window around it light grey (A8A8A8) on row 3.
start_xterm "env TERM=xterm-256color $E2E_BUILD/quillery" 80x25
title_shown() { cells_show 11 16 47 0000AF 5F5FFF 200 && cells_show 3 2 76 A8A8A8; }
e2e_wait_until "the title box light blue on blue in light grey" -- title_shown
# The main menu: its window blue (0000AF) with yellow text (FFFF5F) on row
# 11, the bar on EDITOR (row 10) brown (AF5F00) with light blue text
# (5F5FFF).
xdotool key space
menu_shown() { cells_show 11 34 15 0000AF FFFF5F 50 && cells_show 10 34 15 AF5F00 5F5FFF 30; }
e2e_wait_until "the main menu in its colours" -- menu_shown
# A double click on QUIT (row 14) picks it: the program ends, status 0.
xdotool mousemove --window "$wid" $((2 + 36 * cw + cw / 2)) $((2 + 14 * ch + ch / 2)) click --repeat 2 --delay 50 1
e2e_wait_until "QUIT picked by a double click" -- status_is 0
end_xterm

# 3. Keys through xterm's encoding with its stock settings: Alt-X (which
#    xterm would send as an 8-bit "x" unless the program asks for Esc), F1
#    and F10, each ending the key test program with a status of its own. It
#    runs with xterm's own TERM (xterm, 8 colours: the palette slots), and is
#    ready once its key window shows in xterm's palette blue (0000EE) on row 8.
for key in "alt+x a-x 45" "F1 f1 59" "F10 f10 68" "alt+BackSpace a-bs 14"; do
  read -r keysym name code <<<"$key"
  start_xterm "$E2E_BUILD/tests/quillery_keytest --do $name exit:$code" 80x25
  keytest_ready() { cells_show 8 10 30 0000EE; }
  e2e_wait_until "the key test program" -- keytest_ready
  xdotool key "$keysym"
  e2e_wait_until "$keysym decoded as $name" -- status_is "$code"
  end_xterm
done
echo "xterm: the notice, the PC colours, a double click and Alt, F-keys read right"
