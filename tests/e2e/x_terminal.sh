#!/usr/bin/env bash
# Quillery in a real terminal emulator with its stock settings, under a
# virtual X display (Xvfb): X key events go through the terminal's own
# encoding, and what it shows is read back as pixels from a dump of its text
# window (xwd). Source after lib.sh and e2e_setup, with x_term_start
# defined:
#
#   x_term_start COLS ROWS COMMAND   starts the terminal at that size
#                                    running `sh -c COMMAND`, in the
#                                    background, its process id in $x_term_pid
#
# then call x_terminal_checks NAME TITLE_PIXELS MENU_PIXELS: the pixel
# counts are how many pixels of a row's text must have the text's exact
# colour (fewer where the terminal smooths its glyphs). The terminal's own
# TERM is kept; the colours expected are the nearest of the 256 to the PC's:
# light grey AAAAAA is A8A8A8, blue 0000AA is 0000AF, light blue 5555FF is
# 5F5FFF, yellow FFFF55 is FFFF5F, brown AA5500 is AF5F00.

x_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (install-deps.sh --test)"; exit 77; }
  done
}

x_terminal_checks() {
  local name=$1 title_pixels=$2 menu_pixels=$3
  x_name=$name
  colours_of="python3 $E2E_ROOT/tests/e2e/xwd_colours.py"
  x=$E2E_TMP/x
  mkdir -p "$x" "$XDG_CONFIG_HOME/quillery"
  # No X resources of the user's (HOME is the test's own).
  unset XENVIRONMENT XAPPLRESDIR XUSERFILESEARCHPATH
  x_term_pid=
  xvfb_pid=
  trap x_cleanup EXIT
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$x/display" 2>"$x/xvfb.log" &
  xvfb_pid=$!
  display_known() { [[ -s $x/display ]]; }
  e2e_wait_until "Xvfb to start" -- display_known
  export DISPLAY=:$(head -1 "$x/display")

  # 1. 80x24: the notice, its letters light grey (A8A8A8, at least 100
  #    pixels on each of its two lines) on black.
  printf 'mouse = on\n' >"$XDG_CONFIG_HOME/quillery/runo.sys"
  x_start 80 24 "$E2E_BUILD/quillery"
  notice_visible() { cells_show 0 0 60 000000 A8A8A8 100 && cells_show 1 0 40 000000 A8A8A8 100; }
  e2e_wait_until "the too-small notice in light grey on black" -- notice_visible
  x_end

  # 2. 80x25: on row 11 the title box's text light blue (5F5FFF) on blue
  #    (0000AF), apart by 270 in the sum of the channels; the main window
  #    light grey (A8A8A8) on row 3.
  x_start 80 25 "$E2E_BUILD/quillery"
  title_shown() { cells_show 11 16 47 0000AF 5F5FFF "$title_pixels" && cells_show 3 2 76 A8A8A8; }
  e2e_wait_until "the title box light blue on blue in light grey" -- title_shown
  # The main menu: blue (0000AF) with yellow text (FFFF5F) on row 11, the
  # bar on EDITOR (row 10) brown (AF5F00) with light blue text (5F5FFF).
  xdotool key space
  menu_shown() { cells_show 11 34 15 0000AF FFFF5F "$menu_pixels" && cells_show 10 34 15 AF5F00 5F5FFF "$menu_pixels"; }
  e2e_wait_until "the main menu in its colours" -- menu_shown
  # A double click on QUIT (row 14) ends the program, status 0.
  xdotool mousemove --window "$wid" $((ox + 36 * cw + cw / 2)) $((oy + 14 * ch + ch / 2)) click --repeat 2 --delay 50 1
  e2e_wait_until "QUIT picked by a double click" -- status_is 0
  x_end

  # 3. Alt-X and F10 through the terminal's encoding, each ending the key
  #    test program with a status of its own once its key window shows blue
  #    (0000AF) on row 8.
  local key keysym kname code
  for key in "alt+x a-x 45" "F10 f10 68"; do
    read -r keysym kname code <<<"$key"
    x_start 80 25 "$E2E_BUILD/tests/quillery_keytest --do $kname exit:$code"
    keytest_ready() { cells_show 8 10 30 0000AF; }
    e2e_wait_until "the key test program" -- keytest_ready
    xdotool key "$keysym"
    e2e_wait_until "$keysym decoded as $kname" -- status_is "$code"
    x_end
  done
  echo "$name: the notice, the PC colours, a double click, Alt-X and F10 read right"
}

x_cleanup() {
  [[ -n $x_term_pid ]] && kill "$x_term_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  e2e_cleanup
}

# Starts COMMAND in the terminal at COLS x ROWS and waits for it to run. The
# window to read is $wid: the terminal's own text window where it has one
# inside its top window (urxvt's, beside its scroll bar), or the top window;
# its cells are $cw x $ch pixels from ($ox, $oy) in it. The command's exit
# status lands in $x/status.
x_start() {
  local cols=$1 rows=$2 command=$3
  rm -f "$x/wid" "$x/status"
  x_term_start "$cols" "$rows" \
    "echo \"\$WINDOWID\" >'$x/wid.next'; mv '$x/wid.next' '$x/wid'; $command; echo \$? >'$x/status.next'; mv '$x/status.next' '$x/status'"
  wid_known() { [[ -s $x/wid ]]; }
  e2e_wait_until "the terminal to start" -- wid_known
  local top width height
  top=$(cat "$x/wid")
  # The widest child window, if any, holds the text.
  wid=$(xwininfo -children -id "$top" | awk '/^ +0x[0-9a-f]+ / {
      split($0, a, ": \\(\\) *"); split(a[2], g, "[x+ ]"); if (g[1] > best) { best = g[1]; id = $1 } }
      END { print id }')
  [[ -n $wid ]] || wid=$top
  width=$(xwininfo -id "$wid" | sed -n 's/^ *Width: //p')
  height=$(xwininfo -id "$wid" | sed -n 's/^ *Height: //p')
  cw=$((width / cols)) ch=$((height / rows))
  ox=$(((width - cols * cw) / 2)) oy=$(((height - rows * ch) / 2))
  xdotool windowfocus --sync "$top"
}

x_end() {
  kill "$x_term_pid" 2>/dev/null || true
  wait "$x_term_pid" 2>/dev/null || true
  x_term_pid=
}

# The colours of cells ROW, COL .. COL+COUNT-1, most common first.
cell_colours() {
  xwd -silent -id "$wid" >"$x/dump.xwd" 2>/dev/null || return 1
  $colours_of "$x/dump.xwd" $((ox + $2 * cw)) $((oy + $1 * ch)) $(($3 * cw)) "$ch"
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
  local png=$E2E_BUILD/Testing/Temporary/test_${x_name:-terminal}_failed.png
  mkdir -p "$(dirname "$png")"
  [[ -s $x/dump.xwd ]] && $colours_of "$x/dump.xwd" --png "$png" && echo "(the terminal's window: $png)"
}

status_is() { [[ -s $x/status && $(cat "$x/status") == "$1" ]]; }
