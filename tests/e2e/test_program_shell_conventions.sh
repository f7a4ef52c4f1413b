#!/usr/bin/env bash
# The command line as a shell user drives it: --search with several words,
# in either case and with NUL-ended names read back through xargs -0;
# --list --null; --store FILE on a backup, on files that are no store and on
# none; a plain folder imported again, changed, with long names, subfolders
# and other files; and --store read beside the running screens.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
tool=$E2E_BUILD/tests/note_store_tool
cd "$E2E_TMP"

mkdir -p "$(dirname "$E2E_DB")"
# Made in this order, which is the search's. The names hold a line feed, a
# colon and a leading blank; the texts the code page's accented pairs.
"$tool" add "$E2E_DB" \
  $'line\nfeed' $'alice and bob\nthe budget\nnothing' \
  "a:b" $'budget only\nAlice' \
  " lead" $'ALICE BUDGET\n\x90lan \x80a' \
  "my ideas" $'\x82lan \x87a' ||
  e2e_fail "could not fill the store"

# Each case: the options, the exit status, then standard output (NULs as
# "|" when the case asks for it).
check() {
  local options=$1 want_status=$2 want=$3 got status=0
  # shellcheck disable=SC2086  # the options are separate words
  got=$(eval "\"\$q\" $options" 2>"$E2E_TMP/err" | tr '\0' '|'; exit "${PIPESTATUS[0]}") || status=$?
  [[ $status == "$want_status" ]] ||
    e2e_fail "$options: exit status $status ($(cat "$E2E_TMP/err"))"
  [[ $got == "$want" ]] || e2e_fail "$options gave:
$got
instead of:
$want"
}

# Several words: a note holds every one; its lines with any are shown.
check "--search alice budget" 0 $'line◙feed:1:alice and bob\nline◙feed:2:the budget'
check "--search bob budget --names" 0 "line◙feed"
check "--search only bob" 1 ""                     # in two notes, never in one
check "--search budget zebra" 1 ""                 # one word absent
check "--search budget" 0 $'line◙feed:2:the budget\na:b:1:budget only'
check "--search 'alice budget'" 1 ""               # one word with a blank
grep -q 'give each word as an argument of its own' "$E2E_TMP/err" ||
  e2e_fail "no word about the blank: $(cat "$E2E_TMP/err")"
# Either case: ASCII, É and é, and Ç, which stands alone as a token.
check "--search alice budget -i --names" 0 $'line◙feed\na:b\n lead'
check "--search ALICE --ignore-case" 0 $'line◙feed:1:alice and bob\na:b:2:Alice\n lead:1:ALICE BUDGET'
check "--search élan -i" 0 $' lead:2:Élan Ça\nmy ideas:1:élan ça'
check "--search élan" 0 "my ideas:1:élan ça"
check "--search ÉLAN" 1 ""
check "--search ç -i --names" 0 " lead"
check "--search ça -i --names" 0 "my ideas"
# NUL-ended names: after the name alone, or in the place of the first ":".
check "--search budget --names --null" 0 "line◙feed|a:b|"
check "--search budget -0" 0 $'line◙feed|2:the budget\na:b|1:budget only'
check "--list --null" 0 " lead|a:b|line◙feed|my ideas|"
check "--list -0" 0 " lead|a:b|line◙feed|my ideas|"
check "--list --null --null" 2 ""
check "--search a --null --null" 2 ""
check "--search a --fuzy" 2 ""
grep -q 'unknown option --fuzy' "$E2E_TMP/err" || e2e_fail "--fuzy: $(cat "$E2E_TMP/err")"

# Every name read back whole through xargs -0, whatever it holds.
"$q" --list --null | xargs -0 -n1 "$q" --print >"$E2E_TMP/texts" || e2e_fail "xargs -0 --print"
[[ $(cat "$E2E_TMP/texts") == $'ALICE BUDGET\nÉlan Çabudget only\nAlicealice and bob\nthe budget\nnothingélan ça' ]] ||
  e2e_fail "the texts through xargs -0: $(cat "$E2E_TMP/texts")"
"$q" --search budget --names --null | xargs -0 -n1 "$q" --print >"$E2E_TMP/texts"
[[ $(cat "$E2E_TMP/texts") == $'alice and bob\nthe budget\nnothingbudget only\nAlice' ]] ||
  e2e_fail "--search --names --null through xargs -0: $(cat "$E2E_TMP/texts")"
# NAME, LINE and TEXT told apart when the name holds a colon.
name='' line='' text=''
{ IFS= read -r -d '' name && IFS=: read -r line text; } < <("$q" --search only --null)
[[ $name == "a:b" && $line == 1 && $text == "budget only" ]] ||
  e2e_fail "the line output split at the NUL: '$name' '$line' '$text'"

# --store on a backup: every reading option reads it, not the default store.
"$q" --backup "$E2E_TMP/copy.dat" || e2e_fail "--backup"
echo "after the backup" | "$q" --import later || e2e_fail "--import later"
check "--store copy.dat --list" 0 $' lead\na:b\nline◙feed\nmy ideas'
check "--store copy.dat --print a:b" 0 $'budget only\nAlice'
check "--store copy.dat --search alice budget --names" 0 "line◙feed"
check "--store copy.dat --check" 0 "ok"
check "--store copy.dat --print later" 1 ""
check "--list" 0 $' lead\na:b\nlater\nline◙feed\nmy ideas'
# A write through --store writes the copy as it writes the default store.
echo "into the copy" | "$q" --store "$E2E_TMP/copy.dat" --append "a:b" || e2e_fail "--store --append"
check "--store copy.dat --print a:b" 0 $'budget only\nAlice\ninto the copy'
check "--print a:b" 0 $'budget only\nAlice'

# A file that is no store is refused with 1021, for a read and a write,
# and left exactly as it was; so is an empty file.
python3 -c 'import sqlite3; c = sqlite3.connect("other.db"); c.execute("create table t(x)"); c.execute("insert into t values (1)"); c.commit()' ||
  e2e_fail "could not make another program's database"
seq 1 2000 >plain.txt
: >empty.dat
for file in plain.txt other.db empty.dat; do
  cp -p "$file" "$file.before"
  before=$(stat -c '%s %Y %Z %i' "$file")
  for options in "--list" "--check" "--search 1" "--print x"; do
    status=0
    # shellcheck disable=SC2086
    "$q" --store "$file" $options >/dev/null 2>"$E2E_TMP/err" || status=$?
    want=1
    [[ $options == --search* ]] && want=2  # trouble, as grep says it
    [[ $status == "$want" ]] || e2e_fail "--store $file $options: exit status $status"
    grep -q 'error 1021' "$E2E_TMP/err" || e2e_fail "--store $file $options: $(cat "$E2E_TMP/err")"
  done
  status=0
  echo "kept" | "$q" --store "$file" --append x 2>"$E2E_TMP/err" || status=$?
  [[ $status == 1 ]] && grep -q 'error 1021' "$E2E_TMP/err" && grep -q 'unsaved text kept in' "$E2E_TMP/err" ||
    e2e_fail "--store $file --append: $status $(cat "$E2E_TMP/err")"
  cmp -s "$file" "$file.before" || e2e_fail "--store changed the bytes of $file"
  [[ $(stat -c '%s %Y %Z %i' "$file") == "$before" ]] || e2e_fail "--store touched $file"
  [[ ! -e $file-journal && ! -e $file-checked ]] || e2e_fail "--store left files beside $file"
done
# A name that leads to no file: refused for a read and for a write, made by neither.
for options in "--list" "--print x" "--import x"; do
  status=0
  # shellcheck disable=SC2086
  echo "typo" | "$q" --store "$E2E_TMP/no-such.dat" $options >/dev/null 2>"$E2E_TMP/err" || status=$?
  [[ $status == 1 ]] && grep -q 'error 1020: .*no such file' "$E2E_TMP/err" ||
    e2e_fail "--store no-such.dat $options: $status $(cat "$E2E_TMP/err")"
  [[ ! -e $E2E_TMP/no-such.dat ]] || e2e_fail "--store made a store by a typo"
done
check "--store copy.dat" 2 ""
check "--store copy.dat --store copy.dat --list" 2 ""

# A plain folder: imported twice, then with one file changed; long names,
# a subfolder and a file of another kind, named as skipped.
XDG_DATA_HOME=$E2E_TMP/second
export XDG_DATA_HOME
mkdir -p notes/sub
printf 'hiring\n' >notes/2027-01-02-meeting-notes-hiring.md
printf 'plans\n' >notes/plans.txt
printf 'in a subfolder\n' >notes/sub/deeper.md
printf 'binary' >notes/picture.png
"$q" --import-all notes >"$E2E_TMP/out" 2>"$E2E_TMP/err" || e2e_fail "first import: $(cat "$E2E_TMP/err")"
[[ $(cat "$E2E_TMP/out") == "2 new, 0 replaced, 0 unchanged" ]] || e2e_fail "first import: $(cat "$E2E_TMP/out")"
grep -q '^quillery: skipped "sub" (a folder; files in subfolders are not imported)$' "$E2E_TMP/err" &&
  grep -q '^quillery: skipped "picture.png" (not a .txt or .md file)$' "$E2E_TMP/err" ||
  e2e_fail "the skipped files were not named: $(cat "$E2E_TMP/err")"
"$q" --import-all notes >"$E2E_TMP/out" 2>"$E2E_TMP/err" || e2e_fail "second import: $(cat "$E2E_TMP/err")"
[[ $(cat "$E2E_TMP/out") == "0 new, 0 replaced, 2 unchanged" ]] || e2e_fail "second import: $(cat "$E2E_TMP/out")"
printf 'hiring, changed\n' >notes/2027-01-02-meeting-notes-hiring.md
"$q" --import-all notes >"$E2E_TMP/out" 2>"$E2E_TMP/err" || e2e_fail "third import: $(cat "$E2E_TMP/err")"
[[ $(cat "$E2E_TMP/out") == "0 new, 1 replaced, 1 unchanged" ]] || e2e_fail "third import: $(cat "$E2E_TMP/out")"
check "--print 2027-01-02-meeting-n" 0 "hiring, changed"
# A second long name that cuts onto the first: refused, both files named.
printf 'budget\n' >notes/2027-01-02-meeting-notes-budget.md
status=0
"$q" --import-all notes >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] && grep -q '"2027-01-02-meeting-notes-budget.md" and "2027-01-02-meeting-notes-hiring.md" would both be the note "2027-01-02-meeting-n"' "$E2E_TMP/err" ||
  e2e_fail "two long names on one note: $status $(cat "$E2E_TMP/err")"
# A long name that would land on a note no file of the folder made.
rm notes/2027-01-02-meeting-notes-budget.md
echo "typed by hand" | "$q" --import 2027-01-02-standup-n
printf 'standup\n' >notes/2027-01-02-standup-notes-x.md
status=0
"$q" --import-all notes >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] && grep -q '"2027-01-02-standup-notes-x.md": its name is stored as "2027-01-02-standup-n", which names a note that no file of this folder made' "$E2E_TMP/err" ||
  e2e_fail "a long name onto another note: $status $(cat "$E2E_TMP/err")"
check "--print 2027-01-02-standup-n" 0 "typed by hand"

# --store reads beside the running screens, which hold the default store.
export XDG_DATA_HOME=$HOME/.local/share
q_start
check "--store copy.dat --search alice budget -i --names" 0 $'line◙feed\na:b\n lead'
check "--list --null" 0 " lead|a:b|later|line◙feed|my ideas|"
q_quit 0
echo "ok"
