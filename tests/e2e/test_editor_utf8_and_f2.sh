#!/usr/bin/env bash
# Today's text on a real terminal: a pasted UTF-8 paragraph and a typed euro
# sign go into a note as their code page 437 near equivalents, the editor's
# top row counts them, F2 stores the note and editing goes on, Esc after it
# keeps what F2 stored, and the export holds exactly those bytes. A UTF-8
# name pasted into the name prompt is transliterated too.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"

q_start
q_menu 1
q_wait_prompt
e2e_tmux set-buffer -- $'Caf\u00e9 \u201cn\u201d'
e2e_tmux paste-buffer -p -t 0
e2e_wait_for 'Café "n"'
e2e_keys Enter
q_wait_editor '+Café "n"'

paragraph=$'\u201cQuoted\u201d em\u2014dash en\u2013dash wait\u2026 check\u2713 10\u00a0kg cafe\u0301'
e2e_tmux set-buffer -- "$paragraph"
e2e_tmux paste-buffer -p -t 0
e2e_wait_screen '+"Quoted" em-dash en-dash wait... check? 10 kg café' "+7 characters replaced"
e2e_type " €"
e2e_wait_screen '+café EUR' "+1 character replaced" "-7 characters"
e2e_wait_for "Ln 1 Col 55  Ins * "

# F2: stored, still in the editor, the changed mark gone.
e2e_keys F2
e2e_wait_screen "+Saved" "+Ln 1 Col 55  Ins   " "+F10-Save & Exit"
# More text, then Esc: the note keeps what F2 stored.
e2e_type " more"
e2e_wait_for "Ln 1 Col 60  Ins * "
e2e_keys Escape
q_wait_prompt
e2e_keys Escape
q_wait_menu

out=$E2E_TMP/export.txt
q_export 1 "$out"
printf '"Quoted" em-dash en-dash wait... check? 10 kg caf\x82 EUR' >"$E2E_TMP/expected"
cmp "$out" "$E2E_TMP/expected" || e2e_fail "export differs: $(od -c "$out")"

# The name came through the prompt as code page 437 too: the note opens by
# its name typed in UTF-8.
q_menu 1
q_wait_prompt
e2e_type 'Café "n"'
e2e_keys Enter
q_wait_editor '+"Quoted" em-dash' "-more"
e2e_keys Escape
q_wait_prompt
e2e_keys Escape
q_wait_menu
q_quit 0
echo "ok"
