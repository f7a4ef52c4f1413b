#!/usr/bin/env bash
# Installs the Debian packages Quillery needs, by purpose, and nothing when
# they are all there. Runs apt-get as root, or through sudo when that is
# there; as another user without sudo it prints the apt-get command to run as
# root and fails.
#
#   scripts/install-deps.sh           what building and running the program need
#   scripts/install-deps.sh --test    and what the test suite and CI need
#   scripts/install-deps.sh --bench   and what the benchmarks need
#   scripts/install-deps.sh --fuzz    and what the fuzz targets need
#
# The options add up: --test --bench installs both groups.
set -euo pipefail

# Building and running: the compiler, the build tools and the libraries;
# git for --sync (which runs the git program).
packages=(
  cmake ninja-build g++ pkg-config
  libncurses-dev libsqlite3-dev libunistring-dev
  git
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev  # the suite builds the benchmarks too
  tmux procps python3 git                     # the end-to-end tests (git: --sync's)
  xvfb xterm xdotool x11-apps x11-utils       # the end-to-end tests in real terminals (xwd, xwininfo)
  rxvt-unicode alacritty                      # the other two of those terminals
  ncurses-term                                # more terminfo entries: xterm-direct
  groff-base bsdextrautils                    # the manual page's check (groff, col)
  clang libclang-rt-dev                       # CI's clang build and its fuzz run
)
bench_packages=(libbenchmark-dev procps python3 sqlite3 ripgrep git)  # sqlite3, rg, git: anchors
fuzz_packages=(clang libclang-rt-dev)

while (($#)); do
  case "$1" in
    --test) packages+=("${test_packages[@]}") ;;
    --bench) packages+=("${bench_packages[@]}") ;;
    --fuzz) packages+=("${fuzz_packages[@]}") ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    {
      echo "Missing Debian packages: ${missing[*]}"
      echo "Installing them needs root, and there is no sudo here. As root, run:"
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
      echo "then run this command again."
    } >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
