#!/usr/bin/env bash
# Builds the benchmarks (optimised, in build-bench/), writes the corpus into a
# temporary folder, runs every benchmark program and prints one table:
# measure, value, target, ratio to the target (or to grep).
#
#   scripts/bench.sh [--notes N] [--repetitions R] [--corpus generated|real] [--keep]
#
# --notes sets the corpus size (default 100000 notes of about 1 KB; 1000000
# writes about 2.3 GB into the temporary folder, removed at the end);
# --repetitions sets how many times each paired measure runs (default 7);
# --corpus real cuts the notes from the documentation and manual pages this
# machine holds (100 B to 20 KB each, about 3.8 KB on average) in place of
# the generated corpus;
# --keep leaves the corpus and the raw JSON results in the temporary folder.
#
# A measure with a target relative to another (the search walk against grep,
# the editor on 10 MB against 1 KB) is run as a pair: one repetition of the
# one, then one of the other, in turn, and the ratio is the median of the
# ratios of each repetition's pair, so drift in the machine's speed moves
# both sides alike. Everything else is the median of five repetitions.
set -euo pipefail
cd "$(dirname "$0")/.."

notes=100000
reps=7
keep=0
corpus=generated
while (($#)); do
  case "$1" in
    --notes) notes=$2; shift 2 ;;
    --repetitions) reps=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --corpus) corpus=$2; shift 2 ;;
    *) echo "usage: scripts/bench.sh [--notes N] [--repetitions R] [--corpus generated|real] [--keep]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh --bench
build=build-bench
# -O2: GCC 12 reports false -Wrestrict warnings in the standard library at -O3.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DQUILLERY_TESTS=OFF -DQUILLERY_BENCHMARKS=ON >/dev/null
cmake --build "$build" -- -j"$(nproc)" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/quillery-bench.XXXXXX")
if ((keep)); then
  echo "corpus and results kept in $work"
else
  trap 'rm -rf "$work"' EXIT
fi

# The store goes where the program looks for drive D: without a runo.sys.
export XDG_DATA_HOME="$work/data"
store="$XDG_DATA_HOME/quillery/D/runo/ql1.dat"
mkdir -p "$(dirname "$store")"
chmod 700 "$XDG_DATA_HOME/quillery" "$XDG_DATA_HOME/quillery/D" "$(dirname "$store")"
"$build/bench/make_corpus" --notes "$notes" --store "$store" --text "$work/corpus.txt" --corpus "$corpus"
export QUILLERY_BENCH_STORE="$store" QUILLERY_BENCH_TEXT="$work/corpus.txt" QUILLERY_BENCH_SYNC_WORK="$work/sync"
export QUILLERY_BENCH_PROGRAM="$PWD/$build/quillery"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# One core this process may use, for the single-core pairs (both sides run
# under taskset on it).
one_core=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')

# The pairs: name; program and filter of the measure; the same of what it
# is held against; optionally the cores both sides are held to.
pairs=(
  "exact;search_bench;^BM_ExactSearchAbsentWord(/|$);search_bench;^BM_GrepAbsentWord(/|$)"
  "fuzzy;search_bench;^BM_FuzzySearchAbsentWord(/|$);search_bench;^BM_GrepAbsentWord(/|$)"
  "shell_exact;search_bench;^BM_ShellExactSearchAbsentWord(/|$);search_bench;^BM_ExactSearchAbsentWord(/|$)"
  "shell_fuzzy;search_bench;^BM_ShellFuzzySearchAbsentWord(/|$);search_bench;^BM_FuzzySearchAbsentWord(/|$)"
  "exact_rg;search_bench;^BM_ExactSearchAbsentWord(/|$);search_bench;^BM_RipgrepAbsentWord(/|$)"
  "fuzzy_rg;search_bench;^BM_FuzzySearchAbsentWord(/|$);search_bench;^BM_RipgrepAbsentWord(/|$)"
  "exact_1core;search_bench;^BM_ExactSearchAbsentWord(/|$);search_bench;^BM_GrepAbsentWord(/|$);$one_core"
  "fuzzy_1core;search_bench;^BM_FuzzySearchAbsentWord(/|$);search_bench;^BM_GrepAbsentWord(/|$);$one_core"
  "check;commands_bench;^BM_CheckCommand(/|$);commands_bench;^BM_SqliteIntegrityCheck(/|$)"
  "list;commands_bench;^BM_ListCommand(/|$);commands_bench;^BM_SqliteSelectKeys(/|$)"
  "type_in_the_middle;editor_bench;^type_in_the_middle/10485760$;editor_bench;^type_in_the_middle/1024$"
  "cursor_down;editor_bench;^cursor_down/10485760$;editor_bench;^cursor_down/1024$"
  "page_down;editor_bench;^page_down/10485760$;editor_bench;^page_down/1024$"
  "sync_ten;sync_bench;^BM_SyncTenChanged(/|$);sync_bench;^BM_GitTenChanged(/|$)"
  "sync_first;sync_bench;^BM_FirstSync(/|$);sync_bench;^BM_ExportAddCommit(/|$)"
)
run_once() {  # program filter output [cores]
  local held=()
  [[ -n ${4:-} ]] && held=(taskset -c "$4")
  "${held[@]}" "$build/bench/$1" --benchmark_filter="$2" --benchmark_repetitions=1 \
    --benchmark_out="$3" --benchmark_out_format=json >/dev/null
}
echo "running the paired measures, $reps repetitions in turn ..." >&2
for ((rep = 1; rep <= reps; rep++)); do
  for pair in "${pairs[@]}"; do
    IFS=';' read -r name program_a filter_a program_b filter_b cores <<<"$pair"
    run_once "$program_a" "$filter_a" "$work/pair-$name-a-$rep.json" "$cores"
    run_once "$program_b" "$filter_b" "$work/pair-$name-b-$rep.json" "$cores"
  done
done

# Medians of five repetitions; every program writes its own JSON file. The
# search and editor programs ran in pairs above.
for program in "$build"/bench/*_bench; do
  name=$(basename "$program")
  case "$name" in search_bench | editor_bench | commands_bench) continue ;; esac
  echo "running $name ..." >&2
  "$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/$name.json" --benchmark_out_format=json >/dev/null
done
for style in exact fuzzy; do
  "$build/bench/search_bench" --peak-rss "$style" >"$work/peak_rss_$style.txt"
done
# The whole store out as a folder and into an empty store again, by the
# program itself; three rounds, the medians in the table.
echo "running --export-all and --import-all ..." >&2
for ((rep = 1; rep <= 3; rep++)); do
  rm -rf "$work/folder" "$work/second"
  started=$(date +%s%N)
  "$build/quillery" --export-all "$work/folder" >/dev/null
  exported=$(date +%s%N)
  XDG_DATA_HOME="$work/second" "$build/quillery" --import-all "$work/folder" >/dev/null
  imported=$(date +%s%N)
  echo "$(((exported - started) / 1000000)) $(((imported - exported) / 1000000))" >>"$work/folder_times.txt"
done
rm -rf "$work/folder" "$work/second"
machine="$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load average $load_before before and $(cut -d' ' -f1-3 /proc/loadavg) after"

python3 - "$work" "$notes" "$reps" "$machine" "$corpus" <<'TABLE'
import glob, json, os, re, statistics, sys

work, notes, reps, machine, corpus = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
medians = {}
for path in glob.glob(os.path.join(work, "*_bench.json")):
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("aggregate_name", "median") == "median" and "error_occurred" not in b:
                name = b.get("run_name", b["name"])
                name = re.sub(r"/(manual_time|real_time|iterations:\d+)", "", name)
                medians[name] = b

scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# Each pair: the times of its two sides, repetition by repetition.
def time_in(path):
    try:
        with open(path) as f:
            runs = [b for b in json.load(f)["benchmarks"] if "error_occurred" not in b]
    except (OSError, ValueError):
        return None
    return runs[0]["real_time"] * scale[runs[0]["time_unit"]] if runs else None
paired = {}
for path in glob.glob(os.path.join(work, "pair-*-a-*.json")):
    name, rep = re.match(r".*/pair-(.+)-a-(\d+)\.json$", path).groups()
    a, b = time_in(path), time_in(path.replace("-a-%s.json" % rep, "-b-%s.json" % rep))
    if a is not None and b:
        paired.setdefault(name, []).append((a, b))
def pair(name):  # median of the measure, of what it is held against, of their ratios
    runs = paired.get(name)
    if not runs:
        return None, None, None
    return (statistics.median(a for a, _ in runs), statistics.median(b for _, b in runs),
            statistics.median(a / b for a, b in runs))
def ms(name):
    b = medians.get(name)
    return None if b is None else b["real_time"] * scale[b["time_unit"]]
def mbs(name):
    b = medians.get(name)
    return None if b is None else b["bytes_per_second"] / 1e6
def peak(style):
    try:
        return int(open(os.path.join(work, "peak_rss_%s.txt" % style)).read()) / 1024
    except (OSError, ValueError):
        return None

rows = []  # measure, value, unit, target text, ratio (<= 1 meets the target)
def add(measure, value, unit, target=None, ratio=None, target_text=None):
    rows.append((measure, value, unit, target_text or ("" if target is None else "%g %s" % (target, unit)), ratio))

def peak_of_pairs(name, side):  # the largest peak_rss_kb of one side's runs, in MB
    peaks = []
    for path in glob.glob(os.path.join(work, "pair-%s-%s-*.json" % (name, side))):
        try:
            with open(path) as f:
                peaks += [b["peak_rss_kb"] for b in json.load(f)["benchmarks"] if "peak_rss_kb" in b]
        except (OSError, ValueError):
            pass
    return max(peaks) / 1024 if peaks else None

greps = [b for name in ("exact", "fuzzy") for _, b in paired.get(name, [])]
add("grep -c -w -F, absent word", statistics.median(greps) if greps else None, "ms")
rgs = [b for name in ("exact_rg", "fuzzy_rg") for _, b in paired.get(name, [])]
add("rg -c -w -F (its own threads), absent word", statistics.median(rgs) if rgs else None, "ms")
for style, anchor, limit, label in (("exact", "grep", 1, "all cores"), ("fuzzy", "grep", 3, "all cores"),
                                    ("exact_rg", "rg", 1, "all cores"), ("fuzzy_rg", "rg", 1, "all cores"),
                                    ("exact_1core", "grep", 1, "one core"),
                                    ("fuzzy_1core", "grep", 2.5, "one core")):
    v, _, r = pair(style)
    add("search walk, %s, absent word, %s, against %s" % (style.split("_")[0], label, anchor), v, "ms",
        target_text="<= %g x %s" % (limit, anchor), ratio=None if r is None else r / limit)
    if r is not None:
        rows.append(("  ... ratio to %s (median of the pairs)" % anchor, r, "x", "", None))
# --search's walk with its line report against the screens' walk: it may
# cost no more. The two are one walk over the same pages, so their pairs
# differ only by the machine's drift (1.01 to 1.04 in runs on a quiet
# machine); a tenth is allowed for that, and more is a cost of its own.
for style in ("exact", "fuzzy"):
    v, _, r = pair("shell_" + style)
    add("--search walk, %s, absent word, against the screens' walk" % style, v, "ms",
        target_text="<= 1.1 x the screens'", ratio=None if r is None else r / 1.1)
    if r is not None:
        rows.append(("  ... ratio to the screens' walk (median of the pairs)", r, "x", "", None))
for name, what, anchor in (("check", "--check", "sqlite3 PRAGMA integrity_check"),
                           ("list", "--list", "sqlite3 SELECT key ... ORDER BY key")):
    v, b, r = pair(name)
    add("%s (whole process)" % anchor, b, "ms")
    add("%s (whole process)" % what, v, "ms", target_text="<= 1.2 x sqlite3",
        ratio=None if r is None else r / 1.2)
    if r is not None:
        rows.append(("  ... ratio to sqlite3 (median of the pairs)", r, "x", "", None))
v = peak_of_pairs("check", "a")
add("peak RSS of --check", v, "MB", 50, None if v is None else v / 50)
for name, label in (("BM_TokenWalk", "token walk (search)"), ("BM_FuzzyTokenWalk", "token walk + fuzzy test"),
                    ("BM_FuzzyCounter", "fuzzy count (the walk's test)"),
                    ("BM_NextTokenWalk", "next_token one by one"), ("BM_WordInTextAbsent", "word_in_text, absent word")):
    v = mbs(name)
    add(label, v, "MB/s", target=600 if name == "BM_TokenWalk" else None,
        ratio=600 / v if name == "BM_TokenWalk" and v else None)
for name, label, target in (("BM_OpenNoteStore", "open the note store", 50),
                            ("BM_CollectNoteNamesUnique", "collect_note_names + remove_duplicates", 30),
                            ("BM_NameList", "name list to choose from (EDITOR, Enter)", 100),
                            ("BM_AddNoteDurable", "add_note with durable commit", 2),
                            ("BM_WriteBesideTheScreens", "a write from the shell beside the screens (its wait and commit)", 100)):
    v = ms(name)
    add(label, v, "ms", target, None if v is None else v / target)
first, unmarked, later = ms("BM_FirstSaveOfARun"), ms("BM_FirstSaveUnmarked"), ms("BM_AddNoteDurable")
add("first save of a run (store closed sound by the run before)", first, "ms", 50,
    None if first is None else first / 50)
add("  ... what it adds to a later save", None if first is None or later is None else first - later, "ms")
add("first save without the mark (the whole file checked for damage)", unmarked, "ms")
add("  ... what the check adds (first save less a later one)",
    None if unmarked is None or later is None else unmarked - later, "ms")
b = medians.get("BM_SearchBesideTheCheck", {})
beside, alone = b.get("beside_check_ms"), b.get("alone_ms")
add("exact search started at open, the damage check reading beside it", beside, "ms",
    target_text="<= 1.1 x alone", ratio=None if not alone or beside is None else beside / alone / 1.1)
add("  ... the same search with no check (alternating in one run)", alone, "ms")
cost = medians.get("BM_NoCopyLeftCost", {})
for change in ("replace", "delete"):
    plain, no_copy = cost.get(change + "_plain_ms"), cost.get(change + "_no_copy_ms")
    add("durable %s, old text zeroed and journal cut" % change, no_copy, "ms")
    add("  ... the same without (alternating in one run)", plain, "ms")
    if plain and no_copy is not None:
        rows.append(("  ... cost of leaving no copy", no_copy - plain, "ms", "", None))
h = medians.get("BM_SaveWithHistory", {})
with_history, without, r = h.get("with_history_ms"), h.get("without_ms"), h.get("ratio")
add("durable save keeping the replaced text as an earlier version", with_history, "ms",
    target_text="<= 1.2 x without", ratio=None if r is None else r / 1.2)
add("  ... the same save without the history (alternating in one run)", without, "ms")
add("  ... ratio (median of the pairs)", r, "x")
t = medians.get("BM_FirstWriteMakesTheVersionTables", {})
add("first write to a store from before the history (makes the tables)", t.get("first_ms"), "ms")
add("  ... the write after it", t.get("next_ms"), "ms")
v = ms("BM_HistoryOfAThousandVersions")
add("--history of a note with 1,000 versions (open, read, lines)", v, "ms", 20,
    None if v is None else v / 20)
v = ms("BM_RemoveDuplicates/100000")
add("  remove_duplicates of 100,000 names alone (toolkit bench)", v, "ms")
v = ms("BM_FindNote")
add("find_note", None if v is None else v * 1000, "us", 5, None if v is None else v * 1000 / 5)
v = ms("BM_StartupToMainMenu")
add("start-up to the main menu (whole process)", v, "ms", 50, None if v is None else v / 50)
for style in ("exact", "fuzzy"):
    v = peak(style)
    add("peak RSS, %s search of the whole store" % style, v, "MB", 40, None if v is None else v / 40)
v = medians.get("BM_StartupToMainMenu", {}).get("peak_rss_kb")
add("peak RSS at the main menu", None if v is None else v / 1024, "MB")
v = medians.get("BM_ProgramWholeStoreSearch", {}).get("search_peak_rss_kb")
add("peak RSS of the program, whole-store search", None if v is None else v / 1024, "MB", 40,
    None if v is None else v / 1024 / 40)
add("program: SEARCH keys to the main menu again", ms("BM_ProgramWholeStoreSearch"), "ms")
v = ms("BM_ProgramNameList")
add("program: EDITOR, Enter to the list of names on the screen", v, "ms", 100,
    None if v is None else v / 100)
try:
    with open(os.path.join(work, "folder_times.txt")) as f:
        rounds = [tuple(int(x) for x in line.split()) for line in f if line.strip()]
except OSError:
    rounds = []
folder_target = 10000 * notes / 100000
add("--export-all of the whole store (program)", statistics.median(r[0] for r in rounds) if rounds else None, "ms")
v = statistics.median(r[1] for r in rounds) if rounds else None
add("--import-all of that folder into an empty store (program)", v, "ms", folder_target,
    None if v is None else v / folder_target)
# --sync against git by hand, side by side against a bare remote here.
for key, what, anchor in (("sync_ten", "--sync carrying 10 changed notes",
                           "git add -A && commit && pull && push of the same change"),
                          ("sync_first", "first --sync of the whole store",
                           "--export-all, git add -A and git commit")):
    v, b, r = pair(key)
    add(anchor, b, "ms")
    add(what, v, "ms", target_text="<= 1.5 x git", ratio=None if r is None else r / 1.5)
    if r is not None:
        rows.append(("  ... ratio to git (median of the pairs)", r, "x", "", None))
# The editor's own benchmark: one keystroke on 1 KB and on 10 MB.
for key in ("type_in_the_middle", "cursor_down", "page_down"):
    large, small, ratio = pair(key)
    add("editor %s, 1 KB" % key, None if small is None else small * 1000, "us")
    add("editor %s, 10 MB" % key, None if large is None else large * 1000, "us",
        target_text="<= 2 x 1 KB", ratio=None if ratio is None else ratio / 2)

text_mb = os.path.getsize(os.path.join(work, "corpus.txt")) / 1e6
print("\nQuillery benchmarks: %d notes of %s text (%.0f MB); pairs %d repetitions in turn, the rest medians of 5"
      % (notes, corpus, text_mb, reps))
print("Machine: %s\n" % machine)
print("| measure | value | target | ratio to target |")
print("|---|---|---|---|")
for measure, value, unit, target, ratio in rows:
    shown = "not measured" if value is None else ("%.3g %s" % (value, unit) if value < 100 else "%.0f %s" % (value, unit))
    verdict = "" if ratio is None else "%.2f %s" % (ratio, "(met)" if ratio <= 1 else "(missed)")
    print("| %s | %s | %s | %s |" % (measure, shown, target, verdict))
TABLE
