#!/usr/bin/env bash
# --recover puts a rescue file's text back as its note's newest text, byte
# for byte, under the note's exact name (kept beside the rescue when the
# file name cannot hold it), makes the note when there is none, and removes
# the rescue only once the store has it: --rescued then lists nothing. A
# file size limit below the text's size keeps the rescue in pieces that each
# fit; --recover of any piece puts the whole back, and refuses while a piece
# is missing. A path that is no rescue file of ours is refused, and left.
# Rescues of --append put back while other appends come in lose no line.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source "$(dirname "$0")/program_steps.sh"
q=$E2E_BUILD/quillery
cd "$E2E_TMP"
data=$(dirname "$E2E_DB")

# Runs quillery, keeping its status, output and error.
run() {
  status=0
  "$q" "$@" >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
}
expect() { # STATUS PATTERN-IN-OUT-OR-ERR WHAT
  [[ $status == "$1" ]] || e2e_fail "$3: exit status $status: $(cat "$E2E_TMP/err")"
  grep -qF -- "$2" "$E2E_TMP/out" "$E2E_TMP/err" ||
    e2e_fail "$3: no \"$2\" in: $(cat "$E2E_TMP/out" "$E2E_TMP/err")"
}
# The one path the message names after "unsaved text kept in ".
kept_path() { sed -n 's/.*unsaved text kept in \([^)]*\)).*/\1/p' "$E2E_TMP/err"; }
same_bytes() { # NAME FILE WHAT
  "$q" --print "$1" | cmp -s - "$2" || e2e_fail "$3: the note holds: $("$q" --print "$1" | od -c | head)"
}
no_rescues() {
  [[ -z $("$q" --rescued) ]] || e2e_fail "$1: --rescued still lists: $("$q" --rescued)"
  [[ -z $(find "$E2E_TMP" -name '*quillery-rescue-*') ]] ||
    e2e_fail "$1: rescue files left: $(find "$E2E_TMP" -name '*quillery-rescue-*')"
}

printf 'groceries\n' | "$q" --import todo || e2e_fail "could not make the store"

# A refused --replace of a note that is not there: a new note comes back,
# accents in its name and its text, every byte as sent.
printf 'caf\xc3\xa9 cr\xc3\xa8me\n\xe2\x96\x88 box\n' >"$E2E_TMP/sent"
run --replace 'ménage' <"$E2E_TMP/sent"
expect 1 'no note is named "ménage"' "the refused --replace"
rescue=$(kept_path)
[[ -f $rescue ]] || e2e_fail "no rescue file named: $(cat "$E2E_TMP/err")"
cmp -s "$rescue" "$E2E_TMP/sent" || e2e_fail "the rescue file is not what was sent"
"$q" --rescued | grep -qF $'\tménage\t'"$rescue" || e2e_fail "--rescued: $("$q" --rescued)"
run --recover "$rescue"
expect 0 "the note \"ménage\" was made with the text of $rescue; the rescue file removed" "--recover of a new note"
same_bytes 'ménage' "$E2E_TMP/sent" "--recover of a new note"
no_rescues "--recover of a new note"

# A refused --import over a stored note: its text becomes the newest.
printf 'the newer list\r\nwith a CR LF\r\n' >"$E2E_TMP/sent"
run --import todo <"$E2E_TMP/sent"
expect 1 'a note is named "todo" already' "the refused --import"
rescue=$(kept_path)
run --recover "$rescue"
expect 0 "the note \"todo\" holds the text of $rescue now" "--recover over a stored note"
same_bytes todo <(printf 'the newer list\nwith a CR LF\n') "--recover over a stored note"
no_rescues "--recover over a stored note"
[[ $("$q" --list) == $'ménage\ntodo' ]] || e2e_fail "the notes after --recover: $("$q" --list)"

# A name the file name cannot hold (a blank, a slash, a '_') is kept beside
# the rescue, so it comes back exactly.
for name in 'plans/2027 draft' 'a_b' $'tab\there'; do
  printf 'first text\n' | "$q" --import "$name" || e2e_fail "could not make $name"
  run --import "$name" <<<"second text for $name"
  expect 1 "already" "the refused --import of $name"
  rescue=$(kept_path)
  "$q" --rescued | cut -f3 | grep -qxF "$(printf '%s' "$name" | sed 's/\t/\\x09/')" ||
    e2e_fail "--rescued does not show the exact name $name: $("$q" --rescued)"
  run --recover "$rescue"
  expect 0 "holds the text of $rescue now" "--recover of $name"
  [[ $("$q" --print "$name") == "second text for $name" ]] ||
    e2e_fail "$name holds: $("$q" --print "$name")"
  no_rescues "--recover of $name"
done

# A rescue file moved or copied without its name file: the name in the file
# name is taken, and said to be a guess when it may have lost characters.
printf 'first\n' | "$q" --import 'x y' || e2e_fail "could not make x y"
run --import 'x y' <<<"kept"
rescue=$(kept_path)
rm -f "$data"/.quillery-rescue-*.name
run --recover "$rescue"
expect 0 'the name "x_y" is taken from the file name' "--recover without its name file"
[[ $("$q" --print x_y) == kept ]] || e2e_fail "x_y holds: $("$q" --print x_y)"
[[ $("$q" --print 'x y') == first ]] || e2e_fail "x y changed: $("$q" --print 'x y')"

# A text larger than the file size limit: the write fails (error 1025) and
# the rescue is kept in pieces that each fit.
for i in $(seq 1 3000); do printf 'line %d of the big note, caf\xc3\xa9\n' "$i"; done >"$E2E_TMP/big"
size=$(stat -c %s "$E2E_TMP/big")
status=0
(ulimit -f 32 && "$q" --import big <"$E2E_TMP/big") 2>"$E2E_TMP/err" || status=$?
[[ $status == 1 ]] || e2e_fail "the write over the file size limit: status $status: $(cat "$E2E_TMP/err")"
grep -q "error 1025: .*unsaved text kept in [0-9]* pieces under the file size limit" "$E2E_TMP/err" ||
  e2e_fail "the write over the file size limit: $(cat "$E2E_TMP/err")"
mapfile -t pieces < <(find "$data" -name 'quillery-rescue-big-*-part*of*.txt' | sort)
((${#pieces[@]} == (size + 32767) / 32768)) || e2e_fail "${#pieces[@]} pieces for $size bytes: ${pieces[*]}"
for piece in "${pieces[@]}"; do
  (($(stat -c %s "$piece") <= 32768)) || e2e_fail "$piece is over the limit"
  grep -qF "$piece" "$E2E_TMP/err" || e2e_fail "the message does not name $piece"
  "$q" --rescued | grep -qF $'\tbig\t'"$piece" || e2e_fail "--rescued does not list $piece"
done
cat "${pieces[@]}" | cmp -s - "$E2E_TMP/big" || e2e_fail "the pieces in order are not the text"
[[ $("$q" --print big 2>/dev/null) == "" ]] || e2e_fail "the failed write stored something"

# A piece missing: refused, nothing changed, every file left.
mv "${pieces[1]}" "$E2E_TMP/aside"
run --recover "${pieces[0]}"
expect 1 "piece 2 of the ${#pieces[@]} of this rescue is missing (${pieces[1]}); nothing was changed" "a missing piece"
for piece in "${pieces[0]}" "${pieces[@]:2}"; do [[ -f $piece ]] || e2e_fail "$piece went"; done
"$q" --print big >/dev/null 2>&1 && e2e_fail "a rescue with a missing piece was stored"
mv "$E2E_TMP/aside" "${pieces[1]}"
run --recover "${pieces[${#pieces[@]} - 1]}"
expect 0 "its ${#pieces[@]} pieces removed" "--recover of the last piece"
same_bytes big "$E2E_TMP/big" "--recover of the pieces"
no_rescues "--recover of the pieces"

# Paths that are no rescue file of ours are refused, and left as they were.
printf 'mine\n' >"$E2E_TMP/notes.txt"
cp "$E2E_TMP/notes.txt" "$E2E_TMP/quillery-rescue-todo-20261225-221728.txt.bak"
ln -s "$E2E_TMP/notes.txt" "$E2E_TMP/quillery-rescue-todo-20261225-221728.txt"
for path in "$E2E_TMP/notes.txt" "$E2E_TMP/quillery-rescue-todo-20261225-221728.txt.bak" \
  "$E2E_TMP/quillery-rescue-todo-20261225-221728.txt" "$E2E_TMP/quillery-rescue-gone-20261225-221728.txt"; do
  run --recover "$path"
  expect 1 "nothing was changed" "--recover $path"
done
[[ $(cat "$E2E_TMP/notes.txt") == mine ]] || e2e_fail "a refused path was changed"
[[ -L "$E2E_TMP/quillery-rescue-todo-20261225-221728.txt" ]] || e2e_fail "the link went"
[[ $("$q" --print todo) == $'the newer list\nwith a CR LF' ]] || e2e_fail "a refusal changed todo"
run --recover
[[ $status == 2 ]] || e2e_fail "--recover without a path: status $status"

# Rescues of --append put back while other appends come in: each adds to the
# note as the write finds it, so every line gets in. Each rescue is made by
# SIGTERM once its --append has read the line and waits for more.
printf 'start\n' | "$q" --import inbox || e2e_fail "could not make inbox"
# PID waits for more input, in poll or in a read of its standard input
# (x86-64: poll 7, ppoll 271, read 0; arm64: ppoll 73, read 63), which it
# only is once what came so far was read; a read of another file (the
# loader's) does not count.
reads_input() {
  local number first rest
  read -r number first rest <"/proc/$1/syscall" 2>/dev/null || return 1
  [[ " 7 271 73 " == *" $number "* ]] || [[ ($number == 0 || $number == 63) && $first == 0x0 ]]
}
mkfifo "$E2E_TMP/feed"
for i in $(seq 1 12); do
  "$q" --append inbox <"$E2E_TMP/feed" 2>>"$E2E_TMP/term.err" &
  pid=$!
  exec 3>"$E2E_TMP/feed"
  echo "rescued $i" >&3
  e2e_wait_until "--append $i reading" -- reads_input "$pid"
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  exec 3>&-
  [[ $status == 143 ]] || e2e_fail "--append $i ended by SIGTERM: exit status $status"
done
inbox_rescues() { "$q" --rescued | awk -F'\t' '$3 == "inbox" { print $4 }'; }
[[ $(inbox_rescues | wc -l) == 12 ]] || e2e_fail "the appends ended by SIGTERM left: $("$q" --rescued); they said: $(cat "$E2E_TMP/term.err")"
mapfile -t kept < <(inbox_rescues)
pids=()
for i in $(seq 1 12); do
  "$q" --recover "${kept[i - 1]}" >/dev/null 2>>"$E2E_TMP/at-once.err" &
  pids+=($!)
  "$q" --append inbox <<<"direct $i" 2>>"$E2E_TMP/at-once.err" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || e2e_fail "a write at once failed: $(cat "$E2E_TMP/at-once.err")"; done
for i in $(seq 1 12); do
  for line in "rescued $i" "direct $i"; do
    "$q" --print inbox | grep -qx "$line" ||
      e2e_fail "inbox lost '$line' among writers at once: $("$q" --print inbox | tr '\n' ' ')"
  done
done
[[ -z $(inbox_rescues) ]] || e2e_fail "rescues left: $(inbox_rescues)"
echo "ok"
