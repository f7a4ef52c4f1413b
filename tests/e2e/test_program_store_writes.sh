#!/usr/bin/env bash
# Writes from the command line change only what they are asked to: --import
# makes new notes only, --replace and --append change stored ones, a name
# longer than the index keeps is refused, one that is transliterated is said
# and never lands on another note,
# line ends become line feeds, empty input and a text over the limit change
# nothing, and every input that did not get in is kept in a rescue file.
# After each case the whole store is compared byte for byte.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
tool=$E2E_BUILD/tests/note_store_tool
cd "$E2E_TMP"

hex() { od -An -tx1 -v | tr -d ' \n'; }
rescue_folder=$(dirname "$E2E_DB")
# The store as the dump gives it, after a note store tool run on a copy of
# the expected notes (NAME TEXT ...), in their chain order.
expected_dump() {
  local copy=$E2E_TMP/expected/D/runo/ql1.dat
  rm -rf "$E2E_TMP/expected" && mkdir -p "$(dirname "$copy")"
  "$tool" add "$copy" "$@" || e2e_fail "could not make the expected store"
  "$tool" dump "$copy"
}
store_is() { # NAME TEXT ...
  local want got
  want=$(expected_dump "$@")
  got=$("$tool" dump "$E2E_DB")
  [[ $got == "$want" ]] || e2e_fail "store differs after '$case_name':"$'\n'"want $want"$'\n'"got  $got"
}
rescues() { ls -A "$rescue_folder" 2>/dev/null | grep -c '^quillery-rescue-' || true; }

# One case: NAME, the expected exit status, a pattern for standard error
# ('' for silence), and whether its input must be kept in a rescue file; the
# input is on standard input.
write_case() {
  local option=$1 name=$2 want_status=$3 pattern=$4 kept=$5 status=0 before
  case_name="$option $name"
  before=$(rescues)
  "$q" "$option" "$name" >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
  [[ $status == "$want_status" ]] || e2e_fail "$case_name: exit status $status: $(cat "$E2E_TMP/err")"
  if [[ -z $pattern ]]; then
    [[ ! -s $E2E_TMP/err ]] || e2e_fail "$case_name said: $(cat "$E2E_TMP/err")"
  else
    grep -qF -- "$pattern" "$E2E_TMP/err" || e2e_fail "$case_name: $(cat "$E2E_TMP/err")"
  fi
  [[ ! -s $E2E_TMP/out ]] || e2e_fail "$case_name wrote: $(cat "$E2E_TMP/out")"
  if [[ $kept == kept ]]; then
    [[ $(rescues) == $((before + 1)) ]] || e2e_fail "$case_name kept no rescue file"
    grep -qF "unsaved text kept in $rescue_folder/quillery-rescue-" "$E2E_TMP/err" ||
      e2e_fail "$case_name did not name its rescue file: $(cat "$E2E_TMP/err")"
  else
    [[ $(rescues) == "$before" ]] || e2e_fail "$case_name made a rescue file"
  fi
}

long_a=2026-12-01-meeting-notes-alpha
long_b=2026-12-01-meeting-notes-beta
stored_long=${long_a:0:20}

printf 'a\n' | write_case --import "$stored_long" 0 '' no
store_is "$stored_long" $'a\n'
# A name longer than the index keeps would land on whatever note holds its
# first 20 bytes: every write refuses it, names the form to give, and keeps
# the input; the stored note is untouched.
cut="is longer than 20 bytes and would be stored as \"$stored_long\", which may name another note"
for option in --import --replace --append; do
  printf 'b\n' | write_case "$option" "$long_b" 1 "$cut" kept
  printf 'c\n' | write_case "$option" "$long_a" 1 "$cut" kept
done
printf 'new\n' | write_case --append 2026-12-01-meeting-notes-gamma 1 "is longer than 20 bytes" kept
store_is "$stored_long" $'a\n'
[[ $(find "$rescue_folder" -name 'quillery-rescue-2026-12-01-meeting-notes-beta-*' | wc -l) == 3 ]] ||
  e2e_fail "the refused inputs are not each in a rescue file named after the given name"
printf 'nihon' | write_case --import '日本' 0 'is stored as "??"' no
printf 'china' | write_case --import '中国' 1 'a note is named "??" already' kept
store_is "$stored_long" $'a\n' '??' nihon
printf 'new text' | write_case --import inbox 0 '' no
printf 'other text' | write_case --import inbox 1 '--replace NAME replaces its text' kept
store_is "$stored_long" $'a\n' '??' nihon inbox 'new text'

# Empty input changes nothing, as a new note or over a stored one.
write_case --replace inbox 1 "standard input is empty; nothing was changed" no </dev/null
write_case --import empty 1 "standard input is empty; nothing was changed" no </dev/null
true | write_case --append inbox 1 "standard input is empty" no
store_is "$stored_long" $'a\n' '??' nihon inbox 'new text'

# --append adds a line feed only where the text does not end in one, and
# makes a note that is not there; --replace keeps the note's place.
echo "call bob" | write_case --append inbox 0 '' no
echo "buy milk" | write_case --append inbox 0 '' no
echo "first" | write_case --append todo 0 '' no
printf 'replaced' | write_case --replace '??' 0 '' no
store_is "$stored_long" $'a\n' '??' replaced inbox $'new text\ncall bob\nbuy milk\n' todo $'first\n'
printf 'x' | write_case --replace missing 1 'no note is named "missing" (--import NAME makes one)' kept

# Line ends: CRLF and a lone CR become line feeds, as a paste does.
printf 'Title\r\nline\r\nold mac\rend' | write_case --import crlf 0 '' no
[[ $("$tool" show "$E2E_DB" crlf | hex) == $(printf 'Title\nline\nold mac\nend' | hex) ]] ||
  e2e_fail "CRLF input was stored as $("$tool" show "$E2E_DB" crlf | od -c)"
"$q" --print crlf | cmp - <(printf 'Title\nline\nold mac\nend') || e2e_fail "--print crlf differs"

# A text over the editor's limit is refused whole, however it comes.
dump_before=$("$tool" dump "$E2E_DB")
status=0
head -c $((64 * 1024 * 1024 + 1)) /dev/zero | tr '\0' x | "$q" --import huge 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] || e2e_fail "a text over the limit: exit status $status"
grep -q "error 2008: .*64 MiB" "$E2E_TMP/err" || e2e_fail "a text over the limit: $(cat "$E2E_TMP/err")"
head -c $((64 * 1024 * 1024 - 4)) /dev/zero | tr '\0' x >"$E2E_TMP/big"
status=0
"$q" --append todo <"$E2E_TMP/big" 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] || e2e_fail "an append beyond the limit: exit status $status"
grep -q "would grow beyond 64 MiB" "$E2E_TMP/err" || e2e_fail "an append beyond the limit: $(cat "$E2E_TMP/err")"
rm -f "$E2E_TMP/big" "$rescue_folder"/quillery-rescue-todo-*
[[ $("$tool" dump "$E2E_DB") == "$dump_before" ]] || e2e_fail "a refused long text changed the store"

# A rescued input comes back exactly: its file holds the input's bytes.
rescued=$(find "$rescue_folder" -maxdepth 1 -name 'quillery-rescue-inbox-*')
[[ $(cat "$rescued") == "other text" ]] || e2e_fail "the rescue file holds: $(cat "$rescued")"
"$q" --rescued | grep -qF $'\tinbox\t'"$rescued" || e2e_fail "--rescued: $("$q" --rescued)"

# Usage errors name what was wrong, and store nothing.
status=0
"$q" --import "" <<<"text" 2>"$E2E_TMP/err" || status=$?
[[ $status == 2 ]] && grep -q "the name is empty" "$E2E_TMP/err" || e2e_fail "--import \"\": $status $(cat "$E2E_TMP/err")"
echo "ok"
