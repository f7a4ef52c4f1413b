#!/usr/bin/env bash
# Writes from the shell beside the screens: --import, --replace, --append
# and --import-all go through while the screens run, and the screens' name
# list, a note opened and SEARCH show what they wrote. A reader stopped
# with Ctrl-Z (SIGTSTP) while it read the store gives the store back before
# it stops: a save in the screens and an --append go through at once. A
# reader stopped with SIGSTOP keeps its lock: the write fails after its wait
# (QUILLERY_LOCK_WAIT_MS), naming the reader, and keeps the text.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
cd "$E2E_TMP"

"$q" --import Alpha <<<"alpha first" || e2e_fail "could not make Alpha"
"$q" --import Zeta <<<"zeta text" || e2e_fail "could not make Zeta"

q_start
mkdir "$E2E_TMP/incoming"
echo "delta from a folder" >"$E2E_TMP/incoming/Delta.txt"
for write in "--import Gamma:gamma beside" "--replace Alpha:alpha replaced" \
  "--append Alpha:appended beside" "--import-all $E2E_TMP/incoming:"; do
  option=${write%%:*}
  status=0
  # shellcheck disable=SC2086
  "$q" $option <<<"${write#*:}" >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
  [[ $status == 0 ]] || e2e_fail "$option beside the screens: exit status $status: $(cat "$E2E_TMP/err")"
done
[[ $("$q" --print Alpha) == $'alpha replaced\nappended beside' ]] ||
  e2e_fail "Alpha after the writes: $("$q" --print Alpha 2>&1)"

# The name list (EDITOR, Enter) shows the new notes.
q_menu 1
q_wait_prompt
e2e_keys Enter
e2e_wait_screen "+Alpha" "+Delta" "+Gamma" "+Zeta"
e2e_keys Escape
q_wait_prompt
# A note opened shows its text as the shell wrote it.
q_open_note "Alpha"
e2e_wait_screen "+alpha replaced" "+appended beside"
e2e_keys Escape
q_wait_prompt
e2e_keys Escape
q_wait_menu
# An --append while the screens wait at the menu, then SEARCH finds it.
"$q" --append Zeta <<<"xylophone" || e2e_fail "--append Zeta beside the screens failed"
q_menu 2
e2e_wait_for "What word are you looking for?"
e2e_type "xylophone"
e2e_keys Enter
e2e_wait_for "Exact match"
e2e_keys Enter
e2e_wait_screen "+zeta text" "+xylophone"
e2e_keys Escape
q_wait_menu

# A store large enough for --check to read a while: sixteen notes of 4 MB.
mkdir "$E2E_TMP/large"
for n in $(seq 1 16); do
  head -c 3000000 /dev/urandom | base64 -w 79 >"$E2E_TMP/large/Large $n.txt"
done
"$q" --import-all "$E2E_TMP/large" >/dev/null || e2e_fail "could not fill the store"
rm -rf "$E2E_TMP/large"
inode=$(stat -c %i "$E2E_DB")

state_of() { awk '{print $3}' "/proc/$1/stat" 2>/dev/null; }
ended() { [[ $(state_of "$1") == @(|Z|X) ]]; }
stopped_or_ended() { [[ $(state_of "$1") == @(|Z|X|T) ]]; }
holds_store() { grep -Eq "POSIX +ADVISORY +(READ|WRITE) +$1 +[0-9a-f]+:[0-9a-f]+:$inode " /proc/locks; }
# Starts --check and stops it (SIGSTOP) at a moment it holds SQLite's lock
# on the store; its process id in reader.
catch_reader_holding_the_store() {
  local tries i
  for ((tries = 0; tries < 40; tries++)); do
    "$q" --check >"$E2E_TMP/check.out" 2>&1 &
    reader=$!
    for ((i = 0; i < 400; i++)); do
      kill -STOP "$reader" 2>/dev/null || break
      e2e_wait_until "the reader to stop" 10 -- stopped_or_ended "$reader"
      ended "$reader" && break
      holds_store "$reader" && return 0
      kill -CONT "$reader"
      sleep 0.001
    done
    wait "$reader" || true
  done
  e2e_fail "no reader was caught holding the store"
}
# The reader goes on, ends, and found the store sound.
let_reader_finish() {
  kill -CONT "$reader"
  local status=0
  wait "$reader" || status=$?
  [[ $status == 0 && $(cat "$E2E_TMP/check.out") == ok ]] ||
    e2e_fail "the reader after its stop: $status $(cat "$E2E_TMP/check.out")"
}
# Ctrl-Z for a reader that holds the store: it goes on to where it holds
# nothing and stops there. (A stop signal sent while it is stopped would be
# dropped by its SIGCONT: it is sent just after. A reader that ended in
# between is caught anew.)
stopped_holding_nothing() {
  ended "$1" && return 0
  [[ $(state_of "$1") == T ]] && ! holds_store "$1"
}
stop_reader_with_tstp() {
  local tries
  for ((tries = 0; tries < 20; tries++)); do
    catch_reader_holding_the_store
    kill -CONT "$reader"
    kill -TSTP "$reader"
    local waited
    for ((waited = 0; waited < 100; waited++)); do
      stopped_holding_nothing "$reader" && break
      sleep 0.1
    done
    stopped_holding_nothing "$reader" ||
      e2e_fail "the reader did not stop holding nothing: state $(state_of "$reader"), waiting in $(cat "/proc/$reader/wchan" 2>/dev/null), locks: $(grep -E " $reader " /proc/locks)"
    ended "$reader" || return 0
    wait "$reader" || true
  done
  e2e_fail "every reader ended before its stop"
}

# --append beside a reader stopped with Ctrl-Z goes through, well within
# the wait.
stop_reader_with_tstp
start=$(date +%s%N)
status=0
QUILLERY_LOCK_WAIT_MS=30000 "$q" --append Zeta <<<"beside a stopped reader" 2>"$E2E_TMP/err" || status=$?
took=$((($(date +%s%N) - start) / 1000000))
[[ $status == 0 ]] || e2e_fail "--append beside a stopped reader: exit status $status: $(cat "$E2E_TMP/err")"
((took < 3000)) || e2e_fail "--append beside a stopped reader took $took ms"
let_reader_finish
"$q" --print Zeta | grep -q "beside a stopped reader" || e2e_fail "the --append beside a stopped reader is not stored"

# F10 in the screens beside a reader stopped with Ctrl-Z: saved.
q_menu 1
q_wait_prompt
q_open_note "Saved beside"
e2e_type "saved beside a stopped reader"
stop_reader_with_tstp
e2e_keys F10
q_wait_prompt
let_reader_finish
[[ $("$q" --print "Saved beside") == "saved beside a stopped reader" ]] ||
  e2e_fail "the save beside a stopped reader: $("$q" --print "Saved beside" 2>&1)"
e2e_keys Escape
q_wait_menu

# A reader stopped with SIGSTOP keeps its lock: --append waits as long as
# it is told, then fails naming the reader, and keeps the text.
catch_reader_holding_the_store
status=0
QUILLERY_LOCK_WAIT_MS=300 "$q" --append Zeta <<<"kept for later" 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] || e2e_fail "--append beside a held store: exit status $status"
grep -q "quillery: error 1028: .*in use by quillery (process $reader: .*--check)" "$E2E_TMP/err" ||
  e2e_fail "--append beside a held store: $(cat "$E2E_TMP/err")"
kept=("$(dirname "$E2E_DB")"/quillery-rescue-Zeta-*.txt)
[[ $(cat "${kept[0]}") == "kept for later" ]] || e2e_fail "the refused --append kept: $(cat "${kept[0]}")"
rm -f "$(dirname "$E2E_DB")"/quillery-rescue-*.txt
let_reader_finish
"$q" --print Zeta | grep -q "kept for later" && e2e_fail "the refused --append was stored"

q_quit 0

# Writers at once: each looks at the note inside its own write, so no append
# is built on a text another one replaced meanwhile, a note made by several
# at once is made once, and a note deleted by several is deleted once.
"$q" --import Many <<<"many first" || e2e_fail "could not make Many"
"$q" --import Gone <<<"gone soon" || e2e_fail "could not make Gone"
pids=()
for i in $(seq 1 16); do
  "$q" --append Many <<<"many $i" 2>>"$E2E_TMP/at-once.err" &
  pids+=($!)
  "$q" --append Fresh <<<"fresh $i" 2>>"$E2E_TMP/at-once.err" &
  pids+=($!)
  "$q" --delete Gone 2>/dev/null &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
[[ ! -s $E2E_TMP/at-once.err ]] || e2e_fail "writers at once said: $(cat "$E2E_TMP/at-once.err")"
for name in Many Fresh; do
  for i in $(seq 1 16); do
    "$q" --print "$name" | grep -qx "${name,,} $i" ||
      e2e_fail "$name lost '${name,,} $i' among writers at once: $("$q" --print "$name" | tr '\n' ' ')"
  done
done
[[ $("$q" --list) != *Gone* ]] || e2e_fail "Gone is still listed"
[[ $("$q" --history Gone | grep -c $'\tdeleted$') == 1 ]] ||
  e2e_fail "Gone was deleted more than once: $("$q" --history Gone)"
[[ $("$q" --check) == ok ]] || e2e_fail "the store after writers at once: $("$q" --check 2>&1)"
echo "ok"
