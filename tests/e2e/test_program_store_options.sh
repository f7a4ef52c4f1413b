#!/usr/bin/env bash
# The command-line options on the store the screens keep: notes written in
# the editor come out through --list and --print, an imported note opens in
# the editor, the reading options work while the screens have the store,
# the screens going on unharmed, and none of them makes a store that is not
# there (but --import).
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
cd "$E2E_TMP"

# Without a store: the reading options answer as on an empty store, a
# backup has nothing to copy, and none of them makes a file or a folder.
expect_fresh() { # option status stream pattern
  local status=0
  # shellcheck disable=SC2086
  "$q" $1 >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
  [[ $status == "$2" ]] || e2e_fail "$1 without a store: exit status $status"
  grep -q -- "$4" "$E2E_TMP/$3" || e2e_fail "$1 without a store: $(cat "$E2E_TMP/out" "$E2E_TMP/err")"
}
status=0
"$q" --list >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
[[ $status == 0 && ! -s $E2E_TMP/out && ! -s $E2E_TMP/err ]] || e2e_fail "--list without a store: $status $(cat "$E2E_TMP/err")"
expect_fresh "--print a" 1 err "no note is named \"a\" (no notes are stored yet)"
expect_fresh --check 0 out "no database yet"
expect_fresh "--export-all $E2E_TMP/none" 0 err "nothing was exported"
expect_fresh "--backup $E2E_TMP/none.dat" 1 err "nothing to back up"
[[ ! -e $XDG_DATA_HOME/quillery ]] || e2e_fail "an option made the data folder"
[[ ! -e $E2E_TMP/none && ! -e $E2E_TMP/none.dat ]] || e2e_fail "an option wrote without a store"

# Notes written in the screens.
q_start
q_menu 1
q_wait_prompt
q_open_note "Zeta"
e2e_type "last"
e2e_keys F10
q_wait_prompt
q_open_note "Alpha"
e2e_type "café au lait"
e2e_keys Enter
e2e_type "second line"
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu

# While the screens hold the store, the reading options read the notes as
# last saved and change nothing (the writes beside the screens have a test
# of their own).
pid=$(e2e_program_pid "$E2E_BUILD/quillery")
[[ -n $pid ]] || e2e_fail "no process id of the running program"
before=$(cksum <"$E2E_DB")
[[ $("$q" --list) == $'Alpha\nZeta' ]] || e2e_fail "--list while running: $("$q" --list 2>&1)"
[[ $("$q" --print Zeta) == last ]] || e2e_fail "--print while running: $("$q" --print Zeta 2>&1)"
[[ $("$q" --check) == ok ]] || e2e_fail "--check while running: $("$q" --check 2>&1)"
"$q" --export-all "$E2E_TMP/busy" >/dev/null || e2e_fail "--export-all while running failed"
[[ $(cat "$E2E_TMP/busy/Zeta.txt") == last ]] || e2e_fail "--export-all while running: $(ls "$E2E_TMP/busy")"
"$q" --backup "$E2E_TMP/busy.dat" || e2e_fail "--backup while running failed"
[[ $(head -c 15 "$E2E_TMP/busy.dat") == "SQLite format 3" ]] || e2e_fail "--backup while running is no store"
[[ $(cksum <"$E2E_DB") == "$before" ]] || e2e_fail "an option changed the store while running"

# The running program is unaffected: it saves a change and quits as ever.
q_menu 1
q_wait_prompt
q_open_note "Zeta"
e2e_keys End
e2e_type " word"
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu
q_quit 0

# --list and --print: UTF-8, the names in index order, the text as stored.
[[ $("$q" --list) == $'Alpha\nZeta' ]] || e2e_fail "--list: $("$q" --list)"
"$q" --print Alpha >"$E2E_TMP/alpha" || e2e_fail "--print Alpha failed"
printf 'café au lait\nsecond line' | cmp - "$E2E_TMP/alpha" || e2e_fail "--print Alpha: $(od -c "$E2E_TMP/alpha")"
[[ $("$q" --print Zeta) == "last word" ]] || e2e_fail "--print Zeta: $("$q" --print Zeta)"
# Output that cannot be written is an error, not a success.
for option in --list "--print Alpha"; do
  status=0
  # shellcheck disable=SC2086
  "$q" $option >/dev/full 2>"$E2E_TMP/err" || status=$?
  [[ $status == 1 ]] || e2e_fail "$option onto a full disk: exit status $status"
  grep -q "error 1025: standard output" "$E2E_TMP/err" || e2e_fail "$option onto a full disk: $(cat "$E2E_TMP/err")"
done
# Only the first 20 bytes of a name count.
"$q" --import "twenty bytes exactly" <<<"one" || e2e_fail "--import of a long name failed"
[[ $("$q" --print "twenty bytes exactly and more") == "one" ]] || e2e_fail "a longer name did not find the note"
status=0
"$q" --print "alpha" >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] || e2e_fail "--print of a missing note: exit status $status"
[[ ! -s $E2E_TMP/out ]] || e2e_fail "--print of a missing note wrote: $(cat "$E2E_TMP/out")"
grep -qF 'no note is named "alpha"' "$E2E_TMP/err" || e2e_fail "--print of a missing note: $(cat "$E2E_TMP/err")"

# --import makes a new note and --replace gives a stored one a new text,
# each then read in the editor; characters code page 437 lacks are
# replaced, and said so.
printf 'imported \xc3\xbc text\nand a second line' | "$q" --import "Beta" 2>"$E2E_TMP/err" ||
  e2e_fail "--import Beta failed: $(cat "$E2E_TMP/err")"
[[ ! -s $E2E_TMP/err ]] || e2e_fail "--import Beta said: $(cat "$E2E_TMP/err")"
printf 'new text for Zeta \xe2\x82\xac' | "$q" --replace "Zeta" 2>"$E2E_TMP/err" || e2e_fail "--replace Zeta failed"
grep -q "replaced" "$E2E_TMP/err" || e2e_fail "--replace Zeta did not tell of the replaced character"
[[ $("$q" --list) == $'Alpha\nBeta\nZeta\ntwenty bytes exactly' ]] || e2e_fail "--list after imports: $("$q" --list)"
# Input that cannot be read stores nothing.
status=0
"$q" --replace "Beta" <"$E2E_TMP" 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] || e2e_fail "--import of unreadable input: exit status $status"
grep -q "error 1026: standard input" "$E2E_TMP/err" || e2e_fail "--import of unreadable input: $(cat "$E2E_TMP/err")"
"$q" --print Beta | grep -q "imported ü text" || e2e_fail "an unreadable input changed the note"
status=0
"$q" --import "Empty" </dev/null 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] || e2e_fail "--import of nothing as a new note: exit status $status"
[[ $("$q" --list) != *Empty* ]] || e2e_fail "an empty import made a note"

q_start
q_menu 1
q_wait_prompt
q_open_note "Beta"
e2e_wait_screen "+and a second line" "+imported ü text"
e2e_keys Escape
q_wait_prompt
q_open_note "Zeta"
e2e_wait_for "new text for Zeta"
e2e_keys Escape
q_wait_prompt
e2e_keys Escape
q_wait_menu
q_quit 0
echo "ok"
