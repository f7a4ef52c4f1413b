// A power loss at any point of each operation that writes: the store, the
// rescue files, the exports and the backups hold what the user was promised
// (see power_loss.hpp for the checks of each crash state).
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include "power/power_loss.hpp"

namespace quill::power {
namespace {

namespace fs = std::filesystem;

// Long enough to take overflow pages, so a save writes several.
std::string long_text(const std::string& word, std::size_t length) {
  std::string text;
  while (text.size() < length) text += word + " " + std::to_string(text.size()) + "\n";
  return text;
}

const Notes seeded_notes = {
    {"alpha", long_text("alpha", 40000)},
    {"beta", "beta, a short note\n"},
    {"gamma", long_text("gamma", 3000)},
};

void expect_no_problems(const PowerLossReport& report) {
  std::cout << "[ crash states ] " << report.summary() << "\n";
  ::testing::Test::RecordProperty("crash_states", int(report.checked));
  EXPECT_GT(report.checked, 2u) << "too few states to have tested anything";
  std::string shown;
  for (std::size_t i = 0; i < report.problems.size() && i < 12; ++i)
    shown += report.problems[i] + "\n";
  EXPECT_TRUE(report.problems.empty()) << shown;
}

// ---- the command line ----

struct CommandCase {
  const char* name;
  std::vector<std::string> args;  // after the program
  std::string input;              // standard input
  std::function<void(PowerLossCase&)> prepare;
  std::function<void(PowerLossCase&)> expect_after;  // what the run did
};

std::vector<CommandCase> command_cases() {
  return {
      {"import", {"--import", "delta"}, "delta, a new note\n", nullptr,
       [](PowerLossCase& c) { EXPECT_EQ(c.notes_after().at("delta"), "delta, a new note\n"); }},
      {"replace", {"--replace", "alpha"}, long_text("alpha again", 30000), nullptr,
       [](PowerLossCase& c) { EXPECT_EQ(c.notes_after().at("alpha"), long_text("alpha again", 30000)); }},
      {"append", {"--append", "beta"}, "and a line more\n", nullptr,
       [](PowerLossCase& c) {
         EXPECT_EQ(c.notes_after().at("beta"), "beta, a short note\nand a line more\n");
       }},
      {"import_all", {"--import-all", "incoming"}, "",
       [](PowerLossCase& c) {
         c.put_file("incoming/alpha.txt", "alpha from a folder\n");
         c.put_file("incoming/epsilon.txt", long_text("epsilon", 20000));
       },
       [](PowerLossCase& c) {
         EXPECT_EQ(c.notes_after().at("alpha"), "alpha from a folder\n");
         EXPECT_EQ(c.notes_after().at("epsilon"), long_text("epsilon", 20000));
       }},
      {"backup", {"--backup", "copy.dat"}, "", nullptr,
       [](PowerLossCase& c) {
         EXPECT_TRUE(c.tree_after().files.contains("work/copy.dat"));
         // A backup under its name is a whole store with every note.
         c.extra_check = [](const std::string& state_root, const CrashState& state,
                            std::vector<std::string>& problems) {
           const std::string copy = state_root + "/work/copy.dat";
           if (!fs::exists(copy)) return;
           StoreReading reading = read_store(copy);
           if (!reading.notes || *reading.notes != seeded_notes || !reading.problems.empty())
             problems.push_back("[" + state.how + "] the backup is not a whole store of every note" +
                                (reading.problems.empty() ? "" : ": " + reading.problems[0]));
         };
       }},
      {"export_all", {"--export-all", "exported"}, "", nullptr,
       [](PowerLossCase& c) {
         EXPECT_EQ(c.tree_after().files.at("work/exported/alpha.txt"), seeded_notes.at("alpha"));
         EXPECT_TRUE(c.tree_after().files.contains("work/exported/quillery-manifest.tsv"));
       }},
  };
}

void PrintTo(const CommandCase& command, std::ostream* out) { *out << command.name; }

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, EveryCrashStateHoldsItsPromise) {
  const CommandCase& command = GetParam();
  PowerLossCase run;
  run.seed(seeded_notes);
  if (command.prepare) command.prepare(run);
  const RunResult result = run.record([&](const RunPlace& place, const std::string& scratch) {
    std::vector<std::string> args{quillery_program()};
    args.insert(args.end(), command.args.begin(), command.args.end());
    return run_program(args, place, command.input, scratch);
  });
  ASSERT_TRUE(result.exited(0)) << result.err;
  command.expect_after(run);
  expect_no_problems(run.explore(power_loss_limit(400)));
}

INSTANTIATE_TEST_SUITE_P(PowerLoss, CommandLine, ::testing::ValuesIn(command_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the screens ----

std::vector<KeyStep> to_main_menu() {
  return {{"Press the spacebar to continue", " "}, {"Use cursor keys", ""}};
}
std::string quit_keys() {
  return std::string(key_down) + key_down + key_down + key_down + key_enter;
}

TEST(PowerLoss, SaveFromTheEditor) {
  PowerLossCase run;
  run.seed(seeded_notes);
  std::vector<KeyStep> steps = to_main_menu();
  steps.push_back({"", key_enter});
  steps.push_back({"What File do you want to edit?", "alpha\r"});
  steps.push_back({"F10-Save", "NEWWORDS"});
  steps.push_back({"NEWWORDS", key_f10});
  steps.push_back({"What File do you want to edit?", key_esc});
  steps.push_back({"Use cursor keys", quit_keys()});
  const RunResult result = run.record([&](const RunPlace& place, const std::string& scratch) {
    return run_on_terminal({quillery_program()}, place, steps, 0, scratch);
  });
  ASSERT_TRUE(result.exited(0)) << result.err;
  ASSERT_EQ(run.notes_after().at("alpha"), "NEWWORDS" + seeded_notes.at("alpha"));
  expect_no_problems(run.explore(power_loss_limit(400)));
}

TEST(PowerLoss, DeleteFromTheUtilities) {
  PowerLossCase run;
  run.seed(seeded_notes);
  std::vector<KeyStep> steps = to_main_menu();
  steps.push_back({"", std::string(key_down) + key_down + key_down + key_enter});
  steps.push_back({"Vital Statistics", std::string(key_down) + key_down + key_enter});
  steps.push_back({"Select File Name", key_enter});  // alpha, first in the list
  steps.push_back({"Are you sure?", key_enter});
  steps.push_back({" QUIT ", quit_keys()});  // the main menu drawn again
  const RunResult result = run.record([&](const RunPlace& place, const std::string& scratch) {
    return run_on_terminal({quillery_program()}, place, steps, 0, scratch);
  });
  ASSERT_TRUE(result.exited(0)) << result.err << result.out;
  ASSERT_FALSE(run.notes_after().contains("alpha"));
  ASSERT_EQ(run.notes_after().size(), seeded_notes.size() - 1);
  expect_no_problems(run.explore(power_loss_limit(400)));
}

struct SignalCase {
  const char* name;
  int signal;
  int status;
};

void PrintTo(const SignalCase& signal, std::ostream* out) { *out << signal.name; }

class RescueOnSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(RescueOnSignal, TheRescueFileIsWholeOrAbsent) {
  PowerLossCase run;
  run.seed(seeded_notes);
  std::vector<KeyStep> steps = to_main_menu();
  steps.push_back({"", key_enter});
  steps.push_back({"What File do you want to edit?", "delta\r"});
  steps.push_back({"F10-Save", "words to keep"});
  steps.push_back({"words to keep", ""});
  const RunResult result = run.record([&](const RunPlace& place, const std::string& scratch) {
    return run_on_terminal({quillery_program()}, place, steps, GetParam().signal, scratch);
  });
  ASSERT_TRUE(result.exited(GetParam().status)) << result.status << " " << result.err;
  int rescue_files = 0;
  for (const auto& [path, bytes] : run.tree_after().files) {
    if (fs::path(path).filename().string().starts_with("quillery-rescue-delta-")) {
      ++rescue_files;
      EXPECT_EQ(bytes, "words to keep");
    }
  }
  ASSERT_EQ(rescue_files, 1);
  expect_no_problems(run.explore(power_loss_limit(400)));
}

INSTANTIATE_TEST_SUITE_P(PowerLoss, RescueOnSignal,
                         ::testing::Values(SignalCase{"hangup", SIGHUP, 129},
                                           SignalCase{"terminate", SIGTERM, 143}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the explorer itself ----

struct WriterCase {
  const char* name;
  const char* mode;
  const char* fault;  // a piece of the problem it must report; empty: none
};

void PrintTo(const WriterCase& writer, std::ostream* out) { *out << writer.name; }

class Writer : public ::testing::TestWithParam<WriterCase> {};

TEST_P(Writer, ExplorerCatchesABrokenWriter) {
  PowerLossCase run;
  run.check_store = false;
  fs::create_directories(run.work_folder() + "/out");
  const std::string text = long_text("a whole file", 5000);
  const RunResult result = run.record([&](const RunPlace& place, const std::string& scratch) {
    return run_program({build_path("tests/crash_writer"), GetParam().mode, "out/written.txt", text},
                       place, "", scratch);
  });
  ASSERT_TRUE(result.exited(0)) << result.err;
  ASSERT_EQ(run.tree_after().files.at("work/out/written.txt"), text);
  const PowerLossReport report = run.explore(power_loss_limit(200));
  std::cout << "[ crash states ] " << report.summary() << "\n";
  ::testing::Test::RecordProperty("crash_states", int(report.checked));
  const std::string fault = GetParam().fault;
  if (fault.empty()) {
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
  } else {
    bool reported = false;
    for (const std::string& problem : report.problems)
      reported = reported || problem.find(fault) != std::string::npos;
    EXPECT_TRUE(reported) << "the explorer missed the fault: " << report.summary();
  }
}

INSTANTIATE_TEST_SUITE_P(
    CrashState, Writer,
    ::testing::Values(WriterCase{"whole_file_writer", "publish", ""},
                      WriterCase{"no_sync_before_the_link", "unsynced-link",
                                 "work/out/written.txt holds \"\""},
                      WriterCase{"no_folder_sync_after_the_rename", "unsynced-rename",
                                 "work/out/written.txt is gone, though the run had made it"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quill::power
