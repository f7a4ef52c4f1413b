#!/usr/bin/env bash
# Copies of the store from the command line: --export-all writes one UTF-8
# file per note that --import takes back byte for byte, and keeps every file
# inside its folder; --backup makes a copy that opens as a store of its own;
# --check finds a sound store sound and names a dangling index entry.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
tool=$E2E_BUILD/tests/note_store_tool
cd "$E2E_TMP"

# Every byte value but NUL, in a note of its own, beside a name that tries
# to climb out of the export folder and one that starts with a dot.
all_bytes=$(for ((b = 1; b < 256; b++)); do printf "\\$(printf %03o "$b")"; done; printf x)
all_bytes=${all_bytes%x}
[[ ${#all_bytes} == 255 ]] || e2e_fail "the test's own byte string has ${#all_bytes} bytes"
mkdir -p "$(dirname "$E2E_DB")"
"$tool" add "$E2E_DB" "every byte" "$all_bytes" "../../x" "climbing" ".hidden" $'two\nlines\n' ||
  e2e_fail "could not fill the store"

out=$("$q" --export-all "$E2E_TMP/export") || e2e_fail "--export-all failed"
[[ $out == "3 notes exported to $E2E_TMP/export" ]] || e2e_fail "--export-all said: $out"
[[ $(stat -c %a "$E2E_TMP/export") == 700 ]] || e2e_fail "export folder not owner-only"
files=$(cd "$E2E_TMP/export" && ls -A)
[[ $files == $'_.._.._x.txt\n_.hidden.txt\nevery byte.txt\nquillery-manifest.tsv' ]] ||
  e2e_fail "exported files: $files"
for f in "$E2E_TMP"/export/*; do
  [[ $(stat -c %a "$f") == 600 ]] || e2e_fail "$f is not owner-only"
done
[[ ! -e $E2E_TMP/x.txt && ! -e $E2E_TMP/x && ! -e ${E2E_TMP%/*}/x.txt ]] || e2e_fail "a file left the folder"
# The files are UTF-8: tab and line feed as they are, the rest as glyphs.
iconv -f UTF-8 -t UTF-32 "$E2E_TMP/export/every byte.txt" >/dev/null || e2e_fail "not UTF-8"
grep -q "☺" "$E2E_TMP/export/every byte.txt" || e2e_fail "byte 1 is not its glyph"
[[ $(cat "$E2E_TMP/export/_.hidden.txt") == $'two\nlines' ]] || e2e_fail "line feeds did not stay"

# A second export into the same folder is refused and overwrites nothing.
status=0
"$q" --export-all "$E2E_TMP/export" >/dev/null 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] || e2e_fail "second --export-all: exit status $status"
grep -q "error 1027: .*holds files already" "$E2E_TMP/err" || e2e_fail "second --export-all: $(cat "$E2E_TMP/err")"

# Every file imported into a new store gives back the same bytes.
export XDG_DATA_HOME="$E2E_TMP/second"
for f in "$E2E_TMP"/export/*.txt; do
  name=$(basename "$f" .txt)
  "$q" --import "$name" <"$f" 2>"$E2E_TMP/err" || e2e_fail "--import $name failed"
  [[ ! -s $E2E_TMP/err ]] || e2e_fail "--import $name replaced characters: $(cat "$E2E_TMP/err")"
done
second_db=$XDG_DATA_HOME/quillery/D/runo/ql1.dat
cmp <("$tool" show "$second_db" "every byte") <(printf '%s' "$all_bytes") ||
  e2e_fail "every byte came back changed"
cmp <("$tool" show "$second_db" "_.._.._x") <(printf 'climbing') || e2e_fail "climbing came back changed"
cmp <("$tool" show "$second_db" "_.hidden") <(printf 'two\nlines\n') || e2e_fail "lines came back changed"
# So does --print then --replace of the same note.
"$q" --print "every byte" | "$q" --replace "every byte" || e2e_fail "--print | --replace failed"
cmp <("$tool" show "$second_db" "every byte") <(printf '%s' "$all_bytes") ||
  e2e_fail "--print then --replace changed the note"
export XDG_DATA_HOME="$HOME/.local/share"

# --check: a sound store is ok, and checking changes nothing.
before=$(cksum <"$E2E_DB")
out=$("$q" --check) || e2e_fail "--check of a sound store: exit status $?"
[[ $out == ok ]] || e2e_fail "--check of a sound store said: $out"

# --backup: an owner-only copy; an existing file is never written over.
mkdir -p "$E2E_TMP/copy/runo"
"$q" --backup "$E2E_TMP/copy/runo/ql1.dat" || e2e_fail "--backup failed"
[[ $(stat -c %a "$E2E_TMP/copy/runo/ql1.dat") == 600 ]] || e2e_fail "backup is not owner-only"
echo "keep" >"$E2E_TMP/taken"
status=0
"$q" --backup "$E2E_TMP/taken" 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] || e2e_fail "--backup over a file: exit status $status"
grep -q "error 1027: .*the file exists" "$E2E_TMP/err" || e2e_fail "--backup over a file: $(cat "$E2E_TMP/err")"
[[ $(cat "$E2E_TMP/taken") == keep ]] || e2e_fail "--backup wrote over a file"
[[ $(cksum <"$E2E_DB") == "$before" ]] || e2e_fail "--check or --backup changed the store"

# The copy opens as a store of its own, through drive D: in runo.sys.
printf 'drive_D = %s\n' "$E2E_TMP/copy" >"$E2E_TMP/copy/runo.sys"
[[ $(cd "$E2E_TMP/copy" && "$q" --list) == $'../../x\n.hidden\nevery byte' ]] ||
  e2e_fail "--list of the copy: $(cd "$E2E_TMP/copy" && "$q" --list)"
E2E_DIR="$E2E_TMP/copy" q_start
q_menu 1
q_wait_prompt
q_open_note "../../x"
e2e_wait_for "climbing"
e2e_keys Escape
q_wait_prompt
e2e_keys Escape
q_wait_menu
q_quit 0

# --check of a store with an index entry whose text is gone: exit status 1,
# the entry named, and the store left as it was.
"$tool" unlink "$E2E_DB" "../../x" || e2e_fail "could not damage the store"
before=$(cksum <"$E2E_DB")
status=0
"$q" --check >"$E2E_TMP/out" || status=$?
[[ $status == 1 ]] || e2e_fail "--check of a damaged store: exit status $status"
grep -q '^name "\.\./\.\./x" points at record [0-9]*, which is no text of file_chain$' "$E2E_TMP/out" ||
  e2e_fail "--check of a damaged store said: $(cat "$E2E_TMP/out")"
! grep -qx ok "$E2E_TMP/out" || e2e_fail "--check said ok of a damaged store"
[[ $(cksum <"$E2E_DB") == "$before" ]] || e2e_fail "--check changed the damaged store"
echo "ok"
