#!/usr/bin/env bash
# A sync killed at any point leaves the store and its folder consistent,
# and the next sync completes with nothing lost: each round changes a note
# on both machines, kills one machine's sync after a random part of the time
# a sync takes (the program alone with SIGKILL, or its whole process group
# with SIGHUP or SIGTERM, as a closed terminal or a stopped cron job would),
# checks the store, then syncs both to the end.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
q=$E2E_BUILD/quillery
tool=$E2E_BUILD/tests/note_store_tool
cd "$E2E_TMP"

store_a=$E2E_TMP/a-data/quillery/D/runo/ql1.dat
store_b=$E2E_TMP/b-data/quillery/D/runo/ql1.dat
qa() { XDG_DATA_HOME="$E2E_TMP/a-data" "$q" "$@"; }
qb() { XDG_DATA_HOME="$E2E_TMP/b-data" "$q" "$@"; }
sync_ok() {
  "q$1" --sync "$E2E_TMP/$1" >"$E2E_TMP/out" 2>"$E2E_TMP/err" ||
    e2e_fail "--sync on $1 failed: $(cat "$E2E_TMP/err")"
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

git init -q --bare remote.git
git clone -q remote.git a 2>/dev/null
git clone -q remote.git b 2>/dev/null
mkdir -p "$(dirname "$store_a")"
args=()
for ((i = 0; i < 300; i++)); do args+=("note $i" "text of note $i"); done
"$tool" add "$store_a" "${args[@]}" || e2e_fail "could not fill the store"
sync_ok a
sync_ok b

# How long a sync that carries a change takes here, now.
echo "timing" | qa --append "note 0"
start=$(now_ms)
sync_ok a
took=$(($(now_ms) - start + 20))
sync_ok b

for round in $(seq 1 12); do
  who=$([[ $((round % 2)) == 0 ]] && echo a || echo b)
  echo "round $round on A" | qa --append "note $round"
  echo "round $round on B" | qb --append "note $((round + 100))"
  echo "round $round new" | "q$who" --import "new $round"
  delay_ms=$((RANDOM % took))
  setsid bash -c 'exec env XDG_DATA_HOME="$1" "$2" --sync "$3"' _ "$E2E_TMP/$who-data" "$q" "$E2E_TMP/$who" \
    >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '0.%03d' "$delay_ms")"
  # The program alone killed outright, or its whole process group hung up
  # or told to end, as a closed terminal or a stopped cron job does.
  case $((round % 3)) in
    0) kill -KILL "$pid" 2>/dev/null || true ;;
    1) kill -HUP -- "-$pid" 2>/dev/null || true ;;
    2) kill -TERM -- "-$pid" 2>/dev/null || true ;;
  esac
  wait "$pid" 2>/dev/null || true
  [[ $("q$who" --check) == ok ]] || e2e_fail "round $round: the store after the kill: $("q$who" --check)"
  git -C "$who" rev-parse --verify -q HEAD >/dev/null || e2e_fail "round $round: the folder lost its branch"
  sync_ok "$who"
  [[ -z $(git -C "$who" status --porcelain) ]] || e2e_fail "round $round: the folder is not clean: $(git -C "$who" status --porcelain)"
  sync_ok a
  sync_ok b
  sync_ok a
done

# Nothing lost, nothing twice, the same on both.
[[ $("$tool" dump "$store_a" | sort) == $("$tool" dump "$store_b" | sort) ]] || e2e_fail "the stores differ"
for round in $(seq 1 12); do
  for who in a b; do
    "q$who" --print "note $round" | grep -qxF "round $round on A" || e2e_fail "$who lost A's round $round"
    "q$who" --print "note $((round + 100))" | grep -qxF "round $round on B" || e2e_fail "$who lost B's round $round"
    [[ $("q$who" --print "new $round") == "round $round new" ]] || e2e_fail "$who lost the new note of round $round"
  done
done
[[ $(qa --list | wc -l) == 312 ]] || e2e_fail "A holds $(qa --list | wc -l) notes: $(qa --list | grep -v '^note ')"
if qa --list | grep -q conflict; then e2e_fail "a kill made a conflict copy: $(qa --list | grep conflict)"; fi
echo "PASS"
