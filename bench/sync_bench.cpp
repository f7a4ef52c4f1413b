// --sync over the corpus store against git doing the same by hand, each
// pair side by side against a bare remote on this machine:
//   BM_SyncTenChanged  --sync carrying 10 changed notes (then pushed), held
//   BM_GitTenChanged   against git add -A && git commit && git pull && git
//                      push of the same change on the exported folder;
//   BM_FirstSync       the first --sync of the whole store into a new work
//   BM_ExportAddCommit tree, held against --export-all, git add -A and
//                      git commit of it.
// The timed part of each iteration is the whole process chain (manual
// time); what makes the change (appending to 10 notes, or to their files)
// is not timed. The folders live in QUILLERY_BENCH_SYNC_WORK (by default a
// folder beside the corpus store), are made once, and are kept between the
// runs of the pairs; scripts/bench.sh removes them with its work folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_session.hpp"

namespace {

namespace fs = std::filesystem;

std::string program() {
  const char* path = std::getenv("QUILLERY_BENCH_PROGRAM");
  return path ? path : "";
}

std::string work() {
  if (const char* given = std::getenv("QUILLERY_BENCH_SYNC_WORK"); given && *given) return given;
  return fs::path(quill::bench::corpus_store_path()).parent_path().string() + "/../../../sync-bench";
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A shell command line of this benchmark's own making (fixed words and
// quoted paths), its output discarded; false when it fails.
bool run(const std::string& line) {
  return std::system(("(" + line + ") >/dev/null 2>&1").c_str()) == 0;
}

// The environment both sides run in: a git identity of their own, a home
// without the user's configuration.
void set_environment() {
  ::setenv("GIT_AUTHOR_NAME", "bench", 1);
  ::setenv("GIT_AUTHOR_EMAIL", "bench@localhost", 1);
  ::setenv("GIT_COMMITTER_NAME", "bench", 1);
  ::setenv("GIT_COMMITTER_EMAIL", "bench@localhost", 1);
  ::setenv("HOME", work().c_str(), 1);
}

// A data folder holding a copy of the corpus store, for XDG_DATA_HOME.
bool copy_store(const std::string& data) {
  const std::string folder = data + "/quillery/D/runo";
  return run("rm -rf " + quoted(data) + " && mkdir -p " + quoted(folder) + " && chmod -R 700 " +
             quoted(data) + " && cp " + quoted(quill::bench::corpus_store_path()) + " " +
             quoted(folder + "/ql1.dat"));
}

std::string sync_line(const std::string& data, const std::string& folder) {
  return "XDG_DATA_HOME=" + quoted(data) + " " + quoted(program()) + " --sync " + quoted(folder);
}

// The 10 names changed each round: spread over the store.
std::vector<std::string> ten_names(const std::string& data) {
  const std::string list = work() + "/names.txt";
  if (!fs::exists(list))
    run("XDG_DATA_HOME=" + quoted(data) + " " + quoted(program()) + " --list >" + quoted(list));
  std::ifstream in(list);
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);) all.push_back(line);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 10 && !all.empty(); ++i) names.push_back(all[(i * 9973 + 17) % all.size()]);
  return names;
}

bool ready(benchmark::State& state) {
  if (program().empty() || quill::bench::corpus_store_path().empty()) {
    state.SkipWithError("QUILLERY_BENCH_PROGRAM or QUILLERY_BENCH_STORE is not set");
    return false;
  }
  fs::create_directories(work());
  set_environment();
  return true;
}

void time_line(benchmark::State& state, const std::string& line) {
  const auto start = std::chrono::steady_clock::now();
  const bool done = run(line);
  state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  if (!done) state.SkipWithError(("failed: " + line).c_str());
}

void BM_SyncTenChanged(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string data = work() + "/sync-data", folder = work() + "/sync-folder",
                    remote = work() + "/sync-remote.git";
  if (!fs::exists(folder)) {
    if (!copy_store(data) || !run("git init -q --bare " + quoted(remote)) ||
        !run("git clone -q " + quoted(remote) + " " + quoted(folder)) || !run(sync_line(data, folder))) {
      state.SkipWithError("the synced folder could not be made");
      return;
    }
  }
  const std::vector<std::string> names = ten_names(data);
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (const std::string& name : names)
      run("echo " + quoted("round " + std::to_string(round)) + " | XDG_DATA_HOME=" + quoted(data) +
          " " + quoted(program()) + " --append " + quoted(name));
    time_line(state, sync_line(data, folder));
  }
}
BENCHMARK(BM_SyncTenChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_GitTenChanged(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string data = work() + "/git-data", folder = work() + "/git-folder",
                    remote = work() + "/git-remote.git";
  if (!fs::exists(folder)) {
    if (!copy_store(data) || !run("git init -q --bare " + quoted(remote)) ||
        !run("XDG_DATA_HOME=" + quoted(data) + " " + quoted(program()) + " --export-all " +
             quoted(folder)) ||
        !run("cd " + quoted(folder) + " && git init -q && git add -A && git commit -qm first && " +
             "git remote add origin " + quoted(remote) + " && git push -q -u origin HEAD")) {
      state.SkipWithError("the exported folder could not be made");
      return;
    }
  }
  // The same notes' files (their names are their file names here).
  std::vector<std::string> files;
  for (const std::string& name : ten_names(work() + "/sync-data")) files.push_back(folder + "/" + name + ".txt");
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (const std::string& file : files) std::ofstream(file, std::ios::app) << "round " << round << "\n";
    time_line(state, "cd " + quoted(folder) +
                         " && git add -A && git commit -qm change && git pull -q && git push -q");
  }
}
BENCHMARK(BM_GitTenChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_FirstSync(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string data = work() + "/first-data", folder = work() + "/first-folder";
  for (auto _ : state) {
    state.PauseTiming();
    if (!copy_store(data) || !run("rm -rf " + quoted(folder) + " && git init -q " + quoted(folder))) {
      state.SkipWithError("the store could not be copied");
      break;
    }
    state.ResumeTiming();
    time_line(state, sync_line(data, folder));
  }
  run("rm -rf " + quoted(data) + " " + quoted(folder));
}
BENCHMARK(BM_FirstSync)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ExportAddCommit(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string folder = work() + "/export-folder";
  for (auto _ : state) {
    run("rm -rf " + quoted(folder));
    time_line(state, quoted(program()) + " --export-all " + quoted(folder) + " && cd " +
                         quoted(folder) + " && git init -q && git add -A && git commit -qm first");
  }
  run("rm -rf " + quoted(folder));
}
BENCHMARK(BM_ExportAddCommit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
