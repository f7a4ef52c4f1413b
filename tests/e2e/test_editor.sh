#!/usr/bin/env bash
# The editor on a real terminal: typing, cursor keys with Shift, a bracketed
# paste, undo, copy and paste with Ctrl-C and Ctrl-V, the help popup, F10
# with its result, and Esc throwing the changes away.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
demo="$E2E_BUILD/tests/quillery_editdemo"
[[ -x $demo ]] || e2e_fail "no $demo"

# The exit status comes through a file: tmux now and then misses the end of
# the pane's process and never learns its status.
exit_status() {
  local file=$E2E_TMP/$1 waited=0
  while [[ ! -s $file ]]; do
    sleep 0.1
    waited=$((waited + 1))
    ((waited < E2E_WAIT * 10)) || e2e_fail "program did not end"
  done
  cat "$file"
}

printf 'first line\n\tsecond\n' >"$E2E_TMP/in.txt"
printf 'tab_width = 4\n' >"$E2E_TMP/runo.sys"
e2e_start "'$demo' out.txt in.txt; echo \$? >rc1.txt"
e2e_wait_screen "+Ln 1 Col 1  Ins" "+    second"   # the tab up to column 4

# Type at the end of the first line, then a new line below it.
e2e_keys End
e2e_type " typed"
e2e_keys Enter
e2e_type "new"
e2e_wait_for "Ln 2 Col 4  Ins *"

# A bracketed paste of two lines goes in as one piece.
e2e_tmux set-buffer -- $'pasted one\npasted two'
e2e_tmux paste-buffer -p -r -t 0
e2e_wait_screen "+pasted two" "+newpasted one"
# One undo takes the whole paste back.
e2e_keys C-z
e2e_wait_gone "pasted"

# Shift+Left selects, Del deletes the selection.
e2e_keys S-Left S-Left Delete
e2e_wait_screen "+Ln 2 Col 2" "3=│n *│"

# Ctrl-C reaches the editor as its copy key (no break): copy, paste after.
e2e_keys S-Home C-c
e2e_wait_for "Block copied"
e2e_keys End C-v
e2e_wait_screen "+Ln 2 Col 3" "3=│nn *│"

# Help comes up over the text and goes again.
e2e_keys F1
e2e_wait_for "The help file RUNO.HLP was not found."
e2e_keys Escape
e2e_wait_gone "was not found"

e2e_keys F10
status=$(exit_status rc1.txt)
[[ $status == 0 ]] || e2e_fail "exit status $status"
expected=$'status 0\nend_pos 19\nfirst line typed\nnn\n\tsecond\n'
actual=$(cat "$E2E_TMP/out.txt"; echo x)
[[ ${actual%x} == "$expected" ]] || e2e_fail "result: $(printf %q "${actual%x}")"

# With the help file in the current folder, F1 shows it; then Esc in the
# editor leaves at once and the text comes back unchanged.
e2e_kill_server
cp "$E2E_ROOT/data/RUNO.HLP" "$E2E_TMP/"
e2e_start "'$demo' out2.txt in.txt; echo \$? >rc2.txt"
e2e_wait_for "Ln 1 Col 1  Ins"
e2e_keys F1
e2e_wait_for "QUILLERY  -  HELP"
e2e_keys PageDown
e2e_wait_gone "QUILLERY  -  HELP"
e2e_keys Escape
e2e_wait_screen "+first line" "-Help: RUNO.HLP"
e2e_type "zzz"
e2e_wait_for "Ln 1 Col 4  Ins *"
e2e_keys Escape
status=$(exit_status rc2.txt)
[[ $status == 0 ]] || e2e_fail "exit status $status"
expected=$'status 1\nend_pos 3\nfirst line\n\tsecond\n'
actual=$(cat "$E2E_TMP/out2.txt"; echo x)
[[ ${actual%x} == "$expected" ]] || e2e_fail "after Esc: $(printf %q "${actual%x}")"
echo "editor end-to-end: ok"
