#!/usr/bin/env bash
# Export: the file holds exactly the note's bytes; a second export replaces
# the first; a destination that cannot be created is error 1027.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

q_start
q_menu 1
q_wait_prompt
q_open_note "letters"
e2e_type "abc"
e2e_keys Enter
e2e_type "def"
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu

out=$E2E_TMP/export.txt
q_export_prompt 1 "$out"
e2e_keys Enter
e2e_wait_screen "+Press any key to return to menu." \
  "+The Notes for letters have been transferred to" "+$out."
printf 'abc\ndef' >"$E2E_TMP/expected"
cmp "$out" "$E2E_TMP/expected" || e2e_fail "export differs: $(od -c "$out")"
[[ $(stat -c %s "$out") == 7 ]] || e2e_fail "export is not seven bytes"
e2e_keys Space
q_wait_menu

# Exporting again to the same path leaves one copy.
q_export 1 "$out"
cmp "$out" "$E2E_TMP/expected" || e2e_fail "second export differs: $(od -c "$out")"

# A relative path is relative to the directory the program started in.
q_export 1 "relative.txt"
cmp "$E2E_TMP/relative.txt" "$E2E_TMP/expected" || e2e_fail "relative export differs"

# Esc at the destination prompt creates nothing.
q_export_prompt 1 "$E2E_TMP/never.txt"
e2e_keys Escape
q_wait_menu "-What is the destination File?"
[[ ! -e $E2E_TMP/never.txt ]] || e2e_fail "Esc at the destination created a file"

# A folder that does not exist: the program ends with error 1027, and the
# note saved earlier is on disk.
q_export_prompt 1 "$E2E_TMP/no-such-folder/x.txt"
e2e_keys Enter
status=$(e2e_guarded_status)
[[ $status == 1 ]] || e2e_fail "exit status $status after a bad destination"
grep -qF "quillery: error 1027: $E2E_TMP/no-such-folder/x.txt" "$E2E_TMP/stderr" ||
  e2e_fail "error report: $(cat "$E2E_TMP/stderr")"
e2e_expect_tty_restored
e2e_cleanup_pane

q_start
q_export 1 "$E2E_TMP/after.txt"
cmp "$E2E_TMP/after.txt" "$E2E_TMP/expected" || e2e_fail "note not kept after error 1027"
q_quit 0
echo "ok"
