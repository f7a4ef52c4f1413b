#!/usr/bin/env bash
# Reading the store beside the screens and after a crash: backups run while
# the screens save, and every save gets in; a journal left by a change cut
# short is played back before any reading option reads, and then each one
# works; a file size limit is error 1025 with nothing under the final name;
# a store of mode 0400 can be read; a backup killed at any point leaves
# either nothing or a whole store under its name.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
tool=$E2E_BUILD/tests/note_store_tool
cd "$E2E_TMP"

# Succeeds when FILE is a whole, sound store: it is put where a store of its
# own is looked for, and --check says so.
store_ok() {
  local place=$E2E_TMP/checked
  rm -rf "$place"
  mkdir -p "$place/runo"
  cp "$1" "$place/runo/ql1.dat"
  printf 'drive_D = %s\n' "$place" >"$place/runo.sys"
  [[ $(cd "$place" && "$q" --check 2>&1) == ok ]]
}

# A large store: eight notes of 4 MB.
mkdir "$E2E_TMP/large"
for n in 1 2 3 4 5 6 7 8; do
  head -c 3000000 /dev/urandom | base64 -w 79 >"$E2E_TMP/large/Large $n.txt"
done
"$q" --import-all "$E2E_TMP/large" >/dev/null || e2e_fail "could not fill the store"
rm -rf "$E2E_TMP/large"

# Backups one after another while the screens save three notes: every
# backup is a whole store and every save is kept.
q_start
q_menu 1
q_wait_prompt
mkdir "$E2E_TMP/during"
(
  n=0
  until [[ -e $E2E_TMP/saves.done ]] || ((n >= 200)); do
    n=$((n + 1))
    "$q" --backup "$E2E_TMP/during/copy-$n.dat" 2>>"$E2E_TMP/backup.errors" ||
      echo "backup $n: exit status $?" >>"$E2E_TMP/backup.errors"
  done
  touch "$E2E_TMP/backups.done"
) &
backups=$!
for n in 1 2 3; do
  q_open_note "Saved $n"
  e2e_type "saved while backing up $n"
  e2e_keys F10
  q_wait_prompt
done
touch "$E2E_TMP/saves.done"
e2e_wait_until "the backups to end" 120 -- test -e "$E2E_TMP/backups.done"
wait "$backups"
[[ ! -s $E2E_TMP/backup.errors ]] || e2e_fail "a backup failed: $(cat "$E2E_TMP/backup.errors")"
copies=("$E2E_TMP"/during/copy-*.dat)
((${#copies[@]} >= 2)) || e2e_fail "only ${#copies[@]} backups ran during the saves"
store_ok "${copies[0]}" || e2e_fail "the first backup is no sound store"
store_ok "${copies[-1]}" || e2e_fail "the last backup is no sound store"
rm -rf "$E2E_TMP/during"
e2e_keys Escape
q_wait_menu
q_quit 0
for n in 1 2 3; do
  [[ $("$q" --print "Saved $n") == "saved while backing up $n" ]] || e2e_fail "save $n was lost"
done
[[ $("$q" --check) == ok ]] || e2e_fail "the store is not sound after the saves"

# A change cut short leaves a journal to play back. Each reading option,
# each time on a store just cut short, plays it back first and then reads
# the notes as last saved.
expected_list=$("$q" --list)
"$tool" cut-short "$E2E_DB" || e2e_fail "could not cut a change short"
[[ -s $E2E_DB-journal ]] || e2e_fail "the change cut short left no journal"
cp -p "$E2E_DB" "$E2E_TMP/crashed.dat"
cp -p "$E2E_DB-journal" "$E2E_TMP/crashed.dat-journal"
crashed() {
  cp -p "$E2E_TMP/crashed.dat" "$E2E_DB"
  cp -p "$E2E_TMP/crashed.dat-journal" "$E2E_DB-journal"
}
crashed
[[ $("$q" --list) == "$expected_list" ]] || e2e_fail "--list after a crash: $("$q" --list 2>&1)"
crashed
[[ $("$q" --print "Saved 2") == "saved while backing up 2" ]] || e2e_fail "--print after a crash"
crashed
[[ $("$q" --check) == ok ]] || e2e_fail "--check after a crash: $("$q" --check 2>&1)"
crashed
"$q" --export-all "$E2E_TMP/after-crash" >/dev/null || e2e_fail "--export-all after a crash failed"
[[ $(cat "$E2E_TMP/after-crash/Saved 3.txt") == "saved while backing up 3" ]] ||
  e2e_fail "--export-all after a crash wrote: $(ls "$E2E_TMP/after-crash")"
rm -rf "$E2E_TMP/after-crash"
crashed
"$q" --backup "$E2E_TMP/after-crash.dat" || e2e_fail "--backup after a crash failed"
store_ok "$E2E_TMP/after-crash.dat" || e2e_fail "the backup after a crash is no sound store"
rm -f "$E2E_TMP/after-crash.dat"
[[ ! -s $E2E_DB-journal ]] || e2e_fail "the journal was not played back"

# Under a file size limit, a backup and an export end with 1025 (not by
# SIGXFSZ) and leave nothing under a final name.
status=0
(ulimit -f 1000 && exec "$q" --backup "$E2E_TMP/limited.dat") 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] || e2e_fail "--backup under a size limit: exit status $status"
grep -q "error 1025: " "$E2E_TMP/err" || e2e_fail "--backup under a size limit: $(cat "$E2E_TMP/err")"
[[ -z $(ls -A "$E2E_TMP" | grep limited) ]] || e2e_fail "--backup under a size limit left: $(ls -A "$E2E_TMP")"
status=0
(ulimit -f 1000 && exec "$q" --export-all "$E2E_TMP/limited") >/dev/null 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] || e2e_fail "--export-all under a size limit: exit status $status"
grep -q "error 1025: " "$E2E_TMP/err" || e2e_fail "--export-all under a size limit: $(cat "$E2E_TMP/err")"
[[ -z $(ls -A "$E2E_TMP/limited") ]] || e2e_fail "--export-all under a size limit left: $(ls -A "$E2E_TMP/limited")"
rmdir "$E2E_TMP/limited"

# A store of mode 0400 is read by every reading option, as a user who may
# not write it (root may write any file: the options then run as nobody).
ro=$E2E_TMP/read-only
ro_db=$ro/home/.local/share/quillery/D/runo/ql1.dat
mkdir -p "$(dirname "$ro_db")" "$ro/out"
cp "$E2E_DB" "$ro_db"
as_reader() {
  if ((EUID == 0)); then
    setpriv --reuid=65534 --regid=65534 --clear-groups \
      env HOME="$ro/home" XDG_DATA_HOME="$ro/home/.local/share" XDG_CONFIG_HOME="$ro/home/.config" "$@"
  else
    env HOME="$ro/home" XDG_DATA_HOME="$ro/home/.local/share" XDG_CONFIG_HOME="$ro/home/.config" "$@"
  fi
}
if ((EUID == 0)); then
  chmod o+x "$E2E_TMP"
  chown -R 65534:65534 "$ro"
fi
chmod 0400 "$ro_db"
before=$(cksum <"$ro_db")
[[ $(as_reader "$q" --list) == "$expected_list" ]] || e2e_fail "--list of a 0400 store: $(as_reader "$q" --list 2>&1)"
[[ $(as_reader "$q" --print "Saved 1") == "saved while backing up 1" ]] || e2e_fail "--print of a 0400 store"
[[ $(as_reader "$q" --check) == ok ]] || e2e_fail "--check of a 0400 store: $(as_reader "$q" --check 2>&1)"
as_reader "$q" --export-all "$ro/out/notes" >/dev/null || e2e_fail "--export-all of a 0400 store failed"
as_reader "$q" --backup "$ro/out/copy.dat" || e2e_fail "--backup of a 0400 store failed"
[[ $(cksum <"$ro_db") == "$before" && $(stat -c %a "$ro_db") == 400 ]] || e2e_fail "reading changed the 0400 store"
# A journal to play back on a file that may not be written: said plainly.
cp "$E2E_TMP/crashed.dat" "$ro_db"
cp "$E2E_TMP/crashed.dat-journal" "$ro_db-journal"
((EUID != 0)) || chown -R 65534:65534 "$ro"
chmod 0400 "$ro_db"
status=0
as_reader "$q" --list >/dev/null 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] || e2e_fail "--list of a 0400 store with a journal: exit status $status"
grep -q "must be played back before the notes can be read.*cannot be written" "$E2E_TMP/err" ||
  e2e_fail "--list of a 0400 store with a journal: $(cat "$E2E_TMP/err")"
rm -rf "$ro" "$E2E_TMP"/crashed.dat*
chmod 0700 "$E2E_TMP"

# SIGKILL at random points of a backup: under the final name there is
# nothing, or a whole store. (scripts/soak.sh --backup-kills N kills more.)
kills=${E2E_BACKUP_KILLS:-50}
mkdir "$E2E_TMP/killed"
whole=0
for ((kill = 1; kill <= kills; kill++)); do
  "$q" --backup "$E2E_TMP/killed/copy.dat" 2>/dev/null &
  pid=$!
  sleep "$(printf '0.%02d' $((RANDOM % 30)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [[ -e $E2E_TMP/killed/copy.dat ]]; then
    store_ok "$E2E_TMP/killed/copy.dat" || e2e_fail "kill $kill left a broken copy under the final name"
    whole=$((whole + 1))
    rm "$E2E_TMP/killed/copy.dat"
  fi
done
((whole < kills)) || e2e_fail "no kill came before a backup was done"
rm -rf "$E2E_TMP/killed"
echo "ok"
