#!/usr/bin/env bash
# Where an export may go: DOS paths stay inside their drive's folder and
# take backslashes as separators, a leading "~/" is the home folder; the
# store's own files (the journal too) are refused with error 1027 and left
# as they were; a pipe that nothing reads is refused at once instead of
# holding the program.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
drive=$XDG_DATA_HOME/quillery/D

q_start
q_menu 1
q_wait_prompt
q_open_note "letters"
e2e_type "abc"
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu

# ".." at the top of drive D: stays at its top.
q_export 1 'D:\..\..\..\..\escaped.txt'
[[ $(cat "$drive/escaped.txt" 2>/dev/null) == abc ]] || e2e_fail "not on drive D: $(ls -a "$drive")"
[[ ! -e $XDG_DATA_HOME/escaped.txt && ! -e $HOME/escaped.txt ]] || e2e_fail "climbed above drive D:"

# A relative path: backslashes are folders, relative to the start folder.
mkdir -p "$E2E_TMP/sub"
q_export 1 'sub\out.txt'
[[ $(cat "$E2E_TMP/sub/out.txt" 2>/dev/null) == abc ]] || e2e_fail "sub\\out.txt: $(ls "$E2E_TMP")"

# A leading "~/" is the home folder, as in runo.sys.
q_export 1 '~/notes.txt'
[[ $(cat "$HOME/notes.txt" 2>/dev/null) == abc ]] || e2e_fail "~/notes.txt: $(ls -a "$HOME")"
[[ ! -e "$E2E_TMP/~" ]] || e2e_fail "~/notes.txt went to a folder named ~"
q_quit 0

# Refused destinations end the program with 1027 and change no file of the
# store. Runs quillery to the prompt, enters the path and checks the report.
refused() {
  local path=$1 reason=$2 status
  q_start
  cp "$E2E_DB" "$E2E_TMP/running.before"
  q_export_prompt 1 "$path"
  e2e_keys Enter
  status=$(e2e_guarded_status)
  [[ $status == 1 ]] || e2e_fail "$path: exit status $status"
  grep -qF "quillery: error 1027: $path: $reason" "$E2E_TMP/stderr" ||
    e2e_fail "$path: $(cat "$E2E_TMP/stderr")"
  cmp -s "$E2E_DB" "$E2E_TMP/running.before" || e2e_fail "$path: the database changed"
  for file in "$(dirname "$E2E_DB")"/*; do
    ! grep -qaF "abc" "$file" || [[ $file == "$E2E_DB" ]] || e2e_fail "$path: note text in $file"
  done
  e2e_expect_tty_restored
  e2e_cleanup_pane
  rm -f "$E2E_TMP/stty.after"
}

refused 'D:\runo\ql1.dat-journal' "a file of the note database"
refused 'd:\runo\..\runo\ql1.dat' "a file of the note database"
refused 'D:\runo\ql1.dat-wal' "a file of the note database"
[[ ! -e $E2E_DB-wal ]] || e2e_fail "a -wal file was made"
ln -s "$E2E_DB-journal" "$E2E_TMP/journal-link"
refused "$E2E_TMP/journal-link" "a file of the note database"

mkfifo "$E2E_TMP/pipe"
started=$SECONDS
refused "$E2E_TMP/pipe" "a pipe that nothing reads"
((SECONDS - started < 20)) || e2e_fail "the pipe took $((SECONDS - started)) seconds"

# The store is still whole afterwards.
q_start
q_export 1 "$E2E_TMP/after.txt"
[[ $(cat "$E2E_TMP/after.txt") == abc ]] || e2e_fail "note lost"
q_quit 0
echo "ok"
