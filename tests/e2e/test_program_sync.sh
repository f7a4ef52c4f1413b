#!/usr/bin/env bash
# Two machines, A and B (two data folders), and a bare remote, all in the
# test's folder: --sync carries every change both ways, note by note. The
# first sync both ways, edits on both sides with a delete and a new note,
# one note changed on both (both texts kept, no conflict marker anywhere),
# a delete against an edit, a file added by hand in a third clone (CRLF),
# a sync with nothing to carry (no commit, a clean folder), names that cut
# onto each other, and a push to a remote that is gone.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
q=$E2E_BUILD/quillery
tool=$E2E_BUILD/tests/note_store_tool
cd "$E2E_TMP"

store_a=$E2E_TMP/a-data/quillery/D/runo/ql1.dat
store_b=$E2E_TMP/b-data/quillery/D/runo/ql1.dat
qa() { XDG_DATA_HOME="$E2E_TMP/a-data" "$q" "$@"; }
qb() { XDG_DATA_HOME="$E2E_TMP/b-data" "$q" "$@"; }
# A sync that must succeed; its output in $E2E_TMP/out.
sync_ok() { # a|b
  local who=$1
  "q$who" --sync "$E2E_TMP/$who" >"$E2E_TMP/out" 2>"$E2E_TMP/err" ||
    e2e_fail "--sync on $who failed: $(cat "$E2E_TMP/err")"
}
said() { grep -qxF -- "$1" "$E2E_TMP/out" || e2e_fail "the sync did not say '$1': $(cat "$E2E_TMP/out")"; }
# Both stores hold the same notes, byte for byte (in any chain order).
same_stores() {
  [[ $("$tool" dump "$store_a" | sort) == $("$tool" dump "$store_b" | sort) ]] ||
    e2e_fail "the stores differ: A $(qa --list | tr '\n' ' ') B $(qb --list | tr '\n' ' ')"
}
text_of() { "$tool" show "$1" "$2"; }
no_markers() {
  if grep -rlE '^(<<<<<<<|>>>>>>>|=======$)' a b --exclude-dir=.git; then e2e_fail "conflict markers in a folder"; fi
  for who in a b; do
    if "q$who" --search '<<<<<<<' --names >/dev/null; then e2e_fail "a conflict marker in store $who"; fi
  done
}

git init -q --bare remote.git
git clone -q remote.git a 2>/dev/null
git clone -q remote.git b 2>/dev/null

# --- The first sync both ways ------------------------------------------------
all_text=$(printf "$(printf '\\%03o' $(seq 1 255))")
mkdir -p "$(dirname "$store_a")" "$(dirname "$store_b")"
"$tool" add "$store_a" \
  "caf$(printf '\202') cr$(printf '\210')me" "na$(printf '\213')ve text, r$(printf '\202')sum$(printf '\202')" \
  "todo/weekend" $'a\tb\n' \
  ".hidden idea" "dot" \
  "empty" "" \
  "every byte" "$all_text" \
  "shared" "the same on both" || e2e_fail "could not fill store A"
"$tool" add "$store_b" "shared" "the same on both" "b first" "made on B before its first sync" ||
  e2e_fail "could not fill store B"
sync_ok a
said "6 sent, 0 received, 0 conflicts"
[[ $(head -1 a/quillery-manifest.tsv) == "# quillery manifest 1" ]] || e2e_fail "no manifest heading"
# The manifest is in name order.
[[ $(tail -n +2 a/quillery-manifest.tsv | cut -f2 | LC_ALL=C sort) == $(tail -n +2 a/quillery-manifest.tsv | cut -f2) ]] ||
  e2e_fail "the manifest is not in name order: $(cat a/quillery-manifest.tsv)"
sync_ok b
said 'received: new "every byte"'
sync_ok a
said 'received: new "b first"'
same_stores
[[ $(text_of "$store_b" "caf$(printf '\202') cr$(printf '\210')me") == "na$(printf '\213')ve text, r$(printf '\202')sum$(printf '\202')" ]] ||
  e2e_fail "the accented note came over otherwise"
[[ $(grep -c 'caf' a/quillery-manifest.tsv) == 1 && -f "a/café crême.txt" ]] ||
  e2e_fail "the accented name's file: $(ls a)"

# --- A sync with nothing to carry ----------------------------------------------
commits=$(git -C a rev-list --count HEAD)
sync_ok a
said "0 sent, 0 received, 0 conflicts"
sync_ok b
[[ $(git -C a rev-list --count HEAD) == "$commits" ]] || e2e_fail "a sync with no change made a commit"
[[ -z $(git -C a status --porcelain) && -z $(git -C b status --porcelain) ]] ||
  e2e_fail "the folders are not clean: $(git -C a status --porcelain) $(git -C b status --porcelain)"

# --- Edits on both sides, a delete on one, a new note on the other --------------
echo "added on A" | qa --append "todo/weekend"
echo "added on B" | qb --append "b first"
"$tool" delete "$store_a" "empty"
echo "new on B" | qb --import "b second"
sync_ok a
said 'sent: deleted "empty"'
said 'sent: changed "todo/weekend"'
sync_ok b
said 'received: deleted "empty"'
said 'sent: new "b second"'
sync_ok a
same_stores
[[ $(qa --print "b first") == $'made on B before its first sync\nadded on B' ]] || e2e_fail "B's edit: $(qa --print "b first")"
[[ $(qb --print "todo/weekend") == $'a\tb\nadded on A' ]] || e2e_fail "A's edit: $(qb --print "todo/weekend")"
if qa --print empty >/dev/null 2>&1; then e2e_fail "the deleted note is back on A"; fi
[[ ! -e a/empty.txt ]] || e2e_fail "the deleted note's file stayed"

# --- The same note changed on both ----------------------------------------------
echo "from A" | qa --append shared
echo "from B" | qb --append shared
sync_ok a
sync_ok b
grep -q "^conflict: \"shared\" was changed on both sides; the other text is now the note \"shared~conflict\"$" "$E2E_TMP/out" ||
  e2e_fail "the conflict was not told: $(cat "$E2E_TMP/out")"
said "1 sent, 2 received, 1 conflict"
# The copy B made says in its history that it came from a conflict.
[[ $(qb --history "shared~conflict" | cut -f4) == conflict ]] ||
  e2e_fail "the copy's history: $(qb --history "shared~conflict")"
sync_ok a
same_stores
[[ $(qa --print shared) == $'the same on both\nfrom A' && $(qa --print "shared~conflict") == $'the same on both\nfrom B' ]] ||
  e2e_fail "the two texts: $(qa --print shared) / $(qa --print "shared~conflict")"
no_markers

# --- A delete against an edit ----------------------------------------------------
"$tool" delete "$store_a" "b second"
echo "edited on B" | qb --append "b second"
sync_ok a
sync_ok b
sync_ok a
same_stores
[[ $(qa --print "b second") == $'new on B\nedited on B' ]] || e2e_fail "the edit did not survive the delete"

# --- A file added by hand in a third clone ----------------------------------------
git clone -q remote.git c
printf 'from the phone\r\nsecond line\r\n' >c/phone-note.md
git -C c add phone-note.md
git -C c -c user.name=someone -c user.email=someone@example.org commit -qm "a note from the phone"
git -C c push -q 2>/dev/null
sync_ok b
said 'received: new "phone-note"'
[[ $(qb --print phone-note | od -An -c | tr -d ' \n') == 'fromthephone\nsecondline\n' ]] ||
  e2e_fail "the CRLF file became: $(qb --print phone-note | od -c)"
[[ -f b/phone-note.txt && ! -e b/phone-note.md ]] || e2e_fail "the phone's file is not the sync's own: $(ls b)"
grep -qxF $'phone-note.txt\tphone-note' b/quillery-manifest.tsv || e2e_fail "the manifest lacks the phone's note"
sync_ok a
same_stores

# --- Names that cut onto each other --------------------------------------------------
# (The writes of the command line refuse a name they would cut; a name cut
# on the way in, as the screens and --import-all keep it, is made here.)
"$tool" add "$store_a" 2027-01-02-meeting-notes-hiring "hiring"
"$tool" add "$store_b" 2027-01-02-meeting-notes-budget "budget"
sync_ok a
sync_ok b
grep -q '^conflict: "2027-01-02-meeting-n"' "$E2E_TMP/out" || e2e_fail "no conflict for the cut names: $(cat "$E2E_TMP/out")"
sync_ok a
same_stores
[[ $(qa --print 2027-01-02-meeting-n) == "hiring" && $(qa --print "2027-01-02-~conflict") == "budget" ]] ||
  e2e_fail "the cut names' texts: $(qa --list)"
no_markers

# --- A push to a remote that is gone ---------------------------------------------------
mv remote.git remote.away
echo "written while offline" | qa --import offline
if qa --sync "$E2E_TMP/a" >"$E2E_TMP/out" 2>"$E2E_TMP/err"; then e2e_fail "a sync without its remote succeeded"; fi
grep -q "stopped: fetching from origin" "$E2E_TMP/err" || e2e_fail "the failure: $(cat "$E2E_TMP/err")"
git -C a show HEAD:offline.txt >/dev/null 2>&1 || e2e_fail "the local commit is not in the folder"
[[ -z $(git -C a status --porcelain) ]] || e2e_fail "the failed sync left the folder unclean"
[[ $(qa --check) == ok ]] || e2e_fail "the store after the failed sync: $(qa --check)"
mv remote.away remote.git
sync_ok a
sync_ok b
said 'received: new "offline"'
sync_ok a
same_stores
[[ -z $(git -C a status --porcelain) && -z $(git -C b status --porcelain) ]] || e2e_fail "the folders are not clean at the end"
# The last synced commit is recorded in the folder.
[[ $(git -C a rev-parse refs/quillery/synced) == $(git -C a rev-parse HEAD) ]] || e2e_fail "refs/quillery/synced is not HEAD"
# Without DIR: runo.sys's sync_folder, and a message when there is none.
if qa --sync >"$E2E_TMP/out" 2>"$E2E_TMP/err"; then e2e_fail "--sync without a folder succeeded"; fi
grep -qxF "quillery: --sync needs a DIR, or sync_folder = DIR in runo.sys" "$E2E_TMP/err" ||
  e2e_fail "--sync without a folder said: $(cat "$E2E_TMP/err")"
mkdir -p "$XDG_CONFIG_HOME/quillery"
echo "sync_folder = ~/../a  # machine A's" >"$XDG_CONFIG_HOME/quillery/runo.sys"
echo "through the setting" | qa --import "by sync_folder"
qa --sync >"$E2E_TMP/out" 2>"$E2E_TMP/err" || e2e_fail "--sync through sync_folder failed: $(cat "$E2E_TMP/err")"
said 'sent: new "by sync_folder"'

# --- A machine whose folder was made with git init and a remote ------------------------
# Its branch has another name than the remote's one branch: the sync takes
# that branch rather than making a second one that no other machine reads.
qc() { XDG_DATA_HOME="$E2E_TMP/c-data" "$q" "$@"; }
git init -q -b elsewhere c-init
git -C c-init remote add origin "$E2E_TMP/remote.git"
echo "made on C" | qc --import "from c"
qc --sync "$E2E_TMP/c-init" >"$E2E_TMP/out" 2>"$E2E_TMP/err" || e2e_fail "--sync on c failed: $(cat "$E2E_TMP/err")"
[[ $(qc --print offline) == "written while offline" ]] || e2e_fail "C did not receive A's notes: $(qc --list | tr '\n' ' ')"
[[ $(git -C remote.git for-each-ref --format='%(refname)' refs/heads | wc -l) == 1 ]] ||
  e2e_fail "the remote's branches: $(git -C remote.git for-each-ref --format='%(refname)' refs/heads | tr '\n' ' ')"
sync_ok a
said 'received: new "from c"'
echo "PASS"
