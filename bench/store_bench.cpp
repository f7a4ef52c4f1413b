// The note store on the corpus: opening it, the sorted list of names the
// EDITOR offers, looking a name up, and adding a note with its durable
// commit (on a copy, so the corpus stays as generated).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_session.hpp"
#include "corpus.hpp"
#include "note_store.hpp"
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
  explicit OpenCorpus(const std::string& path) { store.note_index = quill::open_note_store(dba, path); }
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

void BM_FindNote(benchmark::State& state) {
  if (!have_corpus(state)) return;
  OpenCorpus corpus(quill::bench::corpus_store_path());
  // Names spread over the whole store, looked up in a scattered order.
  const auto all = quill::collect_note_names(corpus.store);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 4096 && !all.empty(); ++i) names.push_back(all[(i * 7919) % all.size()]);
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

void BM_AddNoteDurable(benchmark::State& state) {
  if (!have_corpus(state)) return;
  const std::filesystem::path copy =
      std::filesystem::path(quill::bench::corpus_store_path()).string() + ".add-bench";
  std::filesystem::copy_file(quill::bench::corpus_store_path(), copy,
                             std::filesystem::copy_options::overwrite_existing);
  {
    OpenCorpus corpus(copy.string());
    quill::bench::CorpusGenerator texts(7);
    const std::string text = texts.text();
    std::uint32_t number = 0;
    for (auto _ : state) quill::add_note(corpus.store, "added " + std::to_string(number++), text);
  }
  std::filesystem::remove(copy);
}
BENCHMARK(BM_AddNoteDurable)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
