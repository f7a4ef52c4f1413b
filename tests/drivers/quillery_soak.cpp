// The long soak: the whole program headless under random keystrokes, run
// after run on one database, until the time is up.
//   quillery_soak [--seconds N] [--seed S] [--keys-per-run K]
// Prints the figures; exits with status 1 when anything was lost or broken.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "faults/soak_session.hpp"
#include "platform/base/process_policy.hpp"
#include "support/temp_folder.hpp"

// Parses the options, then drives one session over one temporary folder, run after run, gathering
// every run's results in a single figures object that decides both when to stop and the exit
// status.
int main(int argc, char** argv) {
  quill::install_process_policy();
  long seconds = 600;
  std::uint64_t seed = std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
  long keys_per_run = 4000;
  // Arguments go in name and value pairs, so i steps by two: with "--seed 5 --seconds 60" it is 1,
  // then 3.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0)
      seconds = std::atol(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seed") == 0)
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (std::strcmp(argv[i], "--keys-per-run") == 0)
      keys_per_run = std::atol(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: %s [--seconds N] [--seed S] [--keys-per-run K]\n", argv[0]);
      return 2;
    }
  }
  std::printf("soak: seed %llu, %ld s, %ld keys per run\n", static_cast<unsigned long long>(seed),
              seconds, keys_per_run);
  // Flushed now so that the seed, needed to repeat the run with --seed, is already out if the
  // process dies during the soak.
  std::fflush(stdout);

  // Declared before the session, so it is destroyed after it.
  quill::testing::TempFolder folder;
  quill::testing::SoakSession session(folder.path(), seed);
  quill::testing::SoakFigures figures;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The time is looked at only between runs, so the last run may pass the deadline. The flag is
  // true when the run count so far is odd.
  while (std::chrono::steady_clock::now() < end && figures.failures.empty())
    session.run(keys_per_run, figures.runs % 2 == 1, figures);

  std::printf(
      "soak: %ld keystrokes in %d runs (%d cut off, %d QUITs, %d ran out, %d numbered errors)\n"
      "soak: %ld invariant checks, %d shell requests not run, %d notes at the end, %d export "
      "files, "
      "%d lost\n",
      figures.keystrokes, figures.runs, figures.cut_off, figures.quit, figures.ran_out,
      figures.numbered_errors, figures.checks, figures.shell_requests, figures.notes_at_end,
      figures.export_files, figures.notes_lost);
  for (const std::string& failure : figures.failures) std::printf("FAILED: %s\n", failure.c_str());
  // Lost notes are tested separately because they alone do not end the loop.
  return figures.failures.empty() && figures.notes_lost == 0 ? 0 : 1;
}
