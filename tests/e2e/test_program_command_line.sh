#!/usr/bin/env bash
# The command line: --help and --version, a wrong argument, and settings
# read from runo.sys in the current directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery

out=$("$q" --help) || e2e_fail "--help exit status $?"
grep -q "Usage: quillery" <<<"$out" || e2e_fail "--help text: $out"
out=$("$q" --version) || e2e_fail "--version exit status $?"
[[ $out == "quillery 1.5" ]] || e2e_fail "--version text: $out"

out=$("$q" -h) || e2e_fail "-h exit status $?"
grep -q "Usage: quillery" <<<"$out" || e2e_fail "-h text: $out"

# A wrong command line names what was wrong, then the usage.
for args in "--bogus" "notes.txt" "--help extra" "-x" "--print groceries extra"; do
  status=0
  # shellcheck disable=SC2086
  "$q" $args >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
  [[ $status == 2 ]] || e2e_fail "'$args': exit status $status"
  [[ ! -s $E2E_TMP/out ]] || e2e_fail "'$args': wrote on standard output"
  grep -q "Usage: quillery" "$E2E_TMP/err" || e2e_fail "'$args': no usage on standard error"
done
said=$("$q" -x 2>&1) && e2e_fail "-x succeeded"
[[ ${said%%$'\n'*} == "quillery: unknown option -x" ]] || e2e_fail "-x: $said"
said=$("$q" --print groceries extra 2>&1) && e2e_fail "--print with two arguments succeeded"
[[ ${said%%$'\n'*} == "quillery: --print takes one NAME" ]] || e2e_fail "--print with two arguments: $said"

# A malformed runo.sys ends the program before the screen starts.
mkdir -p "$E2E_TMP/bad"
printf 'drive_D = %s\nnonsense\n' "$E2E_TMP" >"$E2E_TMP/bad/runo.sys"
status=0
(cd "$E2E_TMP/bad" && "$q" </dev/null >"$E2E_TMP/out" 2>"$E2E_TMP/err") || status=$?
[[ $status == 1 ]] || e2e_fail "bad runo.sys: exit status $status"
grep -q "error 1030" "$E2E_TMP/err" || e2e_fail "bad runo.sys: $(cat "$E2E_TMP/err")"

# runo.sys mapping drive D: puts the database in that folder.
mkdir -p "$E2E_TMP/mapped/drive/runo"
printf '# notes on a mapped drive\ndrive_d = %s\n' "$E2E_TMP/mapped/drive" >"$E2E_TMP/mapped/runo.sys"
E2E_DIR="$E2E_TMP/mapped" q_start
[[ -f $E2E_TMP/mapped/drive/runo/ql1.dat ]] || e2e_fail "no database on the mapped drive"
[[ ! -e $E2E_DB ]] || e2e_fail "the default drive was used despite the mapping"
q_quit 0

# A mapped drive whose runo folder is missing: the database cannot be
# created (error 1027) once the title box is passed; the terminal is restored.
mkdir -p "$E2E_TMP/missing"
printf 'drive_D = %s\n' "$E2E_TMP/missing/nowhere" >"$E2E_TMP/missing/runo.sys"
E2E_DIR="$E2E_TMP/missing" e2e_start_guarded "$q"
e2e_wait_for "Press the spacebar to continue"
e2e_keys Space
status=$(e2e_guarded_status)
[[ $status == 1 ]] || e2e_fail "missing folder: exit status $status"
grep -qF "quillery: error 1027: $E2E_TMP/missing/nowhere" "$E2E_TMP/stderr" ||
  e2e_fail "error report: $(cat "$E2E_TMP/stderr")"
e2e_expect_tty_restored
echo "ok"
