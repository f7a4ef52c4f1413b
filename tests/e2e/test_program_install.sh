#!/usr/bin/env bash
# cmake --install puts the program, its help file and its manual page in
# place, each showing the project's version, and the installed program runs and finds its help file from any
# folder.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

prefix=$E2E_TMP/prefix
cmake --install "$E2E_BUILD" --prefix "$prefix" >"$E2E_TMP/install.log" ||
  e2e_fail "install failed: $(cat "$E2E_TMP/install.log")"
for f in bin/quillery share/quillery/RUNO.HLP share/man/man1/quillery.1; do
  [[ -f $prefix/$f ]] || e2e_fail "not installed: $f"
done
[[ -x $prefix/bin/quillery ]] || e2e_fail "installed program is not executable"
[[ $("$prefix/bin/quillery" --version) == "quillery 1.5" ]] || e2e_fail "installed --version"
# The installed manual page names the same version in its title line.
[[ $(head -n1 "$prefix/share/man/man1/quillery.1") == '.TH QUILLERY 1 "2026" "Quillery 1.5" "User Commands"' ]] ||
  e2e_fail "installed manual page's title line: $(head -n1 "$prefix/share/man/man1/quillery.1")"

# Started from a folder without a help file, the installed program shows
# the one installed beside it on F1.
elsewhere=$E2E_TMP/elsewhere
mkdir -p "$elsewhere"
help_in_editor() {
  E2E_DIR=$elsewhere e2e_start_guarded "$prefix/bin/quillery"
  e2e_wait_for "Press the spacebar to continue"
  e2e_keys Space
  q_wait_menu
  q_menu 1
  q_wait_prompt
  q_open_note "help"
  e2e_keys F1
}
help_in_editor
e2e_wait_screen "+Help: RUNO.HLP" "+QUILLERY  -  HELP" "-was not found"
e2e_keys Escape
q_wait_editor "-Help: RUNO.HLP"
e2e_keys Escape
q_wait_prompt
e2e_keys Escape
q_quit 0

# Without it, F1 says where it looked: the current folder, the installed
# data folder, the program's own folder.
rm "$prefix/share/quillery/RUNO.HLP"
help_in_editor
e2e_wait_screen "+The help file RUNO.HLP was not found." "+It was looked for in:" \
  "+    .  " "+    $prefix/share/quillery  " "+    $prefix/bin  "
e2e_keys Escape
q_wait_editor "-was not found"
e2e_keys Escape
q_wait_prompt
e2e_keys Escape
q_quit 0

# The manual page formats without warnings and covers what it must.
if command -v groff >/dev/null; then
  page=$(groff -man -Tutf8 -ww "$prefix/share/man/man1/quillery.1" 2>"$E2E_TMP/groff.err" | col -b)
  [[ ! -s $E2E_TMP/groff.err ]] || e2e_fail "manual page warnings: $(cat "$E2E_TMP/groff.err")"
  for text in "ql1.dat" "runo.sys" "drive_X" "tab_width" "1027" "1030" "EXIT STATUS"; do
    grep -qF -- "$text" <<<"$page" || e2e_fail "manual page lacks: $text"
  done
  # Every error number the platform can end the program with is explained.
  numbers=$(sed -n 's/.*inline constexpr int [a-z_]* = \([0-9]*\);.*/\1/p' \
    "$E2E_ROOT/src/platform/base/fatal.hpp")
  [[ -n $numbers ]] || e2e_fail "no error numbers found in fatal.hpp"
  for n in $numbers; do
    grep -qE "^ +$n\b" <<<"$page" || e2e_fail "manual page does not explain error $n"
  done
fi
echo "ok"
