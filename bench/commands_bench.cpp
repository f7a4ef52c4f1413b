// The reading options of the built program as whole processes over the
// corpus store, each beside the sqlite3 shell doing the nearest thing on
// the same file: --check against PRAGMA integrity_check, --list against a
// SELECT of every key in order. Output goes to /dev/null; the peak memory
// of each process is a counter (peak_rss_kb, the largest of the run).
//
// QUILLERY_BENCH_PROGRAM names the program, which finds the store through
// XDG_DATA_HOME; QUILLERY_BENCH_STORE names the same file for sqlite3.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_session.hpp"

extern char** environ;

namespace {

// Runs the command once for each iteration; false (with the error set) when
// it cannot start or ends with another status than expected.
void run_command(benchmark::State& state, std::vector<std::string> args, int expected_status) {
  for (const auto& arg : args)
    if (arg.empty()) {
      state.SkipWithError("QUILLERY_BENCH_PROGRAM or QUILLERY_BENCH_STORE is not set");
      return;
    }
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  long peak_kb = 0;
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError(("cannot start " + args[0]).c_str());
      break;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expected_status) {
      state.SkipWithError((args[0] + " " + args[1] + " failed").c_str());
      break;
    }
    if (usage.ru_maxrss > peak_kb) peak_kb = usage.ru_maxrss;
  }
  posix_spawn_file_actions_destroy(&actions);
  state.counters["peak_rss_kb"] = double(peak_kb);
}

std::string program() {
  const char* path = std::getenv("QUILLERY_BENCH_PROGRAM");
  return path ? path : "";
}

void BM_CheckCommand(benchmark::State& state) { run_command(state, {program(), "--check"}, 0); }
BENCHMARK(BM_CheckCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqliteIntegrityCheck(benchmark::State& state) {
  run_command(state, {"sqlite3", quill::bench::corpus_store_path(), "PRAGMA integrity_check"}, 0);
}
BENCHMARK(BM_SqliteIntegrityCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListCommand(benchmark::State& state) { run_command(state, {program(), "--list"}, 0); }
BENCHMARK(BM_ListCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqliteSelectKeys(benchmark::State& state) {
  run_command(state,
              {"sqlite3", quill::bench::corpus_store_path(),
               "SELECT key FROM entries WHERE index_id = (SELECT min(id) FROM indexes)"
               " ORDER BY key"},
              0);
}
BENCHMARK(BM_SqliteSelectKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
