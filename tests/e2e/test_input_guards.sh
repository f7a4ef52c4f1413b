#!/usr/bin/env bash
# Input that must not end the program or act for the user: pastes with line
# breaks in menus, in the confirmation and in the name prompt; keys typed
# while the screen is hidden on a terminal too small; a paste past the
# editor's size limit.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

mkdir -p "$(dirname "$E2E_DB")"
chmod -R 700 "$XDG_DATA_HOME/quillery"
"$E2E_BUILD/tests/note_store_tool" add "$E2E_DB" aardvark "zebra crossing" beetle "six legs"
cp "$E2E_DB" "$E2E_TMP/before.dat"

paste_text() {  # text: pasted as the terminal does, in bracketed paste mode
  e2e_tmux set-buffer -b guard -- "$1"
  e2e_tmux paste-buffer -p -d -b guard -t 0
}

# Bytes as the terminal sends them (two hex digits each), straight to the
# program; tmux passes them through unchanged.
send_bytes() {  # text: its bytes, escapes as printf %b reads them
  local hex
  hex=$(printf '%b' "$1" | od -An -v -tx1)
  # shellcheck disable=SC2086  # one hex byte per word
  e2e_tmux send-keys -t 0 -H $hex
}
# A paste whose line stalls for 2 s after its first part: everything up to
# the end marker is still pasted text.
stalled_paste() {  # first part, rest
  send_bytes "\033[200~$1"
  sleep 2
  send_bytes "$2\033[201~"
}

# Bytes the program has read so far (it reads nothing else while it waits
# for keys), and the bytes still waiting in its terminal's input.
program_reads() { sed -n 's/^rchar: //p' "/proc/$(e2e_program_pid "$E2E_BUILD/quillery")/io"; }
unread_input() {
  python3 - "$(e2e_tmux display-message -p -t 0 '#{pane_tty}')" <<'PY'
import fcntl, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
print(struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0])
PY
}
# Waits until the program has read at least $2 more bytes than $1 and none
# are left waiting.
wait_read() {
  local from=$1 count=$2 waited=0
  while (($(program_reads) < from + count)) || (($(unread_input) > 0)); do
    sleep 0.1
    waited=$((waited + 1))
    ((waited < E2E_WAIT * 10)) || e2e_fail "the program did not read its input"
  done
}

q_start

# The delete list: a paste of names and line breaks picks nothing; Esc
# after it ends the delete with nothing changed.
q_menu 4
e2e_wait_for "Vital Statistics"
e2e_keys Down Down Enter
e2e_wait_for "Select File Name"
paste_text $'a\nb\n'
e2e_keys Escape
q_wait_menu
# The confirmation: a pasted line break is no Yes.
q_menu 4
e2e_wait_for "Vital Statistics"
e2e_keys Down Down Enter
e2e_wait_for "Select File Name"
e2e_keys Enter
e2e_wait_for "Are you sure?"
paste_text $'\n\n'
e2e_keys Escape
q_wait_menu
cmp "$E2E_DB" "$E2E_TMP/before.dat" || e2e_fail "a paste changed the database"
# The same with a paste that stalls before its line break: no Yes either.
q_menu 4
e2e_wait_for "Vital Statistics"
e2e_keys Down Down Enter
e2e_wait_for "Select File Name"
e2e_keys Enter
e2e_wait_for "Are you sure?"
stalled_paste "x" "\r\r"
e2e_keys Escape
q_wait_menu
cmp "$E2E_DB" "$E2E_TMP/before.dat" || e2e_fail "a stalled paste changed the database"

# The name prompt: the paste types its first line and goes no further.
q_menu 1
q_wait_prompt
paste_text $'name\nmore'
e2e_type "X"
e2e_wait_screen "+What File do you want to edit? nameX" "-more" "-F10-Save & Exit"
e2e_keys Escape
q_wait_menu
cmp "$E2E_DB" "$E2E_TMP/before.dat" || e2e_fail "a paste in the name prompt changed the database"
# Stalled after its first line, the paste still types only that line: its
# line break opens no note, and the text and F10 after it are no keys.
q_menu 1
q_wait_prompt
stalled_paste "name" "\rHELLO\033[21~"
e2e_type "X"
e2e_wait_screen "+What File do you want to edit? nameX" "-HELLO" "-F10-Save & Exit"
e2e_keys Escape
q_wait_menu
cmp "$E2E_DB" "$E2E_TMP/before.dat" || e2e_fail "a stalled paste in the name prompt changed the database"

# Too small: keys typed while the notice shows are read and dropped; the
# editor comes back as it was.
q_menu 1
q_wait_prompt
q_open_note "aardvark"
e2e_wait_for "zebra crossing"
e2e_tmux resize-window -t 0 -x 70 -y 20
e2e_wait_screen "+Keys are ignored until it is large enough." "-zebra crossing"
before=$(program_reads)
e2e_type "typed unseen"
e2e_keys Escape
e2e_keys F10
wait_read "$before" $((12 + 1 + 4))
e2e_tmux resize-window -t 0 -x 80 -y 25
e2e_wait_screen "+zebra crossing" "+F10-Save & Exit" "-typed unseen" "-Keys are ignored"
e2e_keys Escape
q_wait_prompt
e2e_keys Escape
q_wait_menu
cmp "$E2E_DB" "$E2E_TMP/before.dat" || e2e_fail "keys typed on a hidden screen changed the database"

# 68 MiB of lines, handed to tmux from a file that goes at once: refused,
# the editor stays open, and F10 saves the text typed before.
q_menu 1
q_wait_prompt
q_open_note "huge"
e2e_type "earlier text"
e2e_wait_for "earlier text"
big="$E2E_TMP/big.txt"
head -c $((68 * 1024 * 1024)) <(yes "a line of text that is pasted over and over again into the editor") >"$big"
e2e_tmux load-buffer -b big "$big"
rm -f "$big"
e2e_tmux paste-buffer -p -d -b big -t 0
E2E_WAIT=120 e2e_wait_screen "+Too long: the limit is 64 MiB" "+earlier text" "-pasted over" \
  "+F10-Save & Exit"
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu
q_quit
store_tool="$E2E_BUILD/tests/note_store_tool"
[[ $("$store_tool" show "$E2E_DB" huge) == "earlier text" ]] ||
  e2e_fail "the note does not hold the text typed before the paste"
[[ $("$store_tool" show "$E2E_DB" aardvark) == "zebra crossing" ]] || e2e_fail "aardvark changed"
[[ $("$store_tool" show "$E2E_DB" beetle) == "six legs" ]] || e2e_fail "beetle changed"
