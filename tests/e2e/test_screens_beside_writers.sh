#!/usr/bin/env bash
# The screens beside another writer: a note changed by --append while it is
# open in the editor, then F10: this text is stored, the other is kept as a
# version, and the status line says so and names the command that shows it.
# Esc after a change keeps the text left as a version marked discarded.
# Needs writes beside the screens (a lock per write) and the history of
# versions: a program without them is reported as skipped (status 77).
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
cd "$E2E_TMP"

printf 'line one\n' | "$q" --import memo || e2e_fail "could not make memo"
status=0
"$q" --history memo >/dev/null 2>&1 || status=$?
if ((status == 2)); then
  echo "skipped: this program keeps no history of versions (--history)"
  exit 77
fi

# Succeeds when one version of NAME, printed, is TEXT (byte for byte); the
# version's event, when given, must be EVENT.
has_version() { # NAME TEXT [EVENT]
  local number time size event got
  while IFS=$'\t' read -r number time size event; do
    [[ -z ${3:-} || $event == "$3" ]] || continue
    got=$("$q" --print "$1" --version "$number"; echo .)
    [[ ${got%.} == "$2" ]] && return 0
  done < <("$q" --history "$1")
  return 1
}

q_start
q_menu 1
q_wait_prompt

# Esc after a change: nothing stored, the text left kept as discarded.
q_open_note memo
e2e_type "dropped "
q_wait_editor "+dropped line one"
e2e_keys Escape
q_wait_prompt
"$q" --print memo | cmp -s - <(printf 'line one\n') || e2e_fail "Esc stored: $("$q" --print memo)"
has_version memo $'dropped line one\n' discarded ||
  e2e_fail "no discarded version: $("$q" --history memo)"

# Another writer appends while the note is open; F10 stores this text.
q_open_note memo
e2e_type "mine "
q_wait_editor "+mine line one"
status=0
echo "call bob" | "$q" --append memo 2>"$E2E_TMP/append.err" || status=$?
if ((status != 0)) && grep -q "error 1028" "$E2E_TMP/append.err"; then
  e2e_keys Escape
  q_wait_prompt
  e2e_keys Escape
  q_wait_menu
  q_quit 0
  echo "skipped: this program refuses writes while the screens run"
  exit 77
fi
((status == 0)) || e2e_fail "--append beside the screens: exit status $status: $(cat "$E2E_TMP/append.err")"
e2e_keys F10
q_wait_prompt "24=*Changed elsewhere while open: saved, other kept: quillery --history memo*"
"$q" --print memo | cmp -s - <(printf 'mine line one\n') ||
  e2e_fail "memo holds: $("$q" --print memo)"
has_version memo $'line one\ncall bob\n' || e2e_fail "the appended text is not kept: $("$q" --history memo)"
e2e_keys Escape
q_wait_menu
q_quit 0
echo "ok"
