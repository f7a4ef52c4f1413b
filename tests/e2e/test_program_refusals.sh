#!/usr/bin/env bash
# What the program refuses at its start, and how it says so: a runo.sys
# that is not a regular file, a runo.sys whose text would drive the
# terminal, a terminal that cannot address its cursor, a database that is a
# link to nothing. None of them may hang; each ends with status 1 and one
# readable line on standard error.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery

# Runs quillery in folder $1 without a terminal, stopped after 10 seconds
# at most; prints the exit status (124 when it had to be stopped).
run_in() {
  local status=0
  (cd "$1" && timeout 10 "$q" </dev/null >"$E2E_TMP/out" 2>"$E2E_TMP/err") || status=$?
  echo "$status"
}

# A pipe named runo.sys, with no writer, would block a plain open for good.
mkdir -p "$E2E_TMP/fifo"
mkfifo "$E2E_TMP/fifo/runo.sys"
status=$(run_in "$E2E_TMP/fifo")
[[ $status == 1 ]] || e2e_fail "runo.sys pipe: exit status $status"
grep -qF "error 1030: runo.sys: not a regular file" "$E2E_TMP/err" ||
  e2e_fail "runo.sys pipe: $(cat "$E2E_TMP/err")"

mkdir -p "$E2E_TMP/folder/runo.sys"
status=$(run_in "$E2E_TMP/folder")
[[ $status == 1 ]] || e2e_fail "runo.sys folder: exit status $status"
grep -qF "error 1030: runo.sys: a folder" "$E2E_TMP/err" ||
  e2e_fail "runo.sys folder: $(cat "$E2E_TMP/err")"

# A settings line holding terminal controls is quoted with visible escapes:
# no escape byte or bell reaches standard error.
mkdir -p "$E2E_TMP/evil"
printf '\x1b]2;TITLE\x07\x1b[2J evil = 1\n' >"$E2E_TMP/evil/runo.sys"
status=$(run_in "$E2E_TMP/evil")
[[ $status == 1 ]] || e2e_fail "runo.sys controls: exit status $status"
grep -qF 'runo.sys, line 1: unknown setting "\x1b]2;TITLE\x07\x1b[2J evil"' "$E2E_TMP/err" ||
  e2e_fail "runo.sys controls: $(cat -v "$E2E_TMP/err")"
if LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$E2E_TMP/err"; then
  e2e_fail "control bytes on standard error: $(cat -v "$E2E_TMP/err")"
fi

# A terminal without cursor addressing is refused before anything is drawn.
for type in dumb; do
  e2e_start_guarded "TERM=$type $q"
  status=$(e2e_guarded_status)
  [[ $status == 1 ]] || e2e_fail "TERM=$type: exit status $status"
  grep -qF "quillery: the terminal type '$type' cannot move the cursor" "$E2E_TMP/stderr" ||
    e2e_fail "TERM=$type: $(cat "$E2E_TMP/stderr")"
  e2e_expect_tty_restored
  [[ ! -e $E2E_DB ]] || e2e_fail "TERM=$type: the store was opened"
  e2e_cleanup_pane
  rm -f "$E2E_TMP/stty.after"
done
# A database that is a link to nothing is one that cannot be opened, named
# as the link; no new store is made where the link points.
mkdir -p "$(dirname "$E2E_DB")"
ln -s "$E2E_TMP/moved-away.dat" "$E2E_DB"
e2e_start_guarded "$q"
e2e_wait_for "Press the spacebar to continue"
e2e_keys Space
status=$(e2e_guarded_status)
[[ $status == 1 ]] || e2e_fail "dangling link: exit status $status"
grep -qF "quillery: error 1020: $E2E_DB: a link to a file that does not exist" "$E2E_TMP/stderr" ||
  e2e_fail "dangling link: $(cat "$E2E_TMP/stderr")"
[[ ! -e $E2E_TMP/moved-away.dat ]] || e2e_fail "dangling link: a store was made at its target"
e2e_expect_tty_restored
echo "ok"
