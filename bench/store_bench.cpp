// The note store on the corpus: opening it, the sorted list of names the
// EDITOR offers, looking a name up, adding a note with its durable commit,
// the first save of a run (on a store marked sound, and on one that must be
// checked whole for damage first), and what
// leaving no copy of deleted text costs a save, and a write from the shell
// beside the screens (all on a copy, so the corpus stays as generated).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench_session.hpp"
#include "corpus.hpp"
#include "note_search.hpp"
#include "search_words.hpp"
#include "note_store.hpp"
#include "note_versions.hpp"
#include "platform/base/input_wait.hpp"
#include "platform/storage/open_files.hpp"
#include "platform/storage/sound_mark.hpp"
#include "utilpred.hpp"

namespace {

bool have_corpus(benchmark::State& state) {
  const std::string path = quill::bench::corpus_store_path();
  if (path.empty() || !quill::RecordDatabase::file_exists(path)) {
    state.SkipWithError("QUILLERY_BENCH_STORE names no store");
    return false;
  }
  return true;
}

struct OpenCorpus {
  quill::RecordDatabase dba;
  quill::NoteStore store{dba, 0};
  explicit OpenCorpus(const std::string& path) {
    store.note_index = quill::open_note_store(dba, path);
  }
  ~OpenCorpus() { quill::close_note_store(store); }
};

void BM_OpenNoteStore(benchmark::State& state) {
  if (!have_corpus(state)) return;
  const std::string path = quill::bench::corpus_store_path();
  for (auto _ : state) {
    OpenCorpus corpus(path);
    benchmark::DoNotOptimize(corpus.store.note_index);
  }
}
BENCHMARK(BM_OpenNoteStore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CollectNoteNamesUnique(benchmark::State& state) {
  if (!have_corpus(state)) return;
  OpenCorpus corpus(quill::bench::corpus_store_path());
  std::size_t names = 0;
  for (auto _ : state) {
    const auto unique = quill::remove_duplicates(quill::collect_note_names(corpus.store));
    names = unique.size();
    benchmark::DoNotOptimize(names);
  }
  state.counters["names"] = double(names);
}
BENCHMARK(BM_CollectNoteNamesUnique)->Unit(benchmark::kMillisecond)->UseRealTime();

// The list a name is chosen from (EDITOR, Enter on an empty name).
void BM_NameList(benchmark::State& state) {
  if (!have_corpus(state)) return;
  OpenCorpus corpus(quill::bench::corpus_store_path());
  std::size_t names = 0;
  for (auto _ : state) {
    names = quill::collect_distinct_note_names(corpus.store).size();
    benchmark::DoNotOptimize(names);
  }
  state.counters["names"] = double(names);
}
BENCHMARK(BM_NameList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindNote(benchmark::State& state) {
  if (!have_corpus(state)) return;
  OpenCorpus corpus(quill::bench::corpus_store_path());
  // Names spread over the whole store, looked up in a scattered order.
  const auto all = quill::collect_note_names(corpus.store);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 4096 && !all.empty(); ++i)
    names.push_back(all[(i * 7919) % all.size()]);
  if (names.empty()) {
    state.SkipWithError("the store holds no note");
    return;
  }
  std::size_t next = 0, found = 0;
  for (auto _ : state) {
    found += quill::find_note(corpus.store, names[next]).has_value();
    next = (next + 1) % names.size();
  }
  if (found != std::size_t(state.iterations())) state.SkipWithError("a stored name was not found");
}
BENCHMARK(BM_FindNote)->Unit(benchmark::kMicrosecond);

// A copy of the corpus store for benchmarks that write, removed at the end.
class CorpusCopy {
 public:
  explicit CorpusCopy(const char* suffix) : path_(quill::bench::corpus_store_path() + suffix) {
    std::filesystem::copy_file(quill::bench::corpus_store_path(), path_,
                               std::filesystem::copy_options::overwrite_existing);
  }
  ~CorpusCopy() {
    for (const char* side : {"", "-journal", "-checked"}) std::filesystem::remove(path_ + side);
  }
  CorpusCopy(const CorpusCopy&) = delete;
  CorpusCopy& operator=(const CorpusCopy&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Saves after the first of the run: the damage check is done by then.
void BM_AddNoteDurable(benchmark::State& state) {
  if (!have_corpus(state)) return;
  const CorpusCopy copy(".add-bench");
  OpenCorpus corpus(copy.path());
  quill::bench::CorpusGenerator texts(7);
  const std::string text = texts.text();
  std::uint32_t number = 0;
  quill::add_note(corpus.store, "added " + std::to_string(number++), text);
  for (auto _ : state) quill::add_note(corpus.store, "added " + std::to_string(number++), text);
}
BENCHMARK(BM_AddNoteDurable)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first save after opening, each iteration a run of its own on the
// copy (only the save is timed). As a run finds the store: closed by the
// run before it, which marked it sound; or without that mark (copied,
// restored, or left by a run cut short), so that the save first reads the
// whole file for damage.
void first_saves(benchmark::State& state, bool marked) {
  if (!have_corpus(state)) return;
  const CorpusCopy copy(".first-save-bench");
  quill::bench::CorpusGenerator texts(11);
  const std::string text = texts.text();
  std::uint32_t number = 0;
  {
    // The run that leaves the copy marked.
    OpenCorpus corpus(copy.path());
    quill::add_note(corpus.store, "first " + std::to_string(number++), text);
  }
  for (auto _ : state) {
    if (!marked) quill::remove_sound_mark(copy.path());
    OpenCorpus corpus(copy.path());
    if (corpus.dba.opened_marked_sound() != marked) {
      state.SkipWithError("the copy was not found as expected");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    quill::add_note(corpus.store, "first " + std::to_string(number++), text);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
void BM_FirstSaveOfARun(benchmark::State& state) { first_saves(state, true); }
void BM_FirstSaveUnmarked(benchmark::State& state) { first_saves(state, false); }
BENCHMARK(BM_FirstSaveOfARun)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FirstSaveUnmarked)->Unit(benchmark::kMillisecond)->UseManualTime();

// A whole-store search started the moment the store is opened, with the
// screens' check of every page reading beside it and without, the two ways
// alternating. The iteration's time is the search beside the check; the
// counters give each way in milliseconds and the ratio of the two.
void BM_SearchBesideTheCheck(benchmark::State& state) {
  if (!have_corpus(state)) return;
  const CorpusCopy copy(".search-check-bench");
  const quill::SearchWords rule({std::string(quill::bench::absent_word)},
                                quill::SearchStyle::exact);
  struct Drop : std::streambuf {
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  } drop;
  std::ostream out(&drop);
  std::vector<double> beside, alone;
  const auto search = [&](bool with_check) {
    OpenCorpus corpus(copy.path());
    if (with_check) corpus.dba.start_damage_check();
    const auto start = std::chrono::steady_clock::now();
    const std::size_t found =
        quill::search_store(corpus.store, rule, quill::SearchReport::lines, out);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (with_check && !corpus.dba.damage_check_under_way()) state.counters["check_done_first"] += 1;
    return found == 0 ? ms : -1.0;
  };
  for (auto _ : state) {
    const bool check_first = state.iterations() % 2 == 0;
    const double a = check_first ? search(true) : search(false);
    const double b = check_first ? search(false) : search(true);
    const double with_check = check_first ? a : b, without = check_first ? b : a;
    if (with_check < 0 || without < 0) {
      state.SkipWithError("the word was found");
      return;
    }
    beside.push_back(with_check);
    alone.push_back(without);
    state.SetIterationTime(with_check / 1000);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["beside_check_ms"] = median(beside);
  state.counters["alone_ms"] = median(alone);
  if (median(alone) > 0) state.counters["ratio"] = median(beside) / median(alone);
}
BENCHMARK(BM_SearchBesideTheCheck)->Unit(benchmark::kMillisecond)->UseManualTime();

// What leaving no copy of old text costs one save: the same durable
// replace and delete of a note, with freed space zeroed and the journal cut
// at each commit, and without (freed space left, the journal kept with a
// cleared header, as SQLite does under an exclusive lock). The two ways
// alternate within each iteration, on the same connection and file; the
// iteration's time is the saves without the cost, the counters give each
// way's replace and delete in milliseconds. After each change of way one
// untimed save goes first.
void BM_NoCopyLeftCost(benchmark::State& state) {
  if (!have_corpus(state)) return;
  const CorpusCopy copy(".no-copy-bench");
  sqlite3* db = nullptr;
  if (sqlite3_open(copy.path().c_str(), &db) != SQLITE_OK) {
    state.SkipWithError("cannot open the copy");
    sqlite3_close(db);
    return;
  }
  const auto run = [&](const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  };
  run("PRAGMA locking_mode = EXCLUSIVE; PRAGMA synchronous = FULL");
  sqlite3_stmt* refs = nullptr;
  std::vector<std::int64_t> notes;
  sqlite3_prepare_v2(db, "SELECT ref FROM records ORDER BY ref", -1, &refs, nullptr);
  while (sqlite3_step(refs) == SQLITE_ROW) notes.push_back(sqlite3_column_int64(refs, 0));
  sqlite3_finalize(refs);
  sqlite3_stmt* replace = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_prepare_v2(db, "UPDATE records SET text = ?2 WHERE ref = ?1", -1, &replace, nullptr);
  sqlite3_prepare_v2(db, "DELETE FROM records WHERE ref = ?1", -1, &remove, nullptr);
  quill::bench::CorpusGenerator texts(13);
  std::string text = texts.text() + "        ";
  std::uint32_t saves = 0;
  const auto timed = [&](sqlite3_stmt* statement, std::int64_t ref, bool with_text) {
    // Every save writes a text of its own: SQLite skips rewriting a value
    // that is already there.
    const std::string number = std::to_string(saves++);
    text.replace(text.size() - number.size(), number.size(), number);
    const auto start = std::chrono::steady_clock::now();
    run("BEGIN IMMEDIATE");
    sqlite3_bind_int64(statement, 1, ref);
    if (with_text) sqlite3_bind_blob(statement, 2, text.data(), int(text.size()), SQLITE_STATIC);
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    run("COMMIT");
    if (!done) return -1.0;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  double sums[4] = {0, 0, 0, 0};  // replace, delete: without, then with
  std::size_t next = 0;
  bool failed = false;
  for (auto _ : state) {
    if (notes.size() < 2 * next + 4) {
      state.SkipWithError("the store ran out of notes to delete");
      break;
    }
    double times[4];
    const char* ways[2] = {"PRAGMA secure_delete = OFF; PRAGMA journal_mode = DELETE",
                           "PRAGMA secure_delete = ON; PRAGMA journal_mode = TRUNCATE"};
    for (int way = 0; way < 2; ++way) {
      failed |= !run(ways[way]);
      // An untimed save first: changing the journal mode may delete the
      // journal, and making it again is not a cost of either way.
      failed |= timed(replace, notes[next + 1], true) < 0;
      const std::int64_t ref = notes[next];
      times[way * 2] = timed(replace, ref, true);
      times[way * 2 + 1] = timed(remove, notes[notes.size() - 1 - next], false);
      ++next;
    }
    for (int i = 0; i < 4; ++i) {
      failed |= times[i] < 0;
      sums[i] += times[i];
    }
    state.SetIterationTime((times[0] + times[1]) / 1000);
  }
  sqlite3_finalize(replace);
  sqlite3_finalize(remove);
  sqlite3_close(db);
  if (failed) state.SkipWithError("a save failed");
  const double n = double(state.iterations());
  state.counters["replace_plain_ms"] = sums[0] / n;
  state.counters["delete_plain_ms"] = sums[1] / n;
  state.counters["replace_no_copy_ms"] = sums[2] / n;
  state.counters["delete_no_copy_ms"] = sums[3] / n;
}
BENCHMARK(BM_NoCopyLeftCost)->Unit(benchmark::kMillisecond)->UseManualTime();

// A durable save while another program reads the same store, as the
// command line does beside the screens: 0 nobody reads; 1 a walk of every
// text, each record read on its own (an export); 2 backups one after
// another, a few megabytes a step; 3 a walk of every text held in one view
// from first to last, which keeps a save waiting until the walk is done.
// The reader runs in a process of its own from before the first save to
// after the last; the counters give the mean and the longest save.
void BM_SaveBesideAReader(benchmark::State& state) {
  if (!have_corpus(state)) return;
  const CorpusCopy copy(".reader-bench");
  const std::string backup = copy.path() + ".backup";
  const int reader_kind = int(state.range(0));
  OpenCorpus corpus(copy.path());
  quill::bench::CorpusGenerator texts(17);
  const std::string text = texts.text();
  std::uint32_t number = 0;
  quill::add_note(corpus.store, "beside " + std::to_string(number++), text);
  const pid_t reader = reader_kind == 0 ? -1 : ::fork();
  if (reader == 0) {
    // Another program: the writer's database is not open in it.
    if (const auto file = quill::identity_of(copy.path())) quill::forget_open_database(*file);
    try {
      quill::RecordDatabase dba;
      dba.open_database(copy.path(), quill::DatabaseAccess::read_only);
      for (;;) {
        if (reader_kind == 2) {
          std::filesystem::remove(backup);
          dba.backup_database(backup);
          continue;
        }
        std::optional<quill::ReadView> held;
        if (reader_kind == 3) held.emplace(dba);
        if (auto records = dba.list_chain_records(quill::text_chain))
          while (auto record = records->next()) benchmark::DoNotOptimize(record->text.size());
      }
    } catch (...) {
    }
    ::_exit(1);
  }
  ::usleep(200000);  // the reader under way
  double total_ms = 0, longest_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    quill::add_note(corpus.store, "beside " + std::to_string(number++), text);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(ms / 1000);
    total_ms += ms;
    longest_ms = std::max(longest_ms, ms);
  }
  if (reader > 0) {
    int status = 0;
    const bool still_reading = ::waitpid(reader, &status, WNOHANG) == 0;
    ::kill(reader, SIGKILL);
    ::waitpid(reader, &status, 0);
    if (!still_reading) state.SkipWithError("the reader stopped");
  }
  std::filesystem::remove(backup);
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(copy.path()).parent_path()))
    if (entry.path().filename().string().starts_with(
            "." + std::filesystem::path(backup).filename().string()))
      std::filesystem::remove(entry.path());
  state.counters["save_ms"] = total_ms / double(state.iterations());
  state.counters["longest_save_ms"] = longest_ms;
}
BENCHMARK(BM_SaveBesideAReader)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

// A save with its earlier version kept against the same durable save without
// (the record's text replaced alone, as before the history), alternating in
// each iteration on the same connection and file, over 64 notes spread over
// the store in turn (each gains a version at every save with the history,
// as a note that is edited does). An untimed round first gives each of the
// notes its row. The iteration's time is the save with the history; the
// counters give each way in milliseconds and the median of the ratios of
// the iterations' pairs.
void BM_SaveWithHistory(benchmark::State& state) {
  if (!have_corpus(state)) return;
  const CorpusCopy copy(".history-bench");
  OpenCorpus corpus(copy.path());
  const auto all = quill::collect_note_names(corpus.store);
  std::vector<std::pair<std::string, quill::RecordRef>> notes;
  for (std::size_t i = 0; i < 128 && all.size() >= 128; ++i) {
    const std::string& name = all[(i * 7919) % all.size()];
    if (const auto ref = quill::find_note(corpus.store, name)) notes.emplace_back(name, *ref);
  }
  if (notes.size() < 128) {
    state.SkipWithError("too few notes");
    return;
  }
  quill::bench::CorpusGenerator texts(19);
  std::string text = texts.text() + "        ";
  std::uint32_t saves = 0;
  // Every save writes a text of its own.
  const auto next_text = [&] {
    const std::string number = std::to_string(saves++);
    text.replace(text.size() - number.size(), number.size(), number);
    return text;
  };
  const auto with_history = [&](std::size_t i) {
    quill::replace_note_text(corpus.store, notes[i].first, notes[i].second, next_text(),
                             quill::VersionEvent::saved);
  };
  const auto without = [&](std::size_t i) {
    corpus.dba.replace_record(notes[64 + i].second, next_text());
    corpus.dba.flush_database();
  };
  for (std::size_t i = 0; i < 64; ++i) {
    with_history(i);
    without(i);
  }
  const auto timed = [](auto&& save) {
    const auto start = std::chrono::steady_clock::now();
    save();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  std::vector<double> with_ms, without_ms, ratios;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::size_t i = next++ % 64;
    const bool history_first = state.iterations() % 2 == 0;
    double with = 0, plain = 0;
    if (history_first) {
      with = timed([&] { with_history(i); });
      plain = timed([&] { without(i); });
    } else {
      plain = timed([&] { without(i); });
      with = timed([&] { with_history(i); });
    }
    with_ms.push_back(with);
    without_ms.push_back(plain);
    ratios.push_back(with / plain);
    state.SetIterationTime(with / 1000);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["with_history_ms"] = median(with_ms);
  state.counters["without_ms"] = median(without_ms);
  state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_SaveWithHistory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// The first write of a note with its history on a store from before the
// history: the write that makes the tables of versions, against the next
// one. A save without the history goes first, untimed, so that neither pays
// the check of every page a run's first change makes.
void BM_FirstWriteMakesTheVersionTables(benchmark::State& state) {
  if (!have_corpus(state)) return;
  quill::bench::CorpusGenerator texts(23);
  const std::string text = texts.text();
  std::vector<double> first, next;
  for (auto _ : state) {
    state.PauseTiming();
    const CorpusCopy copy(".tables-bench");
    OpenCorpus corpus(copy.path());
    const auto names = quill::collect_note_names(corpus.store);
    const auto note = [&](std::size_t i) { return names[(i * 7919) % names.size()]; };
    corpus.dba.replace_record(*quill::find_note(corpus.store, note(1)), text);
    corpus.dba.flush_database();
    const auto timed = [&](std::size_t i) {
      const auto ref = *quill::find_note(corpus.store, note(i));
      const auto start = std::chrono::steady_clock::now();
      quill::replace_note_text(corpus.store, note(i), ref, text, quill::VersionEvent::saved);
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
          .count();
    };
    first.push_back(timed(2));
    next.push_back(timed(3));
    state.ResumeTiming();
  }
  const auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (const double x : v) sum += x;
    return v.empty() ? 0.0 : sum / double(v.size());
  };
  state.counters["first_ms"] = mean(first);
  state.counters["next_ms"] = mean(next);
}
BENCHMARK(BM_FirstWriteMakesTheVersionTables)->Unit(benchmark::kMillisecond)->Iterations(3);

// --history of a note with 1,000 versions, as the option does it: the
// store opened read-only, the versions read in one view, their lines made
// and the store closed again.
void BM_HistoryOfAThousandVersions(benchmark::State& state) {
  if (!have_corpus(state)) return;
  const CorpusCopy copy(".versions-bench");
  {
    OpenCorpus corpus(copy.path());
    quill::add_note(corpus.store, "a thousand versions", "version 0");
    const auto ref = quill::find_note(corpus.store, "a thousand versions");
    corpus.store.history.days = 100000;
    corpus.store.history.versions = 100000;
    for (int n = 1; n < 1000; ++n)
      quill::replace_note_text(corpus.store, "a thousand versions", *ref,
                               "version " + std::to_string(n), quill::VersionEvent::replaced);
  }
  std::size_t lines = 0, bytes = 0;
  for (auto _ : state) {
    quill::RecordDatabase dba;
    quill::NoteStore store{dba, quill::open_note_store_for_reading(dba, copy.path())};
    std::string out;
    const auto history = quill::note_history(store, "a thousand versions");
    for (const quill::NoteVersion& version : history)
      out += std::to_string(version.number) + '\t' + quill::version_time_text(version.time) + '\t' +
             std::to_string(version.size) + '\t' +
             std::string(quill::version_event_name(version.event)) + '\n';
    quill::close_note_store(store);
    lines = history.size();
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["versions"] = double(lines);
  state.counters["bytes"] = double(bytes);
  if (lines != 1000) state.SkipWithError("the note has not 1,000 versions");
}
BENCHMARK(BM_HistoryOfAThousandVersions)->Unit(benchmark::kMillisecond)->UseRealTime();
// A write from the shell beside the screens: another program (forked, as
// the command line's writes are) opens the store the screens hold open,
// and each iteration it stores a note with its durable commit, timed from
// the start of the write to the commit. Between two writes the screens
// look a name up, as a key in the editor's name prompt does, and then wait
// for the next key, which gives their read back: the write waits for them
// only while they work. The wait's goal is 100 ms; a save alone is the row
// add_note with durable commit.
void BM_WriteBesideTheScreens(benchmark::State& state) {
  if (!have_corpus(state)) return;
  const CorpusCopy copy(".beside-bench");
  OpenCorpus screens(copy.path());
  const auto names = quill::collect_note_names(screens.store);
  if (names.empty()) {
    state.SkipWithError("the store holds no note");
    return;
  }
  int ask[2], answer[2];
  if (::pipe(ask) != 0 || ::pipe(answer) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  quill::bench::CorpusGenerator texts(23);
  const std::string text = texts.text();
  // Forked with nothing held: the child shares this process's memory of
  // the file's locks, SQLite's included.
  quill::before_waiting_for_input();
  const pid_t shell = ::fork();
  if (shell == 0) {
    ::close(ask[1]);
    ::close(answer[0]);
    if (const auto file = quill::identity_of(copy.path())) quill::forget_open_database(*file);
    try {
      quill::RecordDatabase dba;
      quill::NoteStore store{dba, quill::open_note_store(dba, copy.path())};
      std::uint32_t number = 0;
      char go = 0;
      while (::read(ask[0], &go, 1) == 1) {
        const auto start = std::chrono::steady_clock::now();
        dba.begin_write();
        quill::add_note(store, "from the shell " + std::to_string(number++), text);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (::write(answer[1], &ms, sizeof ms) != ssize_t(sizeof ms)) break;
      }
      quill::close_note_store(store);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the writer beside the screens: %s\n", e.what());
    }
    ::_exit(0);
  }
  ::close(ask[0]);
  ::close(answer[1]);
  double total_ms = 0, longest_ms = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quill::find_note(screens.store, names[next]));
    next = (next + 7919) % names.size();
    quill::before_waiting_for_input();
    const char go = 'w';
    double ms = -1;
    if (::write(ask[1], &go, 1) != 1 || ::read(answer[0], &ms, sizeof ms) != ssize_t(sizeof ms)) {
      state.SkipWithError("the writer beside the screens failed");
      break;
    }
    state.SetIterationTime(ms / 1000);
    total_ms += ms;
    longest_ms = std::max(longest_ms, ms);
  }
  ::close(ask[1]);
  ::close(answer[0]);
  int status = 0;
  ::waitpid(shell, &status, 0);
  state.counters["write_ms"] = total_ms / double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["longest_write_ms"] = longest_ms;
}
BENCHMARK(BM_WriteBesideTheScreens)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
