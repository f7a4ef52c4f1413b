// The SEARCH workflow over the corpus store on disk, driven with scripted
// keys through search_notes, the command line's --search walk over the same
// store, and GNU grep over the same texts in one file in the same run. The word is one no note holds, so the whole store is read.
//
//   search_bench                         the benchmarks
//   search_bench --peak-rss exact|fuzzy  one search in a fresh process, then
//                                        prints the peak RSS in KB
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench_session.hpp"
#include "corpus.hpp"
#include "platform/base/fatal.hpp"
#include "platform/editor/editor_state.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/storage/record_db.hpp"
#include "note_search.hpp"
#include "search_words.hpp"
#include "note_store.hpp"
#include "word_search.hpp"

extern char** environ;

namespace {

using quill::bench::absent_word;

std::string search_keys(bool fuzzy) {
  return std::string(absent_word) + (fuzzy ? "<cr><down><cr>" : "<cr><cr>");
}

// One whole search; false when it did not run to its end (a match opened
// the editor and ran out of keys, or keys were left over).
bool run_search(quill::RecordDatabase& dba, quill::Screen& screen, bool fuzzy) {
  quill::ScriptedKeyboard keyboard(search_keys(fuzzy));
  quill::Console console(screen, keyboard);
  quill::EditorMemory editor;
  try {
    quill::search_notes(console, dba, editor);
  } catch (const quill::InputExhausted&) {
    return false;
  }
  return keyboard.pending() == 0;
}

quill::RecordDatabase* corpus_database() {
  static quill::RecordDatabase* db = [] {
    const std::string path = quill::bench::corpus_store_path();
    if (path.empty() || !quill::RecordDatabase::file_exists(path))
      return (quill::RecordDatabase*)nullptr;
    auto* opened = new quill::RecordDatabase;
    opened->open_database(path);
    return opened;
  }();
  return db;
}

void search_walk(benchmark::State& state, bool fuzzy) {
  quill::RecordDatabase* dba = corpus_database();
  if (!dba) {
    state.SkipWithError("QUILLERY_BENCH_STORE names no store");
    return;
  }
  quill::Screen screen;
  quill::bench::open_program_windows(screen);
  for (auto _ : state) {
    if (!run_search(*dba, screen, fuzzy)) {
      state.SkipWithError("the search did not run to its end without a match");
      return;
    }
  }
}

void BM_ExactSearchAbsentWord(benchmark::State& state) { search_walk(state, false); }
BENCHMARK(BM_ExactSearchAbsentWord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FuzzySearchAbsentWord(benchmark::State& state) { search_walk(state, true); }
BENCHMARK(BM_FuzzySearchAbsentWord)->Unit(benchmark::kMillisecond)->UseRealTime();

// The command line's --search over the same store for the same word: the
// shared walk with its line report, output dropped. With more words, each
// note is tested with each word in turn until one fails it.
void shell_search(benchmark::State& state, bool fuzzy,
                  std::vector<std::string> words = {std::string(absent_word)},
                  quill::LetterCase letters = quill::LetterCase::as_given) {
  quill::RecordDatabase* dba = corpus_database();
  if (!dba) {
    state.SkipWithError("QUILLERY_BENCH_STORE names no store");
    return;
  }
  static const int index = dba->open_index(quill::name_index);
  quill::NoteStore store{*dba, index};
  const quill::SearchWords rule(words, fuzzy ? quill::SearchStyle::fuzzy : quill::SearchStyle::exact,
                                letters);
  struct Drop : std::streambuf {
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  } drop;
  std::ostream out(&drop);
  for (auto _ : state) {
    if (quill::search_store(store, rule, quill::SearchReport::lines, out) != 0) {
      state.SkipWithError("the word was found");
      return;
    }
  }
}

void BM_ShellExactSearchAbsentWord(benchmark::State& state) { shell_search(state, false); }
BENCHMARK(BM_ShellExactSearchAbsentWord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShellFuzzySearchAbsentWord(benchmark::State& state) { shell_search(state, true); }
BENCHMARK(BM_ShellFuzzySearchAbsentWord)->Unit(benchmark::kMillisecond)->UseRealTime();

// --search --ignore-case: each text copied in lower case before the search.
void BM_ShellExactSearchAbsentWordEitherCase(benchmark::State& state) {
  shell_search(state, false, {std::string(absent_word)}, quill::LetterCase::either);
}
BENCHMARK(BM_ShellExactSearchAbsentWordEitherCase)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two words, the first one common, so most notes are tested with both.
void BM_ShellExactSearchCommonAndAbsentWord(benchmark::State& state) {
  shell_search(state, false, {"the", std::string(absent_word)});
}
BENCHMARK(BM_ShellExactSearchCommonAndAbsentWord)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tool a user would reach for, over the same texts in one file; it
// counts no line, so it exits with 1.
void tool_over_text(benchmark::State& state, const char* tool) {
  const std::string text = quill::bench::corpus_text_path();
  if (text.empty()) {
    state.SkipWithError("QUILLERY_BENCH_TEXT names no file");
    return;
  }
  std::string word(absent_word), name(tool);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {name.data(),
                  const_cast<char*>("-c"),
                  const_cast<char*>("-w"),
                  const_cast<char*>("-F"),
                  word.data(),
                  const_cast<char*>(text.c_str()),
                  nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, tool, &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError(("cannot start " + name).c_str());
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) {
      state.SkipWithError((name + " found the word or failed").c_str());
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

// grep -c -w -F; ripgrep the same way, with its own choice of threads.
void BM_GrepAbsentWord(benchmark::State& state) { tool_over_text(state, "grep"); }
BENCHMARK(BM_GrepAbsentWord)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_RipgrepAbsentWord(benchmark::State& state) { tool_over_text(state, "rg"); }
BENCHMARK(BM_RipgrepAbsentWord)->Unit(benchmark::kMillisecond)->UseRealTime();

int peak_rss_probe(const std::string& style) {
  quill::RecordDatabase* dba = corpus_database();
  if (!dba) {
    std::cerr << "search_bench: QUILLERY_BENCH_STORE names no store\n";
    return 1;
  }
  quill::Screen screen;
  quill::bench::open_program_windows(screen);
  if (!run_search(*dba, screen, style == "fuzzy")) {
    std::cerr << "search_bench: the search did not run to its end\n";
    return 1;
  }
  std::cout << quill::bench::peak_rss_kb() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--peak-rss") == 0) return peak_rss_probe(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
