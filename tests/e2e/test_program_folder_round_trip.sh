#!/usr/bin/env bash
# A store goes out as a folder and comes back whole: --export-all then
# --import-all into an empty store gives the same names, texts and chain
# order, byte for byte. A plain folder of .txt and .md files comes in by
# file name, all or nothing: two files that would be one note, or a cut
# name landing on a stored note, store nothing and name the files.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
tool=$E2E_BUILD/tests/note_store_tool
cd "$E2E_TMP"

bytes() { # FIRST COUNT: COUNT bytes from FIRST up
  local b out=""
  for ((b = $1; b < $1 + $2; b++)); do out+=$(printf "\\$(printf %03o "$b")"); done
  printf '%s' "$out"
}
high_a=$(bytes 128 20)
high_b=$(bytes 236 20)
low=$(bytes 1 8)$'x'$(bytes 11 11) # every control byte but the line feed...
low_nl=$'line\nfeed'                # ...which gets a name of its own
all_text=$(bytes 1 255)

# Chain order (the order of adding) differs from name order.
mkdir -p "$(dirname "$E2E_DB")"
"$tool" add "$E2E_DB" \
  "zebra" "last by name, first in the chain" \
  "todo/weekend" $'a\tb\n' \
  ".hidden idea" "dot" \
  "twenty bytes exactly" "twenty" \
  "$high_a" "$all_text" \
  "$high_b" "high names" \
  "$low" "low name" \
  "$low_nl" "a line feed in the name" \
  "empty" "" \
  "Alpha" $'ends without a line feed' || e2e_fail "could not fill the store"
"$tool" dump "$E2E_DB" >"$E2E_TMP/first.dump"
[[ $(wc -l <"$E2E_TMP/first.dump") == 10 ]] || e2e_fail "the store holds: $(cat "$E2E_TMP/first.dump")"

out=$("$q" --export-all "$E2E_TMP/out") || e2e_fail "--export-all failed"
[[ $out == "10 notes exported to $E2E_TMP/out" ]] || e2e_fail "--export-all said: $out"
manifest=$E2E_TMP/out/quillery-manifest.tsv
[[ $(head -1 "$manifest") == "# quillery manifest 1" ]] || e2e_fail "manifest heading: $(head -1 "$manifest")"
[[ $(sed -n 2p "$manifest") == $'zebra.txt\tzebra' ]] || e2e_fail "the manifest is not in chain order"
grep -qx $'todo_weekend.txt\ttodo/weekend' "$manifest" || e2e_fail "manifest: $(cat "$manifest")"
iconv -f UTF-8 -t UTF-8 "$manifest" >/dev/null || e2e_fail "the manifest is not UTF-8"
[[ ! -s $E2E_TMP/out/empty.txt && -f $E2E_TMP/out/empty.txt ]] || e2e_fail "the empty note is not an empty file"
# Every file the manifest names is there, and nothing else is.
[[ $(cut -f1 <(tail -n +2 "$manifest") | sort) == $(cd "$E2E_TMP/out" && ls -A | grep -vx quillery-manifest.tsv | sort) ]] ||
  e2e_fail "the manifest and the folder differ"

export XDG_DATA_HOME="$E2E_TMP/second"
second_db=$XDG_DATA_HOME/quillery/D/runo/ql1.dat
out=$("$q" --import-all "$E2E_TMP/out" 2>"$E2E_TMP/err") || e2e_fail "--import-all failed: $(cat "$E2E_TMP/err")"
[[ $out == "10 new, 0 replaced, 0 unchanged" ]] || e2e_fail "--import-all said: $out"
[[ ! -s $E2E_TMP/err ]] || e2e_fail "--import-all warned: $(cat "$E2E_TMP/err")"
"$tool" dump "$second_db" | cmp - "$E2E_TMP/first.dump" || e2e_fail "the round trip changed the store"
[[ $("$q" --check) == ok ]] || e2e_fail "--check after the round trip: $("$q" --check)"
# Again: nothing new, nothing lost.
out=$("$q" --import-all "$E2E_TMP/out") || e2e_fail "a second --import-all failed"
[[ $out == "0 new, 0 replaced, 10 unchanged" ]] || e2e_fail "a second --import-all said: $out"
"$tool" dump "$second_db" | cmp - "$E2E_TMP/first.dump" || e2e_fail "a second --import-all changed the store"

# A plain folder: file-name order, the name less its extension; stored
# notes get the new text, others are left alone.
mkdir "$E2E_TMP/plain"
printf 'from markdown\r\n' >"$E2E_TMP/plain/b note.md"
printf 'new zebra' >"$E2E_TMP/plain/zebra.txt"
printf 'ignored' >"$E2E_TMP/plain/skip.pdf"
mkdir "$E2E_TMP/plain/sub.txt"
out=$("$q" --import-all "$E2E_TMP/plain") || e2e_fail "--import-all of a plain folder failed"
[[ $out == "1 new, 1 replaced, 0 unchanged" ]] || e2e_fail "--import-all of a plain folder said: $out"
[[ $("$q" --print "b note") == "from markdown" ]] || e2e_fail "b note: $("$q" --print "b note" | od -c)"
[[ $("$q" --print zebra) == "new zebra" ]] || e2e_fail "zebra: $("$q" --print zebra)"
[[ $("$q" --list | wc -l) == 11 ]] || e2e_fail "--list: $("$q" --list)"

# Refused whole: two files that give one stored name, and a cut name that
# lands on a stored note.
expect_refused() { # FOLDER PATTERN...
  local folder=$1 before status=0
  shift
  before=$("$tool" dump "$second_db")
  "$q" --import-all "$folder" >"$E2E_TMP/out.txt" 2>"$E2E_TMP/err" || status=$?
  [[ $status == 1 ]] || e2e_fail "--import-all $folder: exit status $status"
  grep -q "nothing was imported" "$E2E_TMP/err" || e2e_fail "--import-all $folder: $(cat "$E2E_TMP/err")"
  for pattern in "$@"; do
    grep -qF -- "$pattern" "$E2E_TMP/err" || e2e_fail "--import-all $folder does not name $pattern: $(cat "$E2E_TMP/err")"
  done
  [[ $("$tool" dump "$second_db") == "$before" ]] || e2e_fail "a refused --import-all changed the store"
}
mkdir "$E2E_TMP/clash"
printf 'one' >"$E2E_TMP/clash/日本.md"
printf 'two' >"$E2E_TMP/clash/中国.md"
printf 'fine' >"$E2E_TMP/clash/fine.txt"
expect_refused "$E2E_TMP/clash" "日本.md" "中国.md"
mkdir "$E2E_TMP/cut"
printf 'would replace' >"$E2E_TMP/cut/twenty bytes exactly, and more.txt"
expect_refused "$E2E_TMP/cut" "twenty bytes exactly, and more.txt"
[[ $("$q" --list) != *fine* ]] || e2e_fail "a refused folder stored a note"
echo "ok"
