#!/usr/bin/env bash
# --search from the shell: the token rules of the screens' search, one
# NAME:LINE:TEXT line for each line with a matching token (once however many
# match), the notes in the order the screens show them (creation order, not
# name order), --names, --fuzzy, and grep's exit statuses; it reads while
# the screens run.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
tool=$E2E_BUILD/tests/note_store_tool
cd "$E2E_TMP"

mkdir -p "$(dirname "$E2E_DB")"
# Made in this order, which is the search's; the names sort otherwise.
"$tool" add "$E2E_DB" \
  "zeta" $'don\'t stop\ne-mail me\nx_1 2nd' \
  "alpha" $'3.5kg here\n3,5 there\n1e-3 and 1e+3\n_tmp' \
  "mid/dle" $'Note note note\nnotes\nnode nose not notify\ncat dog a\ncow act' \
  "caf"$'\x82' $'caf\x82 \x80 \x9c' ||
  e2e_fail "could not fill the store"

# Each case: the word, the options, the exit status, then the lines.
check() {
  local word=$1 options=$2 want_status=$3 want=$4 got status=0
  # shellcheck disable=SC2086  # the options are separate words
  got=$("$q" --search "$word" $options 2>"$E2E_TMP/err") || status=$?
  [[ $status == "$want_status" ]] ||
    e2e_fail "--search '$word' $options: exit status $status ($(cat "$E2E_TMP/err"))"
  [[ $got == "$want" ]] || e2e_fail "--search '$word' $options gave:
$got
instead of:
$want"
}

# Exact search over the token rules' examples.
check "don" "" 0 "zeta:1:don't stop"
check "don't" "" 1 ""
check "t" "" 0 "zeta:1:don't stop"
check "mail" "" 0 "zeta:2:e-mail me"
check "-" "" 0 "zeta:2:e-mail me"
check "x_1" "" 0 "zeta:3:x_1 2nd"
check "nd" "" 0 "zeta:3:x_1 2nd"
check "3.5" "" 0 "alpha:1:3.5kg here"
check "kg" "" 0 "alpha:1:3.5kg here"
check "3" "" 0 $'alpha:2:3,5 there\nalpha:3:1e-3 and 1e+3'
check "1e-3" "" 0 "alpha:3:1e-3 and 1e+3"
check "e" "" 0 $'zeta:2:e-mail me\nalpha:3:1e-3 and 1e+3'
check "_" "" 0 "alpha:4:_tmp"
check "tmp" "" 0 "alpha:4:_tmp"
check "_tmp" "" 1 ""
# Bytes compare as they are: case counts; a line once for three matches.
check "note" "" 0 "mid/dle:1:Note note note"
check "Note" "" 0 "mid/dle:1:Note note note"
check "NOTE" "" 1 ""
check "no te" "" 1 ""
check " note" "" 1 ""
check "" "" 1 ""
# Code page 437 letters are letters: the word in UTF-8, the line in UTF-8.
check "café" "" 0 "café:1:café Ç £"
check "£" "" 0 "café:1:café Ç £"

# Fuzzy: exactly the threshold's agreements (3 for four letters, 0 for three).
check "note" "--fuzzy" 0 $'mid/dle:1:Note note note\nmid/dle:3:node nose not notify'
check "cat" "--fuzzy" 0 \
  $'zeta:1:don\'t stop\nzeta:2:e-mail me\nzeta:3:x_1 2nd\nalpha:1:3.5kg here\nalpha:2:3,5 there\nalpha:3:1e-3 and 1e+3\nalpha:4:_tmp\nmid/dle:3:node nose not notify\nmid/dle:4:cat dog a\ncafé:1:café Ç £'
check "qqqqqqqq" "--fuzzy" 1 ""

# --names: each matching note once, in the search's order.
check "3" "--names" 0 "alpha"
check "note" "--names --fuzzy" 0 "mid/dle"
check "e" "--fuzzy --names" 0 $'zeta\nalpha\nmid/dle\ncafé'

# A wrong command line is 2, as grep's.
for wrong in "--search" "--search a --fuzy" "--search a --fuzzy --fuzzy" "--search a --names b"; do
  status=0
  # shellcheck disable=SC2086
  "$q" $wrong >/dev/null 2>&1 || status=$?
  [[ $status == 2 ]] || e2e_fail "$wrong: exit status $status"
done

# The screens' SEARCH shows the notes --search --names gives, in its order,
# and then nothing more: for "e", zeta, then alpha, then the main menu.
check "e" "--names" 0 $'zeta\nalpha'
q_start
# The search reads beside the screens, which hold the store.
check "e" "--names" 0 $'zeta\nalpha'
check "don" "" 0 "zeta:1:don't stop"
q_menu 2
e2e_wait_for "What word are you looking for?"
e2e_type "e"
e2e_keys Enter
e2e_wait_for "Exact match"
e2e_keys Enter
e2e_wait_screen "+e-mail me" "-3,5 there"
e2e_keys Escape
e2e_wait_screen "+3,5 there" "-e-mail me"
e2e_keys Escape
q_wait_menu "-3,5 there"
q_quit 0
echo "ok"
