#!/usr/bin/env bash
# --salvage DIR: from a store with an index page, a table page of the names,
# an inner page of the texts (the root, above every text), a text page or an
# overflow page overwritten, every text the damage did not reach comes out
# under its name, with a manifest that --import-all takes back in chain order; what
# was lost is said, and the damaged file is never written. A text whose
# name is gone comes out as unnamed-N.txt.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
tool=$E2E_BUILD/tests/note_store_tool
damage=$E2E_BUILD/tests/damaged_store_tool
cd "$E2E_TMP"

"$damage" make "$E2E_TMP/clean.dat" || e2e_fail "could not make the store"
"$tool" dump "$E2E_TMP/clean.dat" >"$E2E_TMP/clean.dump"
[[ $(wc -l <"$E2E_TMP/clean.dump") == 2501 ]] || e2e_fail "the clean store holds $(wc -l <"$E2E_TMP/clean.dump") notes"
"$damage" pages "$E2E_TMP/clean.dat" >"$E2E_TMP/pages"
mkdir -p "$(dirname "$E2E_DB")"

# The dump of a store made from the salvaged folder.
salvaged_dump() {
  local data=$E2E_TMP/restored-$1
  XDG_DATA_HOME=$data "$q" --import-all "$E2E_TMP/saved-$1" >/dev/null ||
    e2e_fail "$1: --import-all of the salvaged folder failed"
  "$tool" dump "$data/quillery/D/runo/ql1.dat"
}

# Each case: the kind of page, how many texts are lost at most, and whether
# every note must come back (or all but the long one, whose pages the
# damage may reach).
for case in "entries_in_key_order leaf|0|all" "entries leaf|0|all" "records internal|0|all" \
  "records leaf|1|short" "records overflow|1|short"; do
  IFS='|' read -r kind most_lost back <<<"$case"
  page=$(awk -F'\t' -v k="$kind" '$1 == k { print $2 }' "$E2E_TMP/pages")
  [[ -n $page ]] || e2e_fail "no $kind page in the store"
  cp "$E2E_TMP/clean.dat" "$E2E_DB"
  "$damage" damage "$E2E_DB" "$page" || e2e_fail "could not damage page $page"
  before=$(cksum <"$E2E_DB")
  # The program itself refuses the store, and says what to do.
  status=0
  "$q" --check >"$E2E_TMP/check" 2>&1 || status=$?
  [[ $status == 1 ]] || e2e_fail "$kind: --check exit status $status"
  grep -q -- "--salvage DIR" "$E2E_TMP/check" || e2e_fail "$kind: --check does not point at --salvage"
  grep -q "restore a backup" "$E2E_TMP/check" || e2e_fail "$kind: --check does not point at a backup"

  # A search that meets the damage is trouble (2), never "nothing found".
  if [[ $kind == "records internal" ]]; then
    status=0
    "$q" --search note >/dev/null 2>"$E2E_TMP/err" || status=$?
    [[ $status == 2 ]] || e2e_fail "$kind: --search exit status $status"
    grep -q "error 1021: .*--salvage DIR" "$E2E_TMP/err" || e2e_fail "$kind: --search said: $(cat "$E2E_TMP/err")"
  fi

  status=0
  "$q" --salvage "$E2E_TMP/saved-$page" >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
  [[ $status == 1 ]] || e2e_fail "$kind: --salvage exit status $status ($(cat "$E2E_TMP/err"))"
  [[ $(cksum <"$E2E_DB") == "$before" ]] || e2e_fail "$kind: --salvage wrote into the store"
  [[ -f $E2E_TMP/saved-$page/quillery-manifest.tsv ]] || e2e_fail "$kind: no manifest"
  [[ -z $(cd "$E2E_TMP/saved-$page" && ls -A | grep '^\.') ]] || e2e_fail "$kind: hidden files left"
  saved=$(grep -c '^saved ' "$E2E_TMP/out" || true)
  lost=$(grep -c '^lost: ' "$E2E_TMP/out" || true)
  grep -q "^$saved notes saved to " "$E2E_TMP/out" || e2e_fail "$kind: the summary: $(tail -3 "$E2E_TMP/out")"
  ((lost <= most_lost)) || e2e_fail "$kind: $lost texts lost: $(grep '^lost' "$E2E_TMP/out")"
  ((saved + lost == 2501)) || e2e_fail "$kind: $saved saved and $lost lost of 2501"

  # Every short text came back under its name, byte for byte and in chain
  # order; the long one only when nothing reached it.
  salvaged_dump "$page" >"$E2E_TMP/saved.dump"
  grep -v "^$(printf 'long b' | xxd -p) " "$E2E_TMP/clean.dump" >"$E2E_TMP/short.clean"
  grep -v "^$(printf 'long b' | xxd -p) " "$E2E_TMP/saved.dump" >"$E2E_TMP/short.saved"
  cmp -s "$E2E_TMP/short.clean" "$E2E_TMP/short.saved" ||
    e2e_fail "$kind: the short texts did not all come back as stored"
  if [[ $back == all ]]; then
    cmp -s "$E2E_TMP/clean.dump" "$E2E_TMP/saved.dump" || e2e_fail "$kind: not every note came back"
  fi
  if [[ $kind == "records overflow" ]]; then
    grep -q '^doubtful: "long b" (record [0-9]*): ' "$E2E_TMP/out" ||
      e2e_fail "$kind: the text on the damaged pages is not called doubtful: $(grep -v '^saved' "$E2E_TMP/out")"
  fi
  if [[ $kind == "records leaf" ]]; then
    grep -q '^lost: the text of record [0-9]* "long b" could not be read$' "$E2E_TMP/out" ||
      e2e_fail "$kind: the lost text is not named: $(grep '^lost' "$E2E_TMP/out")"
  fi
  # The damage SQLite found is told, and so is what to do.
  grep -q '^SQLite: ' "$E2E_TMP/out" || e2e_fail "$kind: SQLite's findings not told"
  grep -q "restore a backup" "$E2E_TMP/out" || e2e_fail "$kind: no word of a backup"
done

# A sound store with one text whose name is gone: the text comes out as
# unnamed-1.txt, and the named ones under their names.
rm -f "$E2E_DB"
"$tool" add "$E2E_DB" "first" "one" "second" $'two\nlines' "third" "three" ||
  e2e_fail "could not fill the small store"
"$damage" unname "$E2E_DB" "second" || e2e_fail "could not take the name away"
before=$(cksum <"$E2E_DB")
status=0
"$q" --salvage "$E2E_TMP/small" >"$E2E_TMP/out" || status=$?
[[ $status == 0 ]] || e2e_fail "small store: --salvage exit status $status: $(cat "$E2E_TMP/out")"
[[ $(cksum <"$E2E_DB") == "$before" ]] || e2e_fail "small store: --salvage wrote into the store"
[[ $(cat "$E2E_TMP/small/unnamed-1.txt") == $'two\nlines' ]] || e2e_fail "the unnamed text came out wrong"
[[ $(cat "$E2E_TMP/small/first.txt") == one && $(cat "$E2E_TMP/small/third.txt") == three ]] ||
  e2e_fail "the named texts came out wrong"
[[ $(cat "$E2E_TMP/small/quillery-manifest.tsv") == $'# quillery manifest 1\nfirst.txt\tfirst\nunnamed-1.txt\tunnamed-1\nthird.txt\tthird' ]] ||
  e2e_fail "the manifest: $(cat "$E2E_TMP/small/quillery-manifest.tsv")"
grep -q "^3 notes saved to " "$E2E_TMP/out" || e2e_fail "small store: $(cat "$E2E_TMP/out")"

# A folder that holds anything is refused, as for --export-all.
status=0
"$q" --salvage "$E2E_TMP/small" >/dev/null 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] && grep -q "error 1027: .*holds files already" "$E2E_TMP/err" ||
  e2e_fail "a second --salvage into the folder: $status $(cat "$E2E_TMP/err")"
echo "ok"
