#!/usr/bin/env bash
# The terminal going away, or a signal that asks the program to end, while
# the editor holds a changed text: the text is written to a rescue file
# beside the database, readable by the owner only, the terminal is left as
# it was found, the exit status is 128 + the signal, and the database is not
# touched. With nothing changed, no rescue file is written. SIGPIPE and
# SIGXFSZ end nothing. At QUIT one line says how many rescue files wait.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

data="$XDG_DATA_HOME/quillery/D/runo"
cat >"$E2E_TMP/run.sh" <<SCRIPT
stty -g >"$E2E_TMP/stty.before"
"$E2E_BUILD/quillery" 2>"$E2E_TMP/stderr"
echo \$? >"$E2E_TMP/status"
stty -g >"$E2E_TMP/stty.after"
SCRIPT

# Starts the program, opens the editor on a new note and types into it;
# leaves the program's process id in $pid.
start_editing() {
  local name=$1 text=$2
  rm -f "$E2E_TMP/status" "$E2E_TMP/stderr" "$E2E_TMP/stty.before" "$E2E_TMP/stty.after"
  e2e_start "sh '$E2E_TMP/run.sh'"
  e2e_wait_for "Press the spacebar to continue"
  e2e_keys Space
  e2e_wait_for " EDITOR "
  e2e_keys Enter
  e2e_wait_for "What File do you want to edit?"
  e2e_type "$name"
  e2e_keys Enter
  e2e_wait_for "F10-Save & Exit"
  if [[ -n $text ]]; then
    e2e_type "$text"
    e2e_wait_for "$text"
  fi
  local shell_pid
  shell_pid=$(e2e_tmux display-message -p -t 0 '#{pane_pid}')
  pid=$(pgrep -P "$shell_pid" -x quillery) || e2e_fail "no quillery process under the pane"
}

# Checks the one rescue file for the note: its text and its permissions.
expect_rescue() {
  local name=$1 text=$2 files
  files=("$data"/quillery-rescue-"$name"-*.txt)
  [[ -f ${files[0]} ]] || e2e_fail "no rescue file for $name in $data: $(ls -la "$data")"
  ((${#files[@]} == 1)) || e2e_fail "more than one rescue file for $name"
  grep -qF -- "$text" "${files[0]}" || e2e_fail "rescue file lacks the text: $(cat "${files[0]}")"
  [[ $(stat -c %a "${files[0]}") == 600 ]] || e2e_fail "rescue file mode $(stat -c %a "${files[0]}")"
  [[ $(stat -c %a "$data") == 700 ]] || e2e_fail "database folder mode $(stat -c %a "$data")"
}

wait_for_file() {
  local waited=0
  while [[ ! -s $1 ]]; do
    sleep 0.1
    waited=$((waited + 1))
    ((waited < E2E_WAIT * 10)) || e2e_fail "timed out waiting for $1"
  done
}

for signal in HUP TERM; do
  name="note_$signal"
  text="unsaved words before SIG$signal"
  start_editing "$name" "$text"
  kill "-$signal" "$pid"
  wait_for_file "$E2E_TMP/stty.after"
  status=$(cat "$E2E_TMP/status")
  [[ $status != 0 ]] || e2e_fail "SIG$signal ended the program with status 0"
  cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" ||
    e2e_fail "terminal modes not restored after SIG$signal"
  expect_rescue "$name" "$text"
  e2e_kill_server
done

# Every other signal whose default would end the program, sent while
# editing: the same end, with the signal's own status and name.
for signal in USR1 USR2 ALRM XCPU VTALRM PROF SYS TRAP PWR IO RTMIN+2; do
  name="note_${signal//+/_}"
  text="unsaved words before SIG$signal"
  start_editing "$name" "$text"
  kill "-$signal" "$pid"
  wait_for_file "$E2E_TMP/stty.after"
  status=$(cat "$E2E_TMP/status")
  [[ $status == $((128 + $(kill -l "$signal"))) ]] || e2e_fail "SIG$signal: exit status $status"
  cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" ||
    e2e_fail "terminal modes not restored after SIG$signal"
  expect_rescue "$name" "$text"
  grep -q "^quillery: .*; unsaved text kept in $data/quillery-rescue-$name-" "$E2E_TMP/stderr" ||
    e2e_fail "SIG$signal report: $(cat "$E2E_TMP/stderr")"
  e2e_kill_server
done

# SIGPIPE and SIGXFSZ end nothing: the editing goes on and F10 saves.
start_editing "note_PIPE" "still here after"
kill -PIPE "$pid"
kill -XFSZ "$pid"
e2e_type " SIGPIPE and SIGXFSZ"
e2e_wait_for "still here after SIGPIPE and SIGXFSZ"
kill -0 "$pid" || e2e_fail "SIGPIPE or SIGXFSZ ended the program"
e2e_keys F10
e2e_wait_for "What File do you want to edit?"
e2e_keys Escape
e2e_wait_for " QUIT "
e2e_keys End Enter
wait_for_file "$E2E_TMP/stty.after"
[[ $(cat "$E2E_TMP/status") == 0 ]] || e2e_fail "QUIT after SIGPIPE: status $(cat "$E2E_TMP/status")"
cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" || e2e_fail "terminal modes not restored at QUIT"
# The rescue files of the runs above wait beside the database: QUIT says so.
waiting=$(find "$data" -maxdepth 1 -name 'quillery-rescue-*.txt' | wc -l)
[[ $(cat "$E2E_TMP/stderr") == "quillery: $waiting rescued texts wait in $data (quillery-rescue-*.txt)" ]] ||
  e2e_fail "QUIT report: $(cat "$E2E_TMP/stderr")"
e2e_kill_server

# Nothing to rescue: at the main menu, and in the editor with nothing typed.
count_rescues() { find "$data" -name 'quillery-rescue-*' 2>/dev/null | wc -l; }
before=$(count_rescues)
rm -f "$E2E_TMP/stty.after"
e2e_start "sh '$E2E_TMP/run.sh'"
e2e_wait_for "Press the spacebar to continue"
e2e_keys Space
e2e_wait_for " EDITOR "
shell_pid=$(e2e_tmux display-message -p -t 0 '#{pane_pid}')
pid=$(pgrep -P "$shell_pid" -x quillery) || e2e_fail "no quillery process under the pane"
kill -HUP "$pid"
wait_for_file "$E2E_TMP/stty.after"
cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" || e2e_fail "terminal modes not restored"
e2e_kill_server
start_editing "untouched" ""
kill -HUP "$pid"
wait_for_file "$E2E_TMP/stty.after"
e2e_kill_server
(($(count_rescues) == before)) || e2e_fail "a rescue file was written with nothing to rescue"

# The terminal itself goes away: the whole tmux session is killed.
name="note_gone"
text="typed into a terminal that vanished"
start_editing "$name" "$text"
e2e_tmux kill-server
for _ in $(seq $((E2E_WAIT * 10))); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && e2e_fail "quillery still runs after its terminal went away"
expect_rescue "$name" "$text"

# None of the unsaved texts went into the database as a note.
if [[ -f "$data/ql1.dat" ]] && grep -qaF "unsaved words" "$data/ql1.dat"; then
  e2e_fail "an unsaved text reached the database"
fi
# A rescued text comes back exactly: the file is UTF-8, --rescued lists it,
# and --replace from it stores the bytes the editor held.
printf 'stored line' | "$E2E_BUILD/quillery" --import "café" || e2e_fail "--import café failed"
start_editing "café" "crème brûlée, über "
kill -HUP "$pid"
wait_for_file "$E2E_TMP/stty.after"
e2e_kill_server
expect_rescue "café" "crème brûlée, über stored line"
rescued=("$data"/quillery-rescue-café-*.txt)
printf 'crème brûlée, über stored line' | cmp - "${rescued[0]}" || e2e_fail "rescue file: $(od -c "${rescued[0]}")"
"$E2E_BUILD/quillery" --rescued | grep -qF $'\tcafé\t'"${rescued[0]}" ||
  e2e_fail "--rescued: $("$E2E_BUILD/quillery" --rescued)"
"$E2E_BUILD/quillery" --replace "café" <"${rescued[0]}" 2>"$E2E_TMP/err" || e2e_fail "--replace café failed"
[[ ! -s $E2E_TMP/err ]] || e2e_fail "--replace café said: $(cat "$E2E_TMP/err")"
"$E2E_BUILD/quillery" --print "café" | cmp - "${rescued[0]}" || e2e_fail "the rescued text came back changed"

echo "hang-up rescue: every text rescued"
