#!/usr/bin/env bash
# A sync is a writer like the others: it works while the screens run on
# the same store, and the screens see what it brought the next time they
# read (the name list, the note opened); what the screens saved meanwhile
# goes out with the next sync.
# Until writes beside the screens are allowed (a lock per write, not one for
# the screens' whole run), the sync is refused with error 1028 and the test
# is skipped.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
cd "$E2E_TMP"

qb() { XDG_DATA_HOME="$E2E_TMP/b-data" "$q" "$@"; }
git init -q --bare remote.git
git clone -q remote.git a 2>/dev/null
git clone -q remote.git b 2>/dev/null
echo "from B" | qb --import "brought by sync"
qb --sync "$E2E_TMP/b" >/dev/null || e2e_fail "B's first sync failed"

# Machine A's screens, on A's store (the exported XDG_DATA_HOME).
q_start
q_menu 1
q_wait_prompt
q_open_note "saved on A"
e2e_type "typed in the screens"
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu

# The sync beside them.
if ! "$q" --sync "$E2E_TMP/a" >"$E2E_TMP/out" 2>"$E2E_TMP/err"; then
  if grep -q "error 1028" "$E2E_TMP/err"; then
    echo "SKIP: writes beside the running screens are still refused: $(cat "$E2E_TMP/err")"
    q_quit 0
    exit 77
  fi
  e2e_fail "the sync beside the screens failed: $(cat "$E2E_TMP/err")"
fi
grep -qxF 'received: new "brought by sync"' "$E2E_TMP/out" || e2e_fail "the sync said: $(cat "$E2E_TMP/out")"
grep -qxF '1 sent, 1 received, 0 conflicts' "$E2E_TMP/out" || e2e_fail "the sync said: $(cat "$E2E_TMP/out")"

# The screens see it: in the list of names, and opened.
q_menu 1
q_wait_prompt
e2e_keys Enter
e2e_wait_screen "+Select File Name" "+brought by sync" "+saved on A"
e2e_keys Escape
q_wait_prompt "-Select File Name"
q_open_note "brought by sync"
e2e_wait_screen "+from B"
e2e_keys Escape
q_wait_prompt
e2e_keys Escape
q_wait_menu
q_quit 0

qb --sync "$E2E_TMP/b" >"$E2E_TMP/out" || e2e_fail "B's second sync failed"
[[ $(qb --print "saved on A") == "typed in the screens" ]] || e2e_fail "B did not get A's note: $(qb --list)"
echo "PASS"
