#!/usr/bin/env bash
# A command-line write is a run of its own: on a store that the run before
# closed sound (the mark beside it says so) it writes at once, and leaves
# the mark for the next run. Damage written into the store after that close
# (in place, or with the file's time set back) is still found before
# anything is written: the write ends with error 1021, the store stays byte
# for byte as the damage left it, and the text that did not get in is kept.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
damage=$E2E_BUILD/tests/damaged_store_tool
cd "$E2E_TMP"

mark=$E2E_DB-checked
mkdir -p "$(dirname "$E2E_DB")"
"$damage" make "$E2E_TMP/clean.dat" || e2e_fail "could not make the store"
"$damage" pages "$E2E_TMP/clean.dat" >"$E2E_TMP/pages"
rescues() { ls -A "$(dirname "$E2E_DB")" | grep -c '^quillery-rescue-' || true; }

for case in "records leaf|in place" "entries_in_key_order internal|in place" \
  "free list trunk|in place" "records internal|time set back" "records leaf|time set back"; do
  IFS='|' read -r kind how <<<"$case"
  page=$(awk -F'\t' -v k="$kind" '$1 == k { print $2 }' "$E2E_TMP/pages")
  [[ -n $page ]] || e2e_fail "no $kind page in the store"
  # A copy has no mark: its first write checks every page, and marks it.
  cp "$E2E_TMP/clean.dat" "$E2E_DB"
  rm -f "$mark"
  printf 'checked\n' | "$q" --import "first note" >/dev/null 2>"$E2E_TMP/err" ||
    e2e_fail "$kind: the first write failed: $(cat "$E2E_TMP/err")"
  [[ -s $mark ]] || e2e_fail "$kind: the write left no mark"
  printf 'marked\n' | "$q" --append "first note" >/dev/null 2>"$E2E_TMP/err" ||
    e2e_fail "$kind: the write on the marked store failed: $(cat "$E2E_TMP/err")"
  [[ $("$q" --print "first note") == $'checked\nmarked' ]] ||
    e2e_fail "$kind: the note holds: $("$q" --print "first note")"
  [[ -s $mark ]] || e2e_fail "$kind: the second write left no mark"
  touch -r "$E2E_DB" "$E2E_TMP/time"
  "$damage" damage "$E2E_DB" "$page" || e2e_fail "could not damage page $page"
  [[ $how == "in place" ]] || touch -r "$E2E_TMP/time" "$E2E_DB"
  before=$(cksum <"$E2E_DB")
  kept=$(rescues)
  status=0
  printf 'must not get in\n' | "$q" --import "after the damage" >/dev/null 2>"$E2E_TMP/err" || status=$?
  [[ $status == 1 ]] || e2e_fail "$kind ($how): exit status $status: $(cat "$E2E_TMP/err")"
  grep -qF "error 1021" "$E2E_TMP/err" || e2e_fail "$kind ($how): $(cat "$E2E_TMP/err")"
  [[ $(cksum <"$E2E_DB") == "$before" ]] || e2e_fail "$kind ($how): the damaged store was written"
  [[ $(rescues) == $((kept + 1)) ]] || e2e_fail "$kind ($how): the refused text was not kept"
done
echo "ok"
