#!/usr/bin/env bash
# Every version kept: a note written by the screens (F2, then F10) and by
# each write option, then --history and --print --version give back each
# text byte for byte; a delete in UTILITIES and by --delete, then --deleted
# and --restore; --forget leaves none of the forgotten bytes in the store's
# files; names longer than 20 bytes are refused by every write of the
# history, with nothing changed.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

Q=$E2E_BUILD/quillery
out=$E2E_TMP/out
mkdir -p "$out"

# The texts of the note "hist", one per write, in UTF-8 as --print gives them.
expect() { printf '%s' "$2" >"$out/expected-$1"; }

q_start
q_menu 1
q_wait_prompt
q_open_note "hist"
e2e_type "café crème"
e2e_wait_for "café crème"
e2e_keys F2
e2e_wait_screen "+Saved" "+F10-Save & Exit"
expect 1 "café crème"
e2e_type " brûlée"
e2e_wait_for "café crème brûlée"
e2e_keys F10
q_wait_prompt
expect 2 "café crème brûlée"
e2e_keys Escape
q_wait_menu

# A read beside the screens: both saves are there.
"$Q" --history hist >"$out/history-screens" || e2e_fail "--history beside the screens"
[[ $(cut -f4 "$out/history-screens" | tr '\n' ' ') == "saved saved " ]] ||
  e2e_fail "events after the screens' saves: $(cat "$out/history-screens")"

# A second note, deleted in UTILITIES.
q_menu 1
q_wait_prompt
q_open_note "gone"
e2e_type "deleted in the menu"
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu
q_menu 4
e2e_wait_for "Vital Statistics"
e2e_keys Down Down Enter
e2e_wait_for "Select File Name"
e2e_keys Enter # gone, first in the list
e2e_wait_for "Are you sure?"
e2e_keys Enter # Yes
q_wait_menu "-Are you sure?"
q_quit 0

# Each write option on "hist".
printf 'replaced, à la carte\n' | "$Q" --replace hist || e2e_fail "--replace"
expect 3 $'replaced, à la carte\n'
printf 'appended' | "$Q" --append hist || e2e_fail "--append"
expect 4 $'replaced, à la carte\nappended'
"$Q" --delete hist || e2e_fail "--delete"
expect 5 $'replaced, à la carte\nappended'
printf 'imported anew\n' | "$Q" --import hist || e2e_fail "--import after the delete"
expect 6 $'imported anew\n'
mkdir -p "$E2E_TMP/folder"
printf 'from a folder, naïve\n' >"$E2E_TMP/folder/hist.txt"
"$Q" --import-all "$E2E_TMP/folder" >/dev/null || e2e_fail "--import-all"
expect 7 $'from a folder, naïve\n'

"$Q" --history hist >"$out/history" || e2e_fail "--history"
[[ $(cut -f4 "$out/history" | tr '\n' ' ') == "saved saved replaced appended deleted imported imported " ]] ||
  e2e_fail "events: $(cat "$out/history")"
# TIME in ISO 8601 with the offset, SIZE the bytes as stored (é is one byte).
! grep -Ev $'^[0-9]+\t[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}\t[0-9]+\t[a-z]+$' \
  "$out/history" || e2e_fail "a line not VERSION TIME SIZE EVENT: $(cat "$out/history")"
[[ $(cut -f3 "$out/history" | tr '\n' ' ') == "10 17 21 29 29 14 21 " ]] ||
  e2e_fail "sizes: $(cat "$out/history")"
mapfile -t numbers < <(cut -f1 "$out/history")
for i in 1 2 3 4 5 6 7; do
  "$Q" --print hist --version "${numbers[i - 1]}" >"$out/version-$i" || e2e_fail "--print --version ${numbers[i - 1]}"
  cmp "$out/version-$i" "$out/expected-$i" || e2e_fail "version $i: $(od -c "$out/version-$i")"
done
"$Q" --print hist >"$out/current"
cmp "$out/current" "$out/expected-7" || e2e_fail "the current text"

# --restore: the first text back, a new version of its own; restoring the
# current text changes nothing.
"$Q" --restore hist --version "${numbers[0]}" || e2e_fail "--restore"
"$Q" --print hist >"$out/restored"
cmp "$out/restored" "$out/expected-1" || e2e_fail "restored: $(od -c "$out/restored")"
[[ $("$Q" --history hist | tail -1 | cut -f4) == restored ]] || e2e_fail "no restored version"
before=$("$Q" --history hist | wc -l)
"$Q" --restore hist --version "${numbers[0]}" 2>"$out/err" || e2e_fail "--restore of the current text"
grep -qF "nothing was changed" "$out/err" || e2e_fail "no word on the unchanged restore"
[[ $("$Q" --history hist | wc -l) == "$before" ]] || e2e_fail "the unchanged restore made a version"
! "$Q" --restore hist --version 999999 2>"$out/err" || e2e_fail "--restore of no such version"
grep -qF 'has no version 999999' "$out/err" || e2e_fail "message: $(cat "$out/err")"
! "$Q" --print hist --version 999999 2>/dev/null || e2e_fail "--print of no such version"
! "$Q" --history nothing-here 2>/dev/null || e2e_fail "--history of no such name"

# Deleted in the menu, and by --delete: both listed, then brought back.
printf 'deleted by the shell\n' | "$Q" --import other
"$Q" --delete other || e2e_fail "--delete other"
! "$Q" --delete other 2>"$out/err" || e2e_fail "--delete of no such note"
grep -qF 'no note is named "other"' "$out/err" || e2e_fail "message: $(cat "$out/err")"
"$Q" --deleted >"$out/deleted"
[[ $(cut -f1 "$out/deleted" | tr '\n' ' ') == "gone other " ]] || e2e_fail "--deleted: $(cat "$out/deleted")"
grep -qE $'^gone\t[0-9]{4}-[0-9]{2}-[0-9]{2}T' "$out/deleted" || e2e_fail "no time of the delete"
gone_last=$("$Q" --history gone | tail -1)
[[ $(cut -f4 <<<"$gone_last") == deleted ]] || e2e_fail "gone: $gone_last"
"$Q" --restore gone --version "$(cut -f1 <<<"$gone_last")" || e2e_fail "--restore gone"
[[ $("$Q" --print gone) == "deleted in the menu" ]] || e2e_fail "gone did not come back"
[[ $("$Q" --deleted | cut -f1) == other ]] || e2e_fail "--deleted after the restore"
"$Q" --list | grep -qx gone || e2e_fail "gone not in the list"

# --forget: the bytes are gone from the database file and its journal.
printf 'a secret-marker-words text\n' | "$Q" --import secret
printf 'nothing to see\n' | "$Q" --replace secret
grep -qaF "secret-marker-words" "$E2E_DB" || e2e_fail "the earlier text is not kept"
"$Q" --forget secret >"$out/forgot" || e2e_fail "--forget"
grep -qF "forgot 1 version" "$out/forgot" || e2e_fail "--forget said: $(cat "$out/forgot")"
for file in "$E2E_DB" "$E2E_DB-journal"; do
  [[ ! -e $file ]] || ! LC_ALL=C grep -qaF "secret-marker-words" "$file" ||
    e2e_fail "forgotten text still in $file"
done
[[ $("$Q" --history secret | wc -l) == 1 ]] || e2e_fail "--history after --forget"
[[ $("$Q" --print secret) == "nothing to see" ]] || e2e_fail "--forget changed the note"
"$Q" --forget other >/dev/null || e2e_fail "--forget a deleted note"
[[ -z $("$Q" --deleted | cut -f1) ]] || e2e_fail "a forgotten deleted note is listed"
! "$Q" --forget other 2>/dev/null || e2e_fail "--forget of a name with nothing left"

# --rename: the history goes with the note; refused onto a stored name.
before=$("$Q" --history hist | cut -f1)
! "$Q" --rename hist secret 2>"$out/err" || e2e_fail "--rename onto a stored name"
grep -qF 'a note is named "secret" already' "$out/err" || e2e_fail "message: $(cat "$out/err")"
"$Q" --rename hist renamed || e2e_fail "--rename"
[[ $("$Q" --history renamed | cut -f1) == "$before" ]] || e2e_fail "the history did not go along"
! "$Q" --print hist 2>/dev/null || e2e_fail "the old name is still a note"

# Names longer than 20 bytes: refused by every write, nothing changed.
long=renamed-and-then-some-more
cp "$E2E_DB" "$E2E_TMP/before.dat"
for args in "--delete $long" "--forget $long" "--restore $long --version 1" \
  "--rename $long x" "--rename renamed $long"; do
  # shellcheck disable=SC2086  # the words of the command line
  if "$Q" $args 2>"$out/err"; then e2e_fail "$args was not refused"; fi
  grep -qF 'is longer than 20 bytes and would be stored as "renamed-and-then-som"' "$out/err" ||
    e2e_fail "$args: $(cat "$out/err")"
  cmp -s "$E2E_DB" "$E2E_TMP/before.dat" || e2e_fail "$args changed the store"
done
# A read with such a name goes on, with the notice.
"$Q" --history "$long" >/dev/null 2>"$out/err" || true
grep -qF 'is stored as "renamed-and-then-som"' "$out/err" || e2e_fail "no notice: $(cat "$out/err")"
echo "ok"
