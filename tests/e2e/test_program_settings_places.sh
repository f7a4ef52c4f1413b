#!/usr/bin/env bash
# Settings where users look for them: runo.sys from the configuration folder
# when the current directory has none, "~" and $HOME in drive folders, a
# missing runo folder named with the setting that maps it, and
# export_encoding = utf8 for the menu's exports and the stderr device.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
config=$XDG_CONFIG_HOME/quillery/runo.sys
mkdir -p "$(dirname "$config")" "$E2E_TMP/work"
cd "$E2E_TMP/work"

# A drive folder under a missing runo folder: the option and the screens
# both say which folder to make and where the setting is; nothing is made.
printf '# notes kept at home\ndrive_D = $HOME/nowhere\n' >"$config"
want="quillery: error 1027: $HOME/nowhere/runo: no such folder; create it for the notes, or change drive_D ($config, line 2)"
status=0
"$q" --import "first" <<<"text" 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] || e2e_fail "--import under a missing folder: exit status $status"
# The text read is kept, and the message says where.
[[ $(cat "$E2E_TMP/err") == "$want; unsaved text kept in "*/quillery-rescue-first-*.txt ]] ||
  e2e_fail "--import under a missing folder: $(cat "$E2E_TMP/err")"
kept=$(sed 's/.*; unsaved text kept in //' "$E2E_TMP/err")
[[ $(cat "$kept") == "text" ]] || e2e_fail "kept input: $(cat "$kept")"
rm -f "$kept"
E2E_DIR="$E2E_TMP/work" e2e_start_guarded "$q"
e2e_wait_for "Press the spacebar to continue"
e2e_keys Space
status=$(e2e_guarded_status)
[[ $status == 1 ]] || e2e_fail "screens under a missing folder: exit status $status"
[[ $(cat "$E2E_TMP/stderr") == "$want" ]] || e2e_fail "screens under a missing folder: $(cat "$E2E_TMP/stderr")"
e2e_expect_tty_restored
e2e_cleanup_pane
[[ ! -e $HOME/nowhere && ! -e $XDG_DATA_HOME/quillery ]] || e2e_fail "a folder was made"

# Made as told, the same settings put the store there, for the screens and
# the options alike; "~" means the home folder too.
mkdir -p "$HOME/nowhere/runo"
printf 'export_encoding = utf8\ndrive_d = ~/nowhere\n' >"$config"
E2E_DIR="$E2E_TMP/work" q_start
[[ -f $HOME/nowhere/runo/ql1.dat ]] || e2e_fail "no store in the mapped folder"
q_menu 1
q_wait_prompt
q_open_note "menu export"
e2e_type "café"
e2e_keys F10
q_wait_prompt
e2e_keys Escape
q_wait_menu
# export_encoding = utf8: the menu's export to a file, and to stderr, is UTF-8.
q_export 1 "$E2E_TMP/exported.txt"
printf 'caf\xc3\xa9' | cmp - "$E2E_TMP/exported.txt" || e2e_fail "utf8 export: $(od -c "$E2E_TMP/exported.txt")"
q_export 1 "stderr"
q_quit 0
grep -q "café" "$E2E_TMP/stderr" || e2e_fail "utf8 export to stderr: $(od -c "$E2E_TMP/stderr" | head)"
[[ $("$q" --list) == "menu export" ]] || e2e_fail "--list through the configuration folder: $("$q" --list)"
[[ ! -e $XDG_DATA_HOME/quillery ]] || e2e_fail "the default drive was used despite the mapping"

# A runo.sys in the current directory comes first.
mkdir -p "$E2E_TMP/here/drive/runo"
printf 'drive_D = %s\n' "$E2E_TMP/here/drive" >"$E2E_TMP/here/runo.sys"
(cd "$E2E_TMP/here" && "$q" --import "local" <<<"here") || e2e_fail "--import with a local runo.sys failed"
[[ $(cd "$E2E_TMP/here" && "$q" --list) == "local" ]] || e2e_fail "the local runo.sys was not used"
[[ $("$q" --list) == "menu export" ]] || e2e_fail "the configuration folder's store changed"
echo "ok"
