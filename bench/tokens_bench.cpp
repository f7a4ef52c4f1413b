// Throughput of the token rules over texts in memory: the plain walk with
// next_token, the walk the fuzzy search makes, and the exact test with and
// without a hit.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corpus.hpp"
#include "token_rules.hpp"

namespace {

struct Texts {
  std::vector<std::string> notes;
  std::size_t bytes = 0;
};

// About 16 MB of corpus text, made once.
const Texts& texts() {
  static const Texts made = [] {
    Texts t;
    quill::bench::CorpusGenerator corpus;
    while (t.bytes < 16u * 1000u * 1000u) {
      t.notes.push_back(corpus.text());
      t.bytes += t.notes.back().size();
    }
    return t;
  }();
  return made;
}

void BM_NextTokenWalk(benchmark::State& state) {
  const Texts& t = texts();
  std::size_t tokens = 0;
  for (auto _ : state) {
    for (const std::string& note : t.notes) {
      std::string_view rest = note;
      while (const auto token = quill::next_token(rest)) {
        ++tokens;
        rest = token->rest;
      }
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * t.bytes));
}
BENCHMARK(BM_NextTokenWalk)->Unit(benchmark::kMillisecond);

// The walk the search makes over each text.
void BM_TokenWalk(benchmark::State& state) {
  const Texts& t = texts();
  std::size_t tokens = 0;
  for (auto _ : state) {
    for (const std::string& note : t.notes)
      quill::for_each_token(note, [&](std::string_view token) { tokens += token.size() != 0; });
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * t.bytes));
}
BENCHMARK(BM_TokenWalk)->Unit(benchmark::kMillisecond);

// The fuzzy test of every token long enough to pass, as the fuzzy search
// makes it over each text.
void BM_FuzzyTokenWalk(benchmark::State& state) {
  const Texts& t = texts();
  const std::string_view word = quill::bench::absent_word;
  const int threshold = quill::fuzzy_threshold(word);
  const quill::PositionalMatcher matcher(word);
  std::size_t passed = 0;
  for (auto _ : state) {
    for (const std::string& note : t.notes) {
      const char* const end = note.data() + note.size();
      quill::for_each_token(
          note,
          [&](std::string_view token) { passed += matcher.agreements(token, end) == threshold; },
          std::size_t(threshold));
    }
    benchmark::DoNotOptimize(passed);
  }
  if (passed != 0) state.SkipWithError("the absent word passed the fuzzy test");
  state.SetBytesProcessed(std::int64_t(state.iterations() * t.bytes));
}
BENCHMARK(BM_FuzzyTokenWalk)->Unit(benchmark::kMillisecond);

// The count the fuzzy search makes of each text, splitting only where a
// passing token could start.
void BM_FuzzyCounter(benchmark::State& state) {
  const Texts& t = texts();
  const quill::FuzzyCounter counter(quill::bench::absent_word);
  std::size_t passed = 0;
  for (auto _ : state) {
    for (const std::string& note : t.notes) passed += std::size_t(counter.passes(note));
    benchmark::DoNotOptimize(passed);
  }
  if (passed != 0) state.SkipWithError("the absent word passed the fuzzy test");
  state.SetBytesProcessed(std::int64_t(state.iterations() * t.bytes));
}
BENCHMARK(BM_FuzzyCounter)->Unit(benchmark::kMillisecond);

void word_in_text_over_corpus(benchmark::State& state, std::string_view word) {
  const Texts& t = texts();
  std::size_t found = 0;
  for (auto _ : state) {
    for (const std::string& note : t.notes) found += quill::word_in_text(note, word);
    benchmark::DoNotOptimize(found);
  }
  state.counters["notes_found"] = double(found) / double(state.iterations());
  state.SetBytesProcessed(std::int64_t(state.iterations() * t.bytes));
}

void BM_WordInTextAbsent(benchmark::State& state) {
  word_in_text_over_corpus(state, quill::bench::absent_word);
}
BENCHMARK(BM_WordInTextAbsent)->Unit(benchmark::kMillisecond);

// A frequent short word: nearly every note is a candidate and is split into
// tokens up to the first hit.
void BM_WordInTextCommon(benchmark::State& state) { word_in_text_over_corpus(state, "the"); }
BENCHMARK(BM_WordInTextCommon)->Unit(benchmark::kMillisecond);

// A word that occurs often inside longer tokens but seldom alone.
void BM_WordInTextInsideTokens(benchmark::State& state) { word_in_text_over_corpus(state, "ing"); }
BENCHMARK(BM_WordInTextInsideTokens)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
