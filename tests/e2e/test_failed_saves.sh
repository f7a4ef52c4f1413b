#!/usr/bin/env bash
# Saves the disk refuses: a full file system (a small tmpfs, when the tests
# run as the superuser) and a file size limit (always). The save ends the
# program with error 1025, the terminal restored; the exact text being saved
# is in the rescue file the message names, and the notes saved before are
# intact. On the full disk a SIGTERM while editing rescues into the next
# place too, and with no place left the report says why for each one. A
# new database that does not fit under the limit is the same
# error, and a database folder that cannot be written is refused at start-up
# with error 1020, before anything is shown.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

tool="$E2E_BUILD/tests/note_store_tool"
mounts=()
cleanup_mounts() {
  local m
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  e2e_cleanup
}
trap cleanup_mounts EXIT

# Before each start: the guard's files of the run before must not answer
# for this one.
forget_last_run() { rm -f "$E2E_TMP/status" "$E2E_TMP/stderr" "$E2E_TMP/stty.before" "$E2E_TMP/stty.after"; }

# Mounts a small tmpfs at $1 (the superuser only); false when it cannot.
mount_small_disk() {
  mkdir -p "$1"
  (($(id -u) == 0)) && mount -t tmpfs -o "size=$2,mode=0700" tmpfs "$1" 2>/dev/null || return 1
  mounts+=("$1")
}

# From the main menu: a new note NAME, TEXT pasted into it, F10.
save_pasted_note() {
  local last=${2##*$'\n'}
  q_menu 1
  q_wait_prompt
  q_open_note "$1"
  printf '%s' "$2" >"$E2E_TMP/paste"
  e2e_tmux load-buffer "$E2E_TMP/paste"
  e2e_tmux paste-buffer -p -r -t 0
  e2e_wait_for "${last:0:40}" 30  # the editor shows the end of the paste
  e2e_keys F10
}

# After a failed save: status 1, error 1025 first on the report line, the
# terminal as before; prints the rescue file the report names.
expect_disk_full_end() {
  local status report rescued
  status=$(e2e_guarded_status 30)
  [[ $status == 1 ]] || e2e_fail "exit status $status after a save onto a full disk"
  e2e_expect_tty_restored
  report=$(cat "$E2E_TMP/stderr")
  [[ $report == "quillery: error 1025: "* ]] || e2e_fail "report: $report"
  rescued=$(sed -n 's/.*; unsaved text kept in //p' "$E2E_TMP/stderr")
  [[ -n $rescued && -f $rescued ]] || e2e_fail "no rescue file named: $report"
  [[ $(stat -c %a "$rescued") == 600 ]] || e2e_fail "rescue file mode $(stat -c %a "$rescued")"
  echo "$rescued"
}

# The rescue file holds exactly the text.
expect_exact_text() {
  printf '%s' "$2" | cmp -s - "$1" || e2e_fail "rescue file $1 differs from the text being saved"
}

# A text of about $1 bytes in lines, different from run to run.
lines_of_text() {
  local size=$1 text="" i=0
  while ((${#text} < size)); do
    text+="line $i of the text that must survive the failed save $RANDOM"$'\n'
    i=$((i + 1))
  done
  printf '%s' "${text%$'\n'}"
}

# --- a full file system -----------------------------------------------------
work="$E2E_TMP/work"
mkdir -p "$work"
disk="$E2E_TMP/disk"
if mount_small_disk "$disk" 1m; then
  mkdir -m 0700 "$disk/runo"
  echo "drive_D = $disk" >"$work/runo.sys"
  cp "$work/runo.sys" "$disk/runo.sys"
  "$tool" add "$disk/runo/ql1.dat" earlier "a note saved before the disk filled" >/dev/null
  # Fill the disk to its last block.
  dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true
  text="words typed onto a full disk"
  forget_last_run
  E2E_DIR=$work q_start
  q_menu 1
  q_wait_prompt
  q_open_note "onfull"
  e2e_type "$text"
  e2e_wait_for "$text"
  e2e_keys F10
  rescued=$(expect_disk_full_end)
  # The database's folder had no room: the next place, the current folder.
  [[ $(dirname "$rescued") == "$work" ]] || e2e_fail "rescue went to $rescued, not to $work"
  expect_exact_text "$rescued" "$text"
  [[ -z $(find "$disk" -name '*rescue*') ]] || e2e_fail "a rescue file was left on the full disk"
  e2e_cleanup_pane
  # A request to end while editing on the full disk: the same fallback,
  # never an empty rescue file left on the disk.
  text="words typed before SIGTERM on a full disk"
  forget_last_run
  E2E_DIR=$work q_start
  q_menu 1
  q_wait_prompt
  q_open_note "onterm"
  e2e_type "$text"
  e2e_wait_for "$text"
  kill -TERM "$(e2e_program_pid "$E2E_BUILD/quillery")"
  status=$(e2e_guarded_status 30)
  [[ $status == 143 ]] || e2e_fail "exit status $status after SIGTERM"
  e2e_expect_tty_restored
  rescued=$(sed -n 's/^quillery: terminated; unsaved text kept in //p' "$E2E_TMP/stderr")
  [[ $(dirname "$rescued") == "$work" ]] || e2e_fail "report: $(cat "$E2E_TMP/stderr")"
  expect_exact_text "$rescued" "$text"
  [[ -z $(find "$disk" -name '*rescue*') ]] || e2e_fail "a rescue file was left on the full disk"
  e2e_cleanup_pane
  # No place at all: the current folder is the full disk too and $TMPDIR
  # does not exist. The report says so, naming every place and why.
  text="words with nowhere to go"
  forget_last_run
  E2E_DIR=$disk q_start TMPDIR="$E2E_TMP/none"
  q_menu 1
  q_wait_prompt
  q_open_note "nowhere"
  e2e_type "$text"
  e2e_wait_for "$text"
  e2e_keys F10
  status=$(e2e_guarded_status 30)
  [[ $status == 1 ]] || e2e_fail "exit status $status"
  e2e_expect_tty_restored
  [[ $(cat "$E2E_TMP/stderr") == "quillery: error 1025: $disk/runo/ql1.dat: database or disk is full; the unsaved text could not be kept anywhere ($disk/runo: No space left on device; $disk: No space left on device; $E2E_TMP/none: No such file or directory)" ]] ||
    e2e_fail "report: $(cat "$E2E_TMP/stderr")"
  [[ -z $(find "$disk" -name '*rescue*') ]] || e2e_fail "a rescue file was left on the full disk"
  e2e_cleanup_pane
  # The command line's writes on the full disk: 1025, and the piped text is
  # kept in the next place that has room.
  for option in --import --append; do
    text=$(lines_of_text 20000)
    status=0
    (cd "$work" && printf '%s' "$text" | "$E2E_BUILD/quillery" "$option" "piped${option#--}") \
      2>"$E2E_TMP/cli.err" || status=$?
    [[ $status == 1 ]] || e2e_fail "$option onto a full disk: exit status $status"
    grep -q "^quillery: error 1025: " "$E2E_TMP/cli.err" || e2e_fail "$option onto a full disk: $(cat "$E2E_TMP/cli.err")"
    rescued=$(sed -n 's/.*; unsaved text kept in //p' "$E2E_TMP/cli.err")
    [[ $(dirname "$rescued") == "$work" ]] || e2e_fail "$option kept its input in '$rescued'"
    expect_exact_text "$rescued" "$text"
  done
  [[ -z $(find "$disk" -name '*rescue*') ]] || e2e_fail "a rescue file was left on the full disk"
  rm -f "$disk/filler"
  [[ $("$tool" show "$disk/runo/ql1.dat" earlier) == "a note saved before the disk filled" ]] ||
    e2e_fail "the earlier note was not kept"
  "$tool" show "$disk/runo/ql1.dat" onfull >/dev/null && e2e_fail "the failed save was reported as stored"
  rm -f "$work/runo.sys"
else
  echo "full disk: skipped (mounting a tmpfs needs the superuser)"
fi

# --- a file size limit --------------------------------------------------------
data="$XDG_DATA_HOME/quillery/D/runo"
mkdir -p -m 0700 "$XDG_DATA_HOME/quillery" "$XDG_DATA_HOME/quillery/D" "$data"
"$tool" add "$data/ql1.dat" earlier "a note saved before the limit" \
  second "$(lines_of_text 40000)" >/dev/null
before=$(stat -c %s "$data/ql1.dat")
# Room for a few more pages of the database, not for the new text; the
# rescue file, smaller than the limit, fits.
limit=$((before + 20000))
text=$(lines_of_text 60000)
forget_last_run
E2E_DIR=$work q_start prlimit --fsize=$limit
save_pasted_note "big" "$text"
rescued=$(expect_disk_full_end)
[[ $(dirname "$rescued") == "$data" ]] || e2e_fail "rescue went to $rescued, not beside the database"
expect_exact_text "$rescued" "$text"
e2e_cleanup_pane
[[ $("$tool" show "$data/ql1.dat" earlier) == "a note saved before the limit" ]] ||
  e2e_fail "the earlier note was not kept"
"$tool" show "$data/ql1.dat" big >/dev/null && e2e_fail "the failed save was reported as stored"

# At first start the new database itself does not fit.
export XDG_DATA_HOME="$E2E_TMP/fresh"
forget_last_run
e2e_start_guarded "prlimit --fsize=4096 $E2E_BUILD/quillery"
e2e_wait_for "Press the spacebar to continue"
e2e_keys Space
status=$(e2e_guarded_status 30)
[[ $status == 1 ]] || e2e_fail "exit status $status for a new database over the limit"
e2e_expect_tty_restored
grep -q "^quillery: error 1025: .*ql1.dat: database or disk is full" "$E2E_TMP/stderr" ||
  e2e_fail "report: $(cat "$E2E_TMP/stderr")"
e2e_cleanup_pane
# Without the limit the next start makes the store and reaches the menu.
forget_last_run
q_start
q_quit 0

# --- a database folder that cannot be written -----------------------------------
locked="$E2E_TMP/locked"
if mount_small_disk "$locked" 64k; then
  mkdir -m 0700 "$locked/runo"
  mount -o remount,ro "$locked"
  reason="Read-only file system"
elif (($(id -u) != 0)); then
  mkdir -p "$locked/runo"
  chmod 0500 "$locked/runo"
  reason="Permission denied"
else
  locked=""
  echo "read-only folder: skipped (no tmpfs could be mounted)"
fi
if [[ -n $locked ]]; then
  echo "drive_D = $locked" >"$work/runo.sys"
  forget_last_run
  E2E_DIR=$work e2e_start_guarded "$E2E_BUILD/quillery"
  status=$(e2e_guarded_status 30)
  [[ $status == 1 ]] || e2e_fail "exit status $status for a read-only database folder"
  e2e_expect_tty_restored
  [[ $(cat "$E2E_TMP/stderr") == "quillery: error 1020: $locked/runo: the database's folder cannot be written ($reason); the database and its journal need it" ]] ||
    e2e_fail "report: $(cat "$E2E_TMP/stderr")"
  e2e_expect_screen_lacks "Press the spacebar"
  e2e_cleanup_pane
  chmod 0700 "$locked/runo" 2>/dev/null || true
fi
echo "failed saves: every text kept"
