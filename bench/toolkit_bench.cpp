// The toolkit's work that grows with the note list: removing duplicate names
// from lists of up to a few hundred thousand, and a menu that scrolls through
// such a list to its end and back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "longmenu.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "utilpred.hpp"

namespace {

// Names of up to 20 characters; about one in four occurs more than once.
std::vector<std::string> note_names(std::size_t count) {
  std::mt19937 random(42);
  std::uniform_int_distribution<std::size_t> pick(0, count * 3 / 4);
  std::vector<std::string> names;
  names.reserve(count);
  char buffer[32];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(buffer, sizeof buffer, "note %012zu", pick(random));
    names.emplace_back(buffer);
  }
  return names;
}

void BM_RemoveDuplicates(benchmark::State& state) {
  const auto names = note_names(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quill::remove_duplicates(names));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RemoveDuplicates)->Arg(1000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_MenuThroughLongList(benchmark::State& state) {
  const auto names = note_names(std::size_t(state.range(0)));
  for (auto _ : state) {
    quill::Screen screen;
    quill::ScriptedKeyboard keys;
    quill::Console console(screen, keys);
    screen.open_window(20, 0, 0, "", 10, 10, 1, 1);
    keys.type("<end><home>");
    for (int i = 0; i < 200; ++i) keys.type("<pgdn>");
    keys.type("<cr>");
    benchmark::DoNotOptimize(
        quill::menu_select(console, 1, 20, 20, 30, 25, names, " Select File Name ", 1));
  }
}
BENCHMARK(BM_MenuThroughLongList)->Arg(1000)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
