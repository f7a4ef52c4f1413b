#!/usr/bin/env bash
# Delete: No and Esc change nothing; Yes removes the note from the list,
# from the search and from the statistics, and its text from every file but
# the database, which keeps it as an earlier version until --forget.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

q_start
q_menu 1
q_wait_prompt
q_open_note "aardvark"
e2e_type "zebra crossing"
e2e_keys F10
q_wait_prompt
q_open_note "beetle"
e2e_type "six legs"
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu

[[ $(q_record_count) == 2 ]] || e2e_fail "statistics before the delete"

q_delete_to_question() {
  q_menu 4
  e2e_wait_for "Vital Statistics"
  e2e_keys Down Down Enter
  e2e_wait_for "Select File Name"
  e2e_keys Enter           # aardvark, first in the list
  e2e_wait_for "Are you sure?"
}

cp "$E2E_DB" "$E2E_TMP/before.dat"
q_delete_to_question
e2e_keys Down Enter      # No
q_wait_menu "-Are you sure?"
q_delete_to_question
e2e_keys Escape
q_wait_menu "-Are you sure?"
cmp "$E2E_DB" "$E2E_TMP/before.dat" || e2e_fail "No or Esc changed the database file"
[[ $(q_record_count) == 2 ]] || e2e_fail "statistics after No and Esc"

q_delete_to_question
e2e_keys Enter           # Yes
q_wait_menu "-Are you sure?"
[[ $(q_record_count) == 1 ]] || e2e_fail "statistics after the delete"

# No copy of the deleted text is left in any file beside the database (its
# journal included) while the program still runs; the database keeps it as
# the note's last version.
store_files=$(find "$(dirname "$E2E_DB")" -type f)
[[ -n $store_files ]] || e2e_fail "no files in the store's folder"
for file in $store_files; do
  [[ $file == "$E2E_DB" ]] && continue
  ! LC_ALL=C grep -qaF "zebra crossing" "$file" || e2e_fail "deleted text still in $file"
done
grep -qaF "zebra crossing" "$E2E_DB" || e2e_fail "the deleted text is not kept as a version"
grep -qaF "six legs" "$E2E_DB" || e2e_fail "the note kept is not in the database"

# Gone from the list...
q_menu 1
q_wait_prompt
e2e_keys Enter
e2e_wait_screen "+Select File Name" "-aardvark" "+beetle"
e2e_keys Escape
q_wait_prompt "-Select File Name"
e2e_keys Escape
q_wait_menu

# ...and from the search: no match, so the main menu comes straight back.
q_menu 2
e2e_wait_for "What word are you looking for?"
e2e_type "zebra"
e2e_keys Enter
e2e_wait_for "Search Style"
e2e_keys Enter
q_wait_menu "-Search Style"
e2e_expect_screen_lacks "F10 to view each match"
q_quit 0

# Forgotten, the deleted text is in no file at all.
"$E2E_BUILD/quillery" --forget aardvark >/dev/null || e2e_fail "--forget"
for file in $(find "$(dirname "$E2E_DB")" -type f); do
  ! LC_ALL=C grep -qaF "zebra crossing" "$file" || e2e_fail "forgotten text still in $file"
done
grep -qaF "six legs" "$E2E_DB" || e2e_fail "the note kept is not in the database"
echo "ok"
