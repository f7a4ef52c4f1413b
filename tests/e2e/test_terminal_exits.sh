#!/usr/bin/env bash
# Every way the program ends leaves the terminal as it was found, with the
# right exit status: the end key, a fatal error, an exception, a crash,
# SIGTERM and SIGHUP (which rescue unsaved text), and Ctrl-Break.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
keytest="$E2E_BUILD/tests/quillery_keytest"

# Runs the key test program with its arguments, lets trigger end it, and
# checks the exit status and the terminal modes afterwards.
run_case() {
  local name=$1 expected=$2 trigger=$3
  shift 3
  e2e_cleanup
  e2e_setup "$E2E_BUILD"
  e2e_start_guarded "$keytest $*"
  e2e_wait_for "Keys are shown"
  eval "$trigger"
  local status
  status=$(e2e_guarded_status)
  [[ $status == "$expected" ]] || e2e_fail "$name: exit status $status, not $expected"
  e2e_expect_tty_restored
}

program_pid() {
  local pid
  pid=$(e2e_program_pid "$keytest")
  [[ -n $pid ]] || e2e_fail "no program running"
  echo "$pid"
}

run_case "end key" 0 "e2e_keys C-q"
run_case "exit status" 3 "e2e_keys x" --do x exit:3

run_case "fatal error" 1 "e2e_keys f" --do f fatal:1016
grep -qx "quillery: error 1016: test failure on request" "$E2E_TMP/stderr" ||
  e2e_fail "fatal error report: $(cat "$E2E_TMP/stderr")"

run_case "exception" 70 "e2e_keys t" --do t throw
grep -q "internal error: test exception on request" "$E2E_TMP/stderr" || e2e_fail "exception report"

run_case "segmentation fault" 139 "e2e_keys s" --do s segv
run_case "abort" 134 "e2e_keys a" --do a abort

run_case "SIGTERM" 143 'e2e_keys r; e2e_wait_for "key #1: 114"; kill -TERM "$(program_pid)"' --do r rescue:keep-me
grep -q "terminated; unsaved text kept in" "$E2E_TMP/stderr" || e2e_fail "SIGTERM report: $(cat "$E2E_TMP/stderr")"
rescued=$(ls "$E2E_TMP"/quillery-rescue-keytest-*.txt 2>/dev/null | head -1)
[[ -n $rescued && $(cat "$rescued") == keep-me ]] || e2e_fail "no rescue file after SIGTERM"

run_case "SIGHUP" 129 'kill -HUP "$(program_pid)"'

# Ctrl-C is a key while break checking is off; with it on it ends the
# program, and so does a SIGINT.
run_case "Ctrl-C with checking on" 130 "e2e_keys C-c" --break-on
grep -q "interrupted" "$E2E_TMP/stderr" || e2e_fail "interruption report"
run_case "SIGINT with checking on" 130 'kill -INT "$(program_pid)"' --break-on
run_case "SIGINT remembered, then checking on" 130 \
  'kill -INT "$(program_pid)"; e2e_keys x; e2e_wait_for "key #1: 120"; e2e_keys b' --do b break-on

echo "every way out restores the terminal"
