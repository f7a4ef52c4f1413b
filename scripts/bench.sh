#!/usr/bin/env bash
# Builds the benchmarks (optimised, in build-bench/), writes the corpus into a
# temporary folder, runs every benchmark program and prints one table:
# measure, value, target, ratio to the target (or to grep).
#
#   scripts/bench.sh [--notes N] [--keep]
#
# --notes sets the corpus size (default 100000 notes of about 1 KB);
# --keep leaves the corpus and the raw JSON results in the temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."

notes=100000
keep=0
while (($#)); do
  case "$1" in
    --notes) notes=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: scripts/bench.sh [--notes N] [--keep]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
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
"$build/bench/make_corpus" --notes "$notes" --store "$store" --text "$work/corpus.txt"
export QUILLERY_BENCH_STORE="$store" QUILLERY_BENCH_TEXT="$work/corpus.txt"
export QUILLERY_BENCH_PROGRAM="$PWD/$build/quillery"

# Medians of five repetitions; every program writes its own JSON file.
for program in "$build"/bench/*_bench; do
  name=$(basename "$program")
  echo "running $name ..." >&2
  "$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/$name.json" --benchmark_out_format=json >/dev/null
done
for style in exact fuzzy; do
  "$build/bench/search_bench" --peak-rss "$style" >"$work/peak_rss_$style.txt"
done

python3 - "$work" "$notes" <<'TABLE'
import glob, json, os, re, sys

work, notes = sys.argv[1], int(sys.argv[2])
medians = {}
for path in glob.glob(os.path.join(work, "*_bench.json")):
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("aggregate_name", "median") == "median" and "error_occurred" not in b:
                name = b.get("run_name", b["name"])
                name = re.sub(r"/(manual_time|real_time|iterations:\d+)", "", name)
                medians[name] = b

scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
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
grep = ms("BM_GrepAbsentWord")
def add(measure, value, unit, target=None, ratio=None, target_text=None):
    rows.append((measure, value, unit, target_text or ("" if target is None else "%g %s" % (target, unit)), ratio))

add("grep -c -w -F, absent word", grep, "ms")
for style, name, limit in (("exact", "BM_ExactSearchAbsentWord", 1), ("fuzzy", "BM_FuzzySearchAbsentWord", 5)):
    v = ms(name)
    r = v / grep if v is not None and grep else None
    add("search walk, %s, absent word" % style, v, "ms", target_text="<= %d x grep" % limit,
        ratio=None if r is None else r / limit)
    if r is not None:
        rows.append(("  ... ratio to grep", r, "x", "", None))
for name, label in (("BM_TokenWalk", "token walk (search)"), ("BM_FuzzyTokenWalk", "token walk + fuzzy test"),
                    ("BM_NextTokenWalk", "next_token one by one"), ("BM_WordInTextAbsent", "word_in_text, absent word")):
    v = mbs(name)
    add(label, v, "MB/s", target=600 if name == "BM_TokenWalk" else None,
        ratio=600 / v if name == "BM_TokenWalk" and v else None)
for name, label, target in (("BM_OpenNoteStore", "open the note store", 50),
                            ("BM_CollectNoteNamesUnique", "collect_note_names + remove_duplicates", 30),
                            ("BM_AddNoteDurable", "add_note with durable commit", 2)):
    v = ms(name)
    add(label, v, "ms", target, None if v is None else v / target)
first, later = ms("BM_FirstSaveOfARun"), ms("BM_AddNoteDurable")
add("first save of a run (the whole file checked for damage)", first, "ms")
add("  ... what the check adds (first save less a later one)",
    None if first is None or later is None else first - later, "ms")
cost = medians.get("BM_NoCopyLeftCost", {})
for change in ("replace", "delete"):
    plain, no_copy = cost.get(change + "_plain_ms"), cost.get(change + "_no_copy_ms")
    add("durable %s, old text zeroed and journal cut" % change, no_copy, "ms")
    add("  ... the same without (alternating in one run)", plain, "ms")
    if plain and no_copy is not None:
        rows.append(("  ... cost of leaving no copy", no_copy - plain, "ms", "", None))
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
# The editor's own benchmark: one keystroke on 1 KB and on 10 MB.
for key in ("type_in_the_middle", "cursor_down", "page_down"):
    small, large = ms(key + "/1024"), ms(key + "/10485760")
    add("editor %s, 1 KB" % key, None if small is None else small * 1000, "us")
    ratio = large / small if small and large is not None else None
    add("editor %s, 10 MB" % key, None if large is None else large * 1000, "us",
        target_text="<= 2 x 1 KB", ratio=None if ratio is None else ratio / 2)

print("\nQuillery benchmarks: %d notes, medians of 5 repetitions\n" % notes)
print("| measure | value | target | ratio to target |")
print("|---|---|---|---|")
for measure, value, unit, target, ratio in rows:
    shown = "not measured" if value is None else ("%.3g %s" % (value, unit) if value < 100 else "%.0f %s" % (value, unit))
    verdict = "" if ratio is None else "%.2f %s" % (ratio, "(met)" if ratio <= 1 else "(missed)")
    print("| %s | %s | %s | %s |" % (measure, shown, target, verdict))
TABLE
