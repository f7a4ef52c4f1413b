#!/usr/bin/env bash
# quillery --edit NAME with a script as $EDITOR: a changed text is stored
# (line ends and characters converted as --replace converts them), an
# unchanged one writes nothing, a failing editor stores nothing and keeps a
# changed text in a rescue file, a new name makes a note, a note changed
# while the editor runs keeps this text and says how to see the other, a
# name the index would cut runs nothing. The editor gets the terminal.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
tool=$E2E_BUILD/tests/note_store_tool
cd "$E2E_TMP"
export TMPDIR=$E2E_TMP/edits
mkdir -p "$TMPDIR"
unset VISUAL
rescue_folder=$(dirname "$E2E_DB")
rescues() { ls -A "$rescue_folder" 2>/dev/null | grep -c '^quillery-rescue-' || true; }

# An editor script with this body; its file is "$1".
editor() {
  printf '#!/bin/sh\n%s\n' "$1" >"$E2E_TMP/editor.sh"
  chmod +x "$E2E_TMP/editor.sh"
  echo "$E2E_TMP/editor.sh"
}

# One case: NAME, the editor's body, the exit status wanted, a pattern for
# standard error ('' for silence), whether a rescue file is made.
edit_case() {
  local name=$1 body=$2 want_status=$3 pattern=$4 kept=$5 status=0 before
  case_name="$name: $body"
  before=$(rescues)
  EDITOR=$(editor "$body") "$q" --edit "$name" >"$E2E_TMP/out" 2>"$E2E_TMP/err" </dev/null || status=$?
  [[ $status == "$want_status" ]] || e2e_fail "$case_name: exit status $status: $(cat "$E2E_TMP/err")"
  if [[ -z $pattern ]]; then
    [[ ! -s $E2E_TMP/err ]] || e2e_fail "$case_name said: $(cat "$E2E_TMP/err")"
  else
    grep -qF -- "$pattern" "$E2E_TMP/err" || e2e_fail "$case_name: $(cat "$E2E_TMP/err")"
  fi
  if [[ $kept == kept ]]; then
    [[ $(rescues) == $((before + 1)) ]] || e2e_fail "$case_name kept no rescue file"
  else
    [[ $(rescues) == "$before" ]] || e2e_fail "$case_name made a rescue file"
  fi
  [[ -z $(ls -A "$TMPDIR") ]] || e2e_fail "$case_name left $(ls -A "$TMPDIR")"
}
printed_is() { # NAME TEXT
  local got
  got=$("$q" --print "$1"; echo .)
  [[ ${got%.} == "$2" ]] || e2e_fail "after '$case_name': $1 holds '${got%.}'"
}

printf 'first line\n' | "$q" --import memo || e2e_fail "could not make memo"

# Changed: the file holds the text as --print gives it, and what is left is stored.
edit_case memo "cp \"\$1\" '$E2E_TMP/seen'; printf 'caf\\303\\251\\r\\nsecond\\n' >>\"\$1\"" 0 '' no
cmp -s "$E2E_TMP/seen" <(printf 'first line\n') || e2e_fail "the editor saw: $(od -c "$E2E_TMP/seen")"
printed_is memo $'first line\ncafé\nsecond\n'
[[ $("$tool" show "$E2E_DB" memo | od -An -tx1 | tr -d ' \n') == $(printf 'first line\ncaf\202\nsecond\n' | od -An -tx1 | tr -d ' \n') ]] ||
  e2e_fail "memo is stored as $("$tool" show "$E2E_DB" memo | od -c)"

# Unchanged: the store's file is not written at all.
touch -d '2020-01-01' "$E2E_DB"
edit_case memo "true" 0 '' no
[[ $(stat -c %Y "$E2E_DB") == $(date -d '2020-01-01' +%s) ]] || e2e_fail "an unchanged edit wrote the store"

# A failing editor stores nothing; what it changed is in a rescue file.
edit_case memo "echo lost >>\"\$1\"; exit 4" 1 "ended with status 4; nothing was changed (unsaved text kept in $rescue_folder/quillery-rescue-memo-" kept
printed_is memo $'first line\ncafé\nsecond\n'
rescued=$(find "$rescue_folder" -maxdepth 1 -name 'quillery-rescue-memo-*')
[[ $(cat "$rescued") == $'first line\ncafé\nsecond\nlost' ]] || e2e_fail "the rescue file holds: $(cat "$rescued")"
edit_case memo "exit 1" 1 "ended with status 1; nothing was changed" no

# A new name makes a note; left empty, it makes none.
edit_case fresh "printf 'made in the editor' >\"\$1\"" 0 '' no
printed_is fresh 'made in the editor'
edit_case nothing "true" 0 '' no
[[ $("$q" --list) == $'fresh\nmemo' ]] || e2e_fail "the notes are: $("$q" --list)"

# Changed meanwhile: another writer appends while the editor runs; this text
# is stored, the other kept as a version, and the message says how to see it.
edit_case memo "echo 'from elsewhere' | '$q' --append memo; printf 'edited\\n' >\"\$1\"" 0 \
  'the note "memo" was changed elsewhere while it was open in the editor; this text is stored and the other kept (quillery --history memo shows both)' no
printed_is memo $'edited\n'
found=no
while IFS=$'\t' read -r number _ _ _; do
  got=$("$q" --print memo --version "$number"; echo .)
  [[ ${got%.} == $'first line\ncafé\nsecond\nfrom elsewhere\n' ]] && found=yes
done < <("$q" --history memo)
[[ $found == yes ]] || e2e_fail "the appended text is not kept: $("$q" --history memo)"

# A name the index would cut: refused, and no editor runs.
edit_case 2026-12-01-meeting-notes-alpha "touch '$E2E_TMP/ran'" 1 \
  'the name "2026-12-01-meeting-notes-alpha" is longer than 20 bytes and would be stored as "2026-12-01-meeting-n"' no
[[ ! -e $E2E_TMP/ran ]] || e2e_fail "the editor ran for a cut name"

# The editor has the terminal: it reads what is typed there.
editor 'printf "type a line: "; read -r line; printf "%s\n" "$line" >"$1"' >/dev/null
e2e_start_guarded "EDITOR='$E2E_TMP/editor.sh' TMPDIR='$TMPDIR' $q --edit memo"
e2e_wait_for "type a line:"
e2e_type "typed at the terminal"
e2e_keys Enter
status=$(e2e_guarded_status)
[[ $status == 0 ]] || e2e_fail "the editor on the terminal: exit status $status: $(cat "$E2E_TMP/stderr")"
printed_is memo $'typed at the terminal\n'
echo "ok"
