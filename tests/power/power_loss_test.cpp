// A power loss at any point of each operation that writes: the store, the
// rescue files, the exports and the backups hold what the user was promised
// (see power_loss.hpp for the checks of each crash state).
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

#include "power/power_loss.hpp"

namespace quill::power {
namespace {

namespace fs = std::filesystem;

// Long enough to take overflow pages, so a save writes several.
std::string long_text(const std::string& word, std::size_t length) {
  // Whole lines are added, each with the offset where it starts (alpha 0, alpha 8, alpha 16), so
  // no two lines are alike and the text may run a little past length. The same arguments give the
  // same text, which lets a test build its expectation again.
  std::string text;
  while (text.size() < length) text += word + " " + std::to_string(text.size()) + "\n";
  return text;
}

// The notes of every seeded store: three the tests name, and more for a
// longer run.
const Notes& seeded() {
  static const Notes notes = [] {
    Notes made = {
        {"alpha", long_text("alpha", 40000)},
        {"beta", "beta, a short note\n"},
        {"gamma", long_text("gamma", 3000)},
    };
    // Starts after the three named notes, so the usual 3 adds nothing and 5 adds "more 3" and
    // "more 4". The product is taken modulo 9000 before 200 is added: n = 10 gives 9970, then 970,
    // then a length of 1170.
    for (std::size_t n = made.size(); n < power_loss_notes(3); ++n)
      made["more " + std::to_string(n)] = long_text("more", 200 + 997 * n % 9000);
    return made;
  }();
  return notes;
}

void expect_no_problems(const PowerLossReport& report) {
  std::cout << "[ crash states ] " << report.summary() << "\n";
  ::testing::Test::RecordProperty("crash_states", int(report.checked));
  // An exploration that built next to nothing would pass without a problem, so at least 3 checked
  // states are demanded.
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
  // A fault the writer of this operation is known to have, which the
  // explorer must keep reporting until the writer is mended (and then this
  // goes); empty for an operation that holds its promise.
  const char* known_fault = "";
  bool seeded = true;  // false: a machine where the program never ran
  // How many crash states are checked (as power_loss_limit has it).
  std::size_t states = 400;
};

// The history of a note as the program gives it: each line of --history
// followed by the text of that version, or the error of a run that failed.
std::string history_of(const PowerLossCase& run, const std::string& under,
                       const std::string& name) {
  const ScratchFolder scratch;
  const RunResult listed = run_program({quillery_program(), "--history", name},
                                       run.place(under, false), "", scratch.path());
  if (!listed.exited(0) && !listed.exited(1)) return "--history failed: " + listed.err;
  std::string shown;
  std::istringstream lines(listed.out);
  std::string line;
  while (std::getline(lines, line)) {
    const RunResult text = run_program(
        {quillery_program(), "--print", name, "--version", line.substr(0, line.find('\t'))},
        run.place(under, false), "", scratch.path());
    shown += line + "\n" + (text.exited(0) ? text.out : "--print failed: " + text.err) + "\n";
  }
  return shown;
}

// A write of the history: in every crash state the note's versions, their
// numbers and texts are those from before the run or those from after it,
// never one without the other (so never a note changed without its old
// text kept, nor the other way round).
CommandCase history_case(const char* name, std::vector<std::string> args, std::string input,
                         std::string note, std::function<void(PowerLossCase&)> before_run,
                         std::function<void(PowerLossCase&)> expect) {
  auto before = std::make_shared<std::string>();
  CommandCase command{name, std::move(args), std::move(input), nullptr, nullptr};
  command.prepare = [=](PowerLossCase& c) {
    if (before_run) before_run(c);
    *before = history_of(c, c.root(), note);
  };
  command.expect_after = [=](PowerLossCase& c) {
    expect(c);
    const std::string after = history_of(c, c.root(), note);
    EXPECT_NE(after, *before) << "the run changed no version of " << note;
    c.extra_check = [=, &c](const std::string& state_root, const CrashState& state,
                            std::vector<std::string>& problems) {
      const std::string held = history_of(c, state_root, note);
      if (held != (state.after_run ? after : held == *before ? *before : after))
        problems.push_back("[" + state.how + "] the versions of " + note + " are\n" + held +
                           "not those from before the run\n" + *before + "nor after it\n" + after);
    };
  };
  return command;
}

// An unrecorded run of the program before the recorded one.
void run_before(PowerLossCase& c, std::vector<std::string> args, const std::string& input) {
  const ScratchFolder scratch;
  args.insert(args.begin(), quillery_program());
  const RunResult result = run_program(args, c.place(c.root(), false), input, scratch.path());
  ASSERT_TRUE(result.exited(0)) << result.err;
}

std::vector<CommandCase> command_cases() {
  return {
      {"import",
       {"--import", "delta"},
       "delta, a new note\n",
       nullptr,
       [](PowerLossCase& c) { EXPECT_EQ(c.notes_after().at("delta"), "delta, a new note\n"); }},
      {"import_on_a_fresh_machine",
       {"--import", "delta"},
       "delta, the first note\n",
       nullptr,
       [](PowerLossCase& c) { EXPECT_EQ(c.notes_after().at("delta"), "delta, the first note\n"); },
       "",
       false},
      {"replace",
       {"--replace", "alpha"},
       long_text("alpha again", 30000),
       nullptr,
       [](PowerLossCase& c) {
         EXPECT_EQ(c.notes_after().at("alpha"), long_text("alpha again", 30000));
       }},
      {"append",
       {"--append", "beta"},
       "and a line more\n",
       nullptr,
       [](PowerLossCase& c) {
         EXPECT_EQ(c.notes_after().at("beta"), "beta, a short note\nand a line more\n");
       }},
      {"import_all",
       {"--import-all", "incoming"},
       "",
       [](PowerLossCase& c) {
         c.put_file("incoming/alpha.txt", "alpha from a folder\n");
         c.put_file("incoming/epsilon.txt", long_text("epsilon", 20000));
       },
       [](PowerLossCase& c) {
         EXPECT_EQ(c.notes_after().at("alpha"), "alpha from a folder\n");
         EXPECT_EQ(c.notes_after().at("epsilon"), long_text("epsilon", 20000));
       }},
      {"backup",
       {"--backup", "copy.dat"},
       "",
       nullptr,
       [](PowerLossCase& c) {
         EXPECT_TRUE(c.tree_after().files.contains("work/copy.dat"));
         // A backup under its name is a whole store with every note.
         c.extra_check = [](const std::string& state_root, const CrashState& state,
                            std::vector<std::string>& problems) {
           const std::string copy = state_root + "/work/copy.dat";
           if (!fs::exists(copy)) return;
           StoreReading reading = read_store(copy);
           if (!reading.notes || *reading.notes != seeded() || !reading.problems.empty())
             problems.push_back("[" + state.how +
                                "] the backup is not a whole store of every note" +
                                (reading.problems.empty() ? "" : ": " + reading.problems[0]));
         };
       }},
      {"sync",
       {"--sync", "notes"},
       "",
       [](PowerLossCase& c) {
         // A work tree of git's with no remote: the sync's commit, then
         // the store's write that records it.
         const std::string tree = c.work_folder() + "/notes";
         ASSERT_EQ(std::system(("git init -q '" + tree + "'").c_str()), 0);
       },
       [](PowerLossCase& c) {
         EXPECT_EQ(c.notes_after(), seeded());
         EXPECT_EQ(c.tree_after().files.at("work/notes/alpha.txt"), seeded().at("alpha"));
         // git writes the work tree's files in place: what a crash left of
         // them is judged by the next sync, which must complete and leave
         // the store's notes and the folder's files as they were promised.
         c.judged_by_extra_check = "work/notes";
         c.extra_check = [&c](const std::string& state_root, const CrashState& state,
                              std::vector<std::string>& problems) {
           if (!fs::exists(state_root + "/" + "data/quillery/D/runo/ql1.dat")) return;
           const RunResult again = run_program({quillery_program(), "--sync", "notes"},
                                               c.place(state_root, false), "", state_root + "/..");
           if (!again.exited(0)) {
             problems.push_back("[" + state.how + "] the next sync failed: " + again.err);
             return;
           }
           const StoreReading reading = read_store(state_root + "/data/quillery/D/runo/ql1.dat");
           if (!reading.notes || *reading.notes != seeded())
             problems.push_back("[" + state.how + "] after the next sync the store is not the " +
                                "seeded one");
           for (const auto& [name, text] : seeded()) {
             std::ifstream file(state_root + "/work/notes/" + name + ".txt", std::ios::binary);
             const std::string bytes((std::istreambuf_iterator<char>(file)), {});
             if (bytes != text)
               problems.push_back("[" + state.how + "] after the next sync " + name +
                                  ".txt holds " + std::to_string(bytes.size()) + " bytes");
           }
         };
       },
       "",
       true,
       // Each state runs a whole sync more: fewer of them.
       120},
      {"export_all",
       {"--export-all", "exported"},
       "",
       nullptr,
       [](PowerLossCase& c) {
         EXPECT_EQ(c.tree_after().files.at("work/exported/alpha.txt"), seeded().at("alpha"));
         EXPECT_TRUE(c.tree_after().files.contains("work/exported/quillery-manifest.tsv"));
       }},
      history_case("replace_keeping_the_old_text", {"--replace", "alpha"},
                   long_text("omega words", 30000), "alpha", nullptr,
                   [](PowerLossCase& c) {
                     EXPECT_EQ(c.notes_after().at("alpha"), long_text("omega words", 30000));
                   }),
      history_case("delete", {"--delete", "gamma"}, "", "gamma", nullptr,
                   [](PowerLossCase& c) { EXPECT_FALSE(c.notes_after().contains("gamma")); }),
      // The seeded store numbers alpha, beta and gamma 1, 2 and 3; the
      // replace before the run keeps beta's first text as version 2.
      history_case(
          "restore", {"--restore", "beta", "--version", "2"}, "", "beta",
          [](PowerLossCase& c) {
            run_before(c, {"--replace", "beta"}, "beta, replaced\n");
          },
          [](PowerLossCase& c) { EXPECT_EQ(c.notes_after().at("beta"), seeded().at("beta")); }),
      history_case(
          "forget", {"--forget", "alpha"}, "", "alpha",
          [](PowerLossCase& c) {
            run_before(c, {"--replace", "alpha"}, long_text("omega words", 30000));
          },
          [](PowerLossCase& c) {
            EXPECT_EQ(c.notes_after().at("alpha"), long_text("omega words", 30000));
            // The forgotten text is in no file of the store after the run.
            for (const auto& [path, bytes] : c.tree_after().files)
              if (path.starts_with("data/")) {
                EXPECT_EQ(bytes.find("\nalpha 1"), std::string::npos) << path;
              }
          }),
  };
}

void PrintTo(const CommandCase& command, std::ostream* out) { *out << command.name; }

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, EveryCrashStateHoldsItsPromise) {
  const CommandCase& command = GetParam();
  PowerLossCase run;
  if (command.seeded) run.seed(seeded());
  if (command.prepare) command.prepare(run);
  const RunResult result = run.record([&](const RunPlace& place, const std::string& scratch) {
    std::vector<std::string> args{quillery_program()};
    args.insert(args.end(), command.args.begin(), command.args.end());
    return run_program(args, place, command.input, scratch);
  });
  ASSERT_TRUE(result.exited(0)) << result.err;
  command.expect_after(run);
  const PowerLossReport report = run.explore(power_loss_limit(command.states));
  if (*command.known_fault == '\0') return expect_no_problems(report);
  std::cout << "[ crash states ] " << report.summary() << "\n";
  bool reported = false;
  for (const std::string& problem : report.problems)
    reported = reported || problem.find(command.known_fault) != std::string::npos;
  EXPECT_TRUE(reported) << "the writer of " << command.name
                        << " now holds its promise: its known_fault goes from the table";
}

INSTANTIATE_TEST_SUITE_P(PowerLoss, CommandLine, ::testing::ValuesIn(command_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the screens ----

std::vector<KeyStep> to_main_menu() {
  // Each step pairs a text on the screen with keys to send. The last one sends none, so a caller
  // goes on with an empty text and the keys for the menu.
  return {{"Press the spacebar to continue", " "}, {"Use cursor keys", ""}};
}
// Four steps down and Enter: adding or moving an entry of the main menu changes this count.
std::string quit_keys() {
  return std::string(key_down) + key_down + key_down + key_down + key_enter;
}

TEST(PowerLoss, SaveFromTheEditor) {
  PowerLossCase run;
  run.seed(seeded());
  std::vector<KeyStep> steps = to_main_menu();
  steps.push_back({"", key_enter});
  steps.push_back({"What File do you want to edit?", "alpha\r"});
  steps.push_back({"F10-Save", "NEWWORDS"});
  // The words are awaited on the screen before F10 is sent, so the save cannot overtake the
  // typing.
  steps.push_back({"NEWWORDS", key_f10});
  steps.push_back({"What File do you want to edit?", key_esc});
  steps.push_back({"Use cursor keys", quit_keys()});
  const RunResult result = run.record([&](const RunPlace& place, const std::string& scratch) {
    return run_on_terminal({quillery_program()}, place, steps, 0, scratch);
  });
  ASSERT_TRUE(result.exited(0)) << result.err;
  // The words are typed at the start of the note, so they stand in front of the old text. If the
  // keys had gone astray, the exploration would be judging another operation.
  ASSERT_EQ(run.notes_after().at("alpha"), "NEWWORDS" + seeded().at("alpha"));
  expect_no_problems(run.explore(power_loss_limit(400)));
}

TEST(PowerLoss, DeleteFromTheUtilities) {
  PowerLossCase run;
  run.seed(seeded());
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
  ASSERT_EQ(run.notes_after().size(), seeded().size() - 1);
  expect_no_problems(run.explore(power_loss_limit(400)));
}

struct SignalCase {
  const char* name;
  int signal;
  // 128 plus the signal's number, the shell's convention: SIGHUP is 1 and gives 129, SIGTERM is 15
  // and gives 143.
  int status;
};

void PrintTo(const SignalCase& signal, std::ostream* out) { *out << signal.name; }

class RescueOnSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(RescueOnSignal, TheRescueFileIsWholeOrAbsent) {
  PowerLossCase run;
  run.seed(seeded());
  std::vector<KeyStep> steps = to_main_menu();
  steps.push_back({"", key_enter});
  // delta is not among the seeded notes and no step here saves it, so the typed words exist in the
  // editor alone when the signal comes.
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
  // The rescue file has no bytes from before, so a state during the run may lack it or hold it
  // whole, and one after the run must have it.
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
  // The broken writers also leave a whole file when the power stays on, so their fault can show in
  // the crash states alone.
  ASSERT_EQ(run.tree_after().files.at("work/out/written.txt"), text);
  const PowerLossReport report = run.explore(power_loss_limit(200));
  std::cout << "[ crash states ] " << report.summary() << "\n";
  ::testing::Test::RecordProperty("crash_states", int(report.checked));
  const std::string fault = GetParam().fault;
  if (fault.empty()) {
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
  } else {
    bool reported = false;
    for (const std::string& problem : report.problems)
      reported = reported || problem.find(fault) != std::string::npos;
    EXPECT_TRUE(reported) << "the explorer missed the fault: " << report.summary();
  }
}

// The fault texts are pieces of check_state's messages and change with them. Without a sync before
// the link the name can reach the disk ahead of the bytes, so the file is found empty; without a
// folder sync after the rename the new name itself can be lost although the run has ended.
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

namespace quill::power {
namespace {

// What a durable save asks of SQLite, seen in the calls of a save: a
// rollback journal on disk (not a write-ahead log, none or one in memory),
// synced and its folder synced before the database is written; synced twice
// (its contents, then its header that counts them: synchronous = FULL or
// EXTRA, where NORMAL syncs once); the database synced before the journal
// is cut, and the cut journal synced (else a power loss could bring back a
// journal that undoes the saved change).
TEST(PowerLoss, SavesKeepARollbackJournalInFullSync) {
  PowerLossCase run;
  run.seed(seeded());
  const RunResult result = run.record([&](const RunPlace& place, const std::string& scratch) {
    return run_program({quillery_program(), "--replace", "beta"}, place, "beta again\n", scratch);
  });
  ASSERT_TRUE(result.exited(0)) << result.err;
  const auto calls = read_fs_record(run.place(run.root(), true).record);
  ASSERT_TRUE(calls);

  const std::string database = run.database(), journal = database + "-journal";
  // Writes and syncs carry a descriptor, so each open notes which path it stands for. A close
  // forgets it, since the system hands the same number out again.
  std::map<int, std::string> open_paths;
  // The journal's and the database's calls, in order, as short words.
  std::vector<std::string> seen;
  for (const FsCall& call : *calls) {
    if (call.op == FsCall::open) {
      open_paths[call.result] = call.path;
      EXPECT_FALSE(call.path.ends_with("-wal") || call.path.ends_with("-shm")) << call.path;
      if (call.path == run.database_folder()) continue;
    }
    if (call.op == FsCall::close) open_paths.erase(call.fd);
    const std::string path =
        call.fd >= 0 && open_paths.contains(call.fd) ? open_paths[call.fd] : call.path;
    const std::string who = path == journal                 ? "journal"
                            : path == database              ? "database"
                            : path == run.database_folder() ? "folder"
                                                            : "";
    if (who.empty()) continue;
    switch (call.op) {
      case FsCall::write: seen.push_back(who + " write"); break;
      case FsCall::fsync: seen.push_back(who + " sync"); break;
      case FsCall::truncate: seen.push_back(who + " cut"); break;
      case FsCall::unlink: seen.push_back(who + " removed"); break;
      default: break;
    }
  }
  // Squeezes repeated writes into one word.
  std::vector<std::string> steps;
  // Two syncs in a row stay two, because they are counted below: write, write, sync, sync becomes
  // write, sync, sync.
  for (const std::string& word : seen)
    if (steps.empty() || steps.back() != word || !word.ends_with("write")) steps.push_back(word);
  std::string shown;
  for (const std::string& step : steps) shown += step + ", ";

  // A missing step gives steps.size(), which is beyond all real positions, so an ordering test
  // with ASSERT_LT fails when its left side is missing.
  const auto first = [&steps](const std::string& word, std::size_t from = 0) {
    for (std::size_t i = from; i < steps.size(); ++i)
      if (steps[i] == word) return i;
    return steps.size();
  };
  const std::size_t database_written = first("database write");
  ASSERT_LT(database_written, steps.size()) << shown;
  const std::size_t journal_written = first("journal write");
  ASSERT_LT(journal_written, database_written)
      << "no rollback journal before the database: " << shown;
  int journal_syncs = 0;
  bool folder_synced = false;
  for (std::size_t i = journal_written; i < database_written; ++i) {
    // Adds 1 for a match: journal write, journal sync, folder sync, journal write, journal sync
    // before the database write gives 2 and a synced folder.
    journal_syncs += steps[i] == "journal sync";
    folder_synced = folder_synced || steps[i] == "folder sync";
  }
  EXPECT_GE(journal_syncs, 2) << "the journal's header is not synced on its own: " << shown;
  EXPECT_TRUE(folder_synced) << "the journal's folder is not synced: " << shown;
  const std::size_t database_synced = first("database sync", database_written);
  const std::size_t journal_cut = first("journal cut", database_written);
  ASSERT_LT(database_synced, journal_cut) << shown;
  // The sync must be the very next step. If the journal was removed instead of cut, journal_cut is
  // steps.size() and the search returns the same number, not one more, so this fails too.
  EXPECT_EQ(first("journal sync", journal_cut), journal_cut + 1)
      << "the cut journal is not synced: " << shown;
}

}  // namespace
}  // namespace quill::power
