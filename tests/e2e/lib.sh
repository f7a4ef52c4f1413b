# Shared helpers for the end-to-end tests: each test runs a built program in
# its own tmux server on an 80x25 terminal, sends real keys and reads the
# screen back. Source this file, then call e2e_setup with the build folder.
set -euo pipefail

e2e_setup() {
  E2E_BUILD=$(cd "$1" && pwd)
  E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/quillery-e2e.XXXXXX")
  E2E_SOCKET="quillery-e2e-$$-$RANDOM"
  export HOME="$E2E_TMP/home"
  export XDG_DATA_HOME="$HOME/.local/share"
  # Settings are looked for in the configuration folder too: never the user's.
  export XDG_CONFIG_HOME="$HOME/.config"
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  export TERM=xterm-256color
  mkdir -p "$HOME"
  # tmux starts each pane's command through its default shell, which is the
  # account's login shell unless set: an account whose shell is nologin
  # could run no test at all. The panes get the bash that runs the test, so
  # a pane's processes are the same for every account (bash runs a lone
  # command in place of itself; the tests look for the program under the
  # pane's process).
  echo "set -g default-shell '$BASH'" >"$E2E_TMP/tmux.conf"
  cat >>"$E2E_TMP/tmux.conf" <<'CONF'
set -g default-terminal "tmux-256color"
set -g extended-keys always
set -g remain-on-exit on
set -g remain-on-exit-format ""
set -g status off
set -g escape-time 0
setw -g alternate-screen off
CONF
  trap e2e_cleanup EXIT
}

e2e_cleanup() {
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null || true
  rm -rf "$E2E_TMP"
}

e2e_tmux() { tmux -L "$E2E_SOCKET" "$@"; }

# Starts a command line (run by sh, in folder $E2E_DIR or the temp folder)
# in a fresh 80x25 pane.
# A server that is still going away refuses the new session ("server exited
# unexpectedly"), so the start is tried again for a while.
e2e_start() {
  local dir=${E2E_DIR:-$E2E_TMP} tries=0
  until tmux -u -L "$E2E_SOCKET" -f "$E2E_TMP/tmux.conf" new-session -d -x 80 -y 25 \
    -c "$dir" "env HOME='$HOME' XDG_DATA_HOME='$XDG_DATA_HOME' XDG_CONFIG_HOME='$XDG_CONFIG_HOME' LANG=C.UTF-8 LC_ALL=C.UTF-8 $*"; do
    ((++tries < E2E_WAIT * 10)) || e2e_fail "tmux would not start a session"
    sleep 0.1
  done
}

# True when no tmux server of this test's socket is running any more.
e2e_server_gone() { ! pgrep -f -- "-L $E2E_SOCKET " >/dev/null; }

# Ends the test's tmux server and waits until it has gone: kill-server
# returns before the server has exited, and a session started meanwhile
# would meet the dying server.
e2e_kill_server() {
  e2e_tmux kill-server 2>/dev/null || true
  e2e_wait_until "the tmux server to end" -- e2e_server_gone
}

# Sends keys in tmux send-keys notation, one argument per key or literal.
e2e_keys() { e2e_tmux send-keys -t 0 "$@"; sleep "${E2E_KEY_DELAY:-0.15}"; }
# Sends a literal string.
e2e_type() { e2e_tmux send-keys -t 0 -l "$1"; sleep "${E2E_KEY_DELAY:-0.15}"; }

e2e_screen() { e2e_tmux capture-pane -p -t 0; }
e2e_row() { e2e_screen | sed -n "$(($1 + 1))p"; }

e2e_fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  e2e_screen >&2 || true
  echo "----------------" >&2
  exit 1
}

# How long a wait polls before it gives up, in seconds. Generous: on a
# loaded machine a keystroke can take seconds to show; a wait that passes
# returns as soon as its state is on the screen.
E2E_WAIT=${E2E_WAIT:-30}

# Polls a command until it succeeds, for $E2E_WAIT seconds or the longer
# time given; fails the test with the description otherwise.
#   e2e_wait_until DESCRIPTION [SECONDS] -- COMMAND...
e2e_wait_until() {
  local what=$1 limit=$E2E_WAIT waited=0
  shift
  if [[ $1 != -- ]]; then
    (($1 > limit)) && limit=$1
    shift
  fi
  shift
  until "$@"; do
    sleep 0.1
    waited=$((waited + 1))
    ((waited < limit * 10)) || e2e_fail "timed out waiting for $what"
  done
}

# True when one capture of the screen meets every condition: "+TEXT" shows
# the fixed string TEXT, "-TEXT" does not show it, "N=PATTERN" has row N
# (from 0) matching the shell pattern, "N!PATTERN" has row N not matching it.
e2e_screen_is() {
  local screen condition row
  screen=$(e2e_screen) || return 1
  for condition in "$@"; do
    case $condition in
      +*) grep -qF -- "${condition:1}" <<<"$screen" || return 1 ;;
      -*) ! grep -qF -- "${condition:1}" <<<"$screen" || return 1 ;;
      [0-9]*=* | [0-9]*!*)
        row=${condition%%[=!]*}
        local pattern=${condition:${#row}+1} line
        line=$(sed -n "$((row + 1))p" <<<"$screen")
        if [[ ${condition:${#row}:1} == = ]]; then
          # shellcheck disable=SC2053  # the pattern is meant to match
          [[ $line == $pattern ]] || return 1
        else
          # shellcheck disable=SC2053
          [[ $line != $pattern ]] || return 1
        fi
        ;;
      *) e2e_fail "bad screen condition: $condition" ;;
    esac
  done
}

# Waits until one capture of the screen meets every condition of
# e2e_screen_is. Wait for the state a step leads to as a whole (what must
# show and what must be gone), never for a text the screen may show already.
e2e_wait_screen() { e2e_wait_until "the screen: $*" -- e2e_screen_is "$@"; }

# Waits until the screen shows the text (fixed string); $2 may give a
# longer limit than $E2E_WAIT.
e2e_wait_for() {
  if (($# > 1)); then
    e2e_wait_until "$1" "$2" -- e2e_screen_is "+$1"
  else
    e2e_wait_until "$1" -- e2e_screen_is "+$1"
  fi
}

# Waits until the screen no longer shows the text.
e2e_wait_gone() { e2e_wait_until "the removal of $1" -- e2e_screen_is "-$1"; }

# Waits for the program to end and prints its exit status.
e2e_wait_exit() {
  local limit=${1:-$E2E_WAIT} waited=0
  while [[ $(e2e_tmux display-message -p -t 0 '#{pane_dead}') != 1 ]]; do
    sleep 0.1
    waited=$((waited + 1))
    ((waited < limit * 10)) || e2e_fail "program did not end"
  done
  e2e_tmux display-message -p -t 0 '#{pane_dead_status}'
}

e2e_expect_screen_has() { e2e_screen | grep -qF -- "$1" || e2e_fail "screen lacks: $1"; }
e2e_expect_screen_lacks() { ! e2e_screen | grep -qF -- "$1" || e2e_fail "screen shows: $1"; }

# The screen with its colours, as SGR sequences (capture-pane -e).
e2e_screen_colours() { e2e_tmux capture-pane -p -e -t 0; }
e2e_row_colours() { e2e_screen_colours | sed -n "$(($1 + 1))p"; }

# Starts a command line like e2e_start, but records the terminal modes
# before and after it (stty -g), its exit status and its standard error in
# the temp folder; the pane ends once the modes after are recorded. The
# modes after are written aside and renamed, so that the file is whole once
# it is there.
e2e_start_guarded() {
  local t=$E2E_TMP
  rm -f "$t/stty.after" "$t/status"
  e2e_start "stty -g >'$t/stty.before'; $* 2>'$t/stderr'; echo \$? >'$t/status'; stty -g >'$t/stty.next'; mv '$t/stty.next' '$t/stty.after'"
}

# Waits for a guarded program to end and prints its exit status.
# The guard's own files tell, not the pane: tmux now and then leaves an
# ended pane's process unreaped and never marks the pane dead.
e2e_guarded_status() {
  local limit=${1:-$E2E_WAIT} waited=0
  while [[ ! -e "$E2E_TMP/stty.after" ]]; do
    sleep 0.1
    waited=$((waited + 1))
    ((waited < limit * 10)) || e2e_fail "program did not end"
  done
  cat "$E2E_TMP/status"
}

# Fails unless the terminal modes after a guarded run equal those before.
e2e_expect_tty_restored() {
  cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" ||
    e2e_fail "terminal modes not restored: $(cat "$E2E_TMP/stty.before") -> $(cat "$E2E_TMP/stty.after" 2>/dev/null)"
}

# The process id of the program started in this test's pane (a child of the
# pane's shell whose command line starts with $1), so that parallel tests
# running the same program never get each other's.
e2e_program_pid() {
  local shell_pid
  shell_pid=$(e2e_tmux display-message -p -t 0 '#{pane_pid}')
  pgrep -P "$shell_pid" -f -- "^$1" | head -1
}
