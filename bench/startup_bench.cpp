// The built program as a whole process on a pseudo-terminal of 80x25: the
// time from starting it to the main menu on the screen with the corpus
// store, and its peak memory there and after searching the whole store; the
// list of names that EDITOR shows on Enter.
//
// QUILLERY_BENCH_PROGRAM names the program; it finds the store through
// XDG_DATA_HOME as it always does (scripts/bench.sh puts the corpus there).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench_session.hpp"
#include "corpus.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Texts the screen shows only at those moments.
constexpr std::string_view title_marker = "spacebar";
constexpr std::string_view menu_marker = "UTILITIES";

class ProgramOnPty {
 public:
  ProgramOnPty() {
    const char* program = std::getenv("QUILLERY_BENCH_PROGRAM");
    if (!program || access(program, X_OK) != 0) return;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ProgramOnPty() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void send(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t n = write(master_, keys.data(), keys.size());
      if (n <= 0) return;
      keys.remove_prefix(std::size_t(n));
    }
  }

  // Reads output until text has appeared `count` times since the start;
  // false after the time limit or when the program ends.
  bool wait_for(std::string_view text, int count, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      if (occurrences(text) >= count) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, int(left.count())) <= 0) return false;
      char buffer[65536];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, std::size_t(n));
    }
  }

 private:
  int occurrences(std::string_view text) const {
    int found = 0;
    for (std::size_t at = output_.find(text); at != std::string::npos;
         at = output_.find(text, at + 1))
      ++found;
    return found;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
};

constexpr auto limit = std::chrono::seconds(20);

// From the start of the process to the main menu; the title screen's key is
// sent the moment the title shows, so no waiting for a user is counted.
bool start_to_menu(ProgramOnPty& program) {
  if (!program.wait_for(title_marker, 1, limit)) return false;
  program.send(" ");
  return program.wait_for(menu_marker, 1, limit);
}

void BM_StartupToMainMenu(benchmark::State& state) {
  if (quill::bench::corpus_store_path().empty()) {
    state.SkipWithError("QUILLERY_BENCH_STORE is not set");
    return;
  }
  long peak = -1;
  for (auto _ : state) {
    const auto started = Clock::now();
    ProgramOnPty program;
    if (!program.started() || !start_to_menu(program)) {
      state.SkipWithError("the program did not reach its main menu (QUILLERY_BENCH_PROGRAM?)");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    peak = quill::bench::peak_rss_kb(std::to_string(program.pid()));
  }
  state.counters["peak_rss_kb"] = double(peak);
}
BENCHMARK(BM_StartupToMainMenu)->Unit(benchmark::kMillisecond)->UseManualTime();

// SEARCH, the absent word, exact: from the Enter in the style menu until the
// main menu is back, the whole store read; then the program's peak memory.
void BM_ProgramWholeStoreSearch(benchmark::State& state) {
  if (quill::bench::corpus_store_path().empty()) {
    state.SkipWithError("QUILLERY_BENCH_STORE is not set");
    return;
  }
  long peak = -1;
  for (auto _ : state) {
    ProgramOnPty program;
    if (!program.started() || !start_to_menu(program)) {
      state.SkipWithError("the program did not reach its main menu");
      return;
    }
    // One step at a time: with keys typed ahead the program rightly shows
    // no screen in between, and the menu would never be drawn anew.
    program.send("\x1bOB\r");  // Down (keypad mode) to SEARCH, Enter
    if (!program.wait_for("What word", 1, limit)) {
      state.SkipWithError("no word prompt");
      return;
    }
    program.send(std::string(quill::bench::absent_word) + "\r");
    if (!program.wait_for("Search Style", 1, limit)) {
      state.SkipWithError("no search style menu");
      return;
    }
    const auto started = Clock::now();
    program.send("\r");  // Exact match
    if (!program.wait_for(menu_marker, 2, limit)) {
      state.SkipWithError("the main menu did not come back after the search");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    peak = quill::bench::peak_rss_kb(std::to_string(program.pid()));
  }
  state.counters["search_peak_rss_kb"] = double(peak);
}
BENCHMARK(BM_ProgramWholeStoreSearch)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// EDITOR, then Enter on the empty name: from that Enter until the list of
// every name is on the screen.
void BM_ProgramNameList(benchmark::State& state) {
  if (quill::bench::corpus_store_path().empty()) {
    state.SkipWithError("QUILLERY_BENCH_STORE is not set");
    return;
  }
  for (auto _ : state) {
    ProgramOnPty program;
    if (!program.started() || !start_to_menu(program)) {
      state.SkipWithError("the program did not reach its main menu");
      return;
    }
    program.send("\r");  // EDITOR
    if (!program.wait_for("for menu", 1, limit)) {
      state.SkipWithError("no name prompt");
      return;
    }
    const auto started = Clock::now();
    program.send("\r");
    if (!program.wait_for("Select File Name", 1, limit)) {
      state.SkipWithError("the name list did not show");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
  }
}
BENCHMARK(BM_ProgramNameList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
