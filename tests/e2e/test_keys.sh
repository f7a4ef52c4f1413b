#!/usr/bin/env bash
# Every key tmux can send reaches the program as the PC's codes: the key
# test program shows each decoded keystroke as "key #N: <codes>  <name>".
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

count=0
failures=()

# Sends one key (tmux send-keys notation, or -l TEXT) and checks the codes
# the program shows for it ("0 59" for F1, "13" for Enter). Without a key,
# checks the next keystroke shown (the rest of a key that gave several).
expect_key() {
  local expected=$1
  shift
  count=$((count + 1))
  (($# == 0)) || e2e_tmux send-keys -t 0 "$@"
  e2e_wait_for "key #$count: " 5
  local line codes
  line=$(e2e_screen | grep -F "key #$count: " | head -1)
  codes=$(sed -E "s/.*key #$count: ([0-9]+( [0-9]+)?( shift)?).*/\\1/" <<<"$line")
  [[ $codes == "$expected" ]] || failures+=("$* gave '$codes', not '$expected'")
}

run_key_table() {
  local n
  for n in 1 2 3 4 5 6 7 8 9 10; do
    expect_key "0 $((58 + n))" "F$n"
    expect_key "0 $((83 + n))" "S-F$n"
    expect_key "0 $((93 + n))" "C-F$n"
    expect_key "0 $((103 + n))" "M-F$n"
  done
  expect_key "0 133" F11; expect_key "0 134" F12
  expect_key "0 135" S-F11; expect_key "0 136" S-F12
  expect_key "0 137" C-F11; expect_key "0 138" C-F12
  expect_key "0 139" M-F11; expect_key "0 140" M-F12

  expect_key "0 72" Up; expect_key "0 80" Down; expect_key "0 75" Left; expect_key "0 77" Right
  expect_key "0 71" Home; expect_key "0 79" End; expect_key "0 73" PPage; expect_key "0 81" NPage
  expect_key "0 82" IC; expect_key "0 83" DC
  expect_key "0 141" C-Up; expect_key "0 145" C-Down; expect_key "0 115" C-Left
  expect_key "0 116" C-Right; expect_key "0 119" C-Home; expect_key "0 117" C-End
  expect_key "0 132" C-PPage; expect_key "0 118" C-NPage; expect_key "0 146" C-IC
  expect_key "0 147" C-DC
  expect_key "0 152" M-Up; expect_key "0 160" M-Down; expect_key "0 155" M-Left
  expect_key "0 157" M-Right; expect_key "0 151" M-Home; expect_key "0 159" M-End
  expect_key "0 153" M-PPage; expect_key "0 161" M-NPage; expect_key "0 162" M-IC
  expect_key "0 163" M-DC
  expect_key "0 75" S-Left; expect_key "0 71" S-Home

  expect_key "0 15" BTab; expect_key "9" Tab; expect_key "0 148" C-Tab; expect_key "0 165" M-Tab
  expect_key "13" Enter; expect_key "0 28" M-Enter
  expect_key "8" BSpace; expect_key "127" C-BSpace; expect_key "0 14" M-BSpace
  # tmux sends M-Escape as two Esc bytes, and two Esc bytes are two Esc.
  expect_key "27" Escape; expect_key "27" M-Escape; expect_key "27"
  expect_key "1" C-a; expect_key "26" C-z; expect_key "3" C-c; expect_key "19" C-s
  expect_key "32" Space; expect_key "97" -l a; expect_key "60" -l "<"

  local letter code=16
  for letter in q w e r t y u i o p; do expect_key "0 $code" "M-$letter"; code=$((code + 1)); done
  code=30
  for letter in a s d f g h j k l; do expect_key "0 $code" "M-$letter"; code=$((code + 1)); done
  code=44
  for letter in z x c v b n m; do expect_key "0 $code" "M-$letter"; code=$((code + 1)); done
  for n in 1 2 3 4 5 6 7 8 9; do expect_key "0 $((119 + n))" "M-$n"; done
  expect_key "0 129" M-0

  expect_key "130" -l "é"; expect_key "129" -l "ü"; expect_key "225" -l "ß"
  expect_key "165" -l "Ñ"; expect_key "156" -l "£"
  # A character code page 437 lacks comes as its near equivalent, the euro
  # sign as "EUR"; one with none as "?".
  expect_key "69" -l "€"; expect_key "85"; expect_key "82"
  expect_key "34" -l "“"; expect_key "63" -l "✓"
  expect_key "120" -l x
}

e2e_start_guarded "$E2E_BUILD/tests/quillery_keytest"
e2e_wait_for "Keys are shown"
run_key_table
e2e_tmux send-keys -t 0 C-q
status=$(e2e_guarded_status)
[[ $status == 0 ]] || e2e_fail "exit status $status after the end key"
e2e_expect_tty_restored

# Whole events: the Shift flag of movement keys and a bracketed paste.
e2e_cleanup
e2e_setup "$1"
count=0
e2e_start_guarded "$E2E_BUILD/tests/quillery_keytest --events"
e2e_wait_for "Keys are shown"
expect_key "0 75 shift" S-Left; expect_key "0 116 shift" C-S-Right; expect_key "0 79 shift" S-End
expect_key "0 75" Left
printf 'first line\nsecond \xc3\xa9\n' | e2e_tmux load-buffer -
count=$((count + 1))
e2e_tmux paste-buffer -p -t 0
e2e_wait_for "key #$count: paste 20 first line" 5
e2e_tmux send-keys -t 0 C-q
status=$(e2e_guarded_status)
[[ $status == 0 ]] || e2e_fail "exit status $status after the end key"
e2e_expect_tty_restored

if ((${#failures[@]} > 0)); then
  printf 'FAIL: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "every key decoded"
