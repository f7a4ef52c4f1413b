#!/usr/bin/env bash
# SEARCH in the real program on a terminal: an exact search shows each
# matching note once and in store order, a fuzzy search once per passing
# token, typing in the editor changes nothing, the find prompt offers the
# search word, and the main menu comes back after the last match.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

store="$XDG_DATA_HOME/quillery/D/runo/ql1.dat"
mkdir -p "$(dirname "$store")"
chmod -R 700 "$XDG_DATA_HOME/quillery"
"$E2E_BUILD/tests/note_store_tool" add "$store" \
  first "alpha holds a note" \
  second "bravo holds nothing" \
  third "charlie: note, note and a node"

e2e_start_guarded "$E2E_BUILD/quillery"
e2e_wait_for "spacebar"
e2e_keys Space
e2e_wait_for "UTILITIES"

search_for() {  # word, style menu keys
  e2e_keys Down Enter
  e2e_wait_for "What word are you looking for?"
  e2e_type "$1"
  e2e_keys Enter
  e2e_wait_screen "+Search Style" "+Use cursor keys & <Enter>"
  shift
  e2e_keys "$@"
}

# Exact: alpha, then charlie once although it holds the word twice.
search_for note Enter
e2e_wait_screen "+alpha holds a note" "+Press F10 to view each match ..."
e2e_type "XYZ"
e2e_keys F10
e2e_wait_screen "+charlie: note, note and a node" "-alpha holds"
e2e_keys Escape
e2e_wait_screen "+UTILITIES" "-charlie"

# Fuzzy for "note" (threshold 3): "nothing" in bravo, then "node" in charlie;
# charlie's "note" agrees in four places and does not pass.
search_for note Down Enter
e2e_wait_for "bravo holds nothing"
e2e_keys Escape
e2e_wait_screen "+charlie: note, note and a node" "-bravo holds"
e2e_keys Escape
e2e_wait_screen "+UTILITIES" "-charlie"

# The find prompt of a match starts with the search word: Ctrl-F shows it,
# Enter goes to the match (charlie's first "note", column 10).
search_for note Enter
e2e_wait_screen "+alpha holds a note" "+Ln 1 Col 1 "
e2e_keys F10
e2e_wait_screen "+charlie: note, note and a node" "+Ln 1 Col 1 " "-alpha holds"
e2e_keys C-f
e2e_wait_screen "+Find: note" "-Ln 1 Col 1 "
e2e_keys Enter
e2e_wait_screen "+Ln 1 Col 10 " "-Find: note"
e2e_keys Escape
e2e_wait_screen "+UTILITIES" "-charlie"

# Escape at the prompt: straight back to the menu.
e2e_keys Down Enter
e2e_wait_for "What word are you looking for?"
e2e_keys Escape
e2e_wait_screen "-What word are you looking for?" "+UTILITIES"

# QUIT is the last item of the main menu.
e2e_keys Down Down Down Down Enter
status=$(e2e_guarded_status)
[[ $status == 0 ]] || e2e_fail "exit status $status"

text=$("$E2E_BUILD/tests/note_store_tool" show "$store" first)
[[ $text == "alpha holds a note" ]] || e2e_fail "the note changed: $text"
echo "search e2e: ok"
