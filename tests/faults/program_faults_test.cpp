// The whole program with the disk failing under it: a session saves five
// notes through the EDITOR workflow while one write of the session fails
// (every write in turn). The program must end with a numbered error, the
// next start must find every note whose save had completed, whole, and the
// text of the save that failed must be in a rescue file.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "failing_vfs.hpp"
#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/rescue.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "platform/storage/record_db.hpp"
#include "runo.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

using testing::FailingVfs;
using testing::FaultPlan;
using testing::TempFolder;

constexpr int note_count = 5;

std::string note_name(int i) { return "note " + std::to_string(i); }
std::string note_text(int i) {
  std::string text;
  for (int line = 0; line < 20 * (i + 1); ++line)
    text += "line " + std::to_string(line) + " of note " + std::to_string(i) + "\n";
  return text;
}

// Runs the session; after each save that completed with no fault injected
// yet, the note's number is added to the file saved_list. Just before each
// F10 the note's number is written to the file saving, when one is given.
void run_session(const std::string& database, const std::string& saved_list,
                 const std::string& saving = {}) {
  Screen screen;
  ScriptedKeyboard keys(" ");
  Console console(screen, keys);
  for (int i = 0; i < note_count; ++i) {
    keys.type("<cr>").type(note_name(i)).type("<cr>").paste(note_text(i));
    if (!saving.empty()) keys.then([i, saving] { std::ofstream(saving) << i; });
    keys.type("<f10>");
    keys.then([i, saved_list] {
      if (FailingVfs::faults_injected() == 0) std::ofstream(saved_list, std::ios::app) << i << "\n";
    });
    keys.type("<esc>");
  }
  keys.type("<down><down><down><down><cr>");
  RecordDatabase dba;
  start_program(console, dba, database, PlatformSettings{});
}

TEST(ProgramFaults, ADiskFailingDuringASessionLosesNoSavedNote) {
  FailingVfs::install();
  TempFolder folder;
  const std::string database = folder.file("ql1.dat");
  const std::string saved_list = folder.file("saved");

  // A session without faults: how many writes it makes, and that it works.
  FailingVfs::arm({});
  const auto clean = testing::run_in_child([&] {
    FailingVfs::arm({});
    try {
      run_session(database, saved_list);
    } catch (const ProgramExit&) {
    }
    std::ofstream(saved_list, std::ios::app) << "writes " << FailingVfs::writes_seen() << "\n";
  });
  ASSERT_TRUE(clean.finished);
  int writes = 0;
  {
    std::ifstream in(saved_list);
    std::string word;
    while (in >> word)
      if (word == "writes") in >> writes;
  }
  ASSERT_GT(writes, note_count);

  const std::string saving = folder.file("saving");
  const std::string rescues = folder.file("rescues");
  int rescued_saves = 0;
  int survived = 0;  // faults after which nothing had gone wrong yet
  for (int k = 0; k < writes; ++k) {
    SCOPED_TRACE("failing write " + std::to_string(k + 1) + " of " + std::to_string(writes));
    for (const char* suffix : {"", "-journal"}) std::filesystem::remove(database + suffix);
    std::filesystem::remove(saved_list);
    std::filesystem::remove(saving);
    std::filesystem::remove_all(rescues);
    std::filesystem::create_directory(rescues);
    const FaultPlan plan{FaultPlan::Target::write, k, k % 2 ? SQLITE_IOERR_WRITE : SQLITE_FULL,
                         true, k % 3 == 0};
    const auto outcome = testing::run_in_child([&] {
      FailingVfs::arm(plan);
      try {
        run_session(database, saved_list, saving);
      } catch (const PlatformError&) {
        // What the program's end does with the text of a failed save.
        set_rescue_folder(rescues);
        write_rescue_file();
        throw;
      }
    });
    ASSERT_TRUE(WIFEXITED(outcome.status)) << "the program crashed";
    ASSERT_FALSE(outcome.finished);
    EXPECT_TRUE(outcome.error_code == error::disk_full || outcome.error_code == error::io_error)
        << "ended with " << outcome.error_code;

    std::set<int> saved;
    {
      std::ifstream in(saved_list);
      for (int i; in >> i;) saved.insert(i);
    }
    // A fault during a save leaves that note's exact text in a rescue file;
    // a fault anywhere else leaves none.
    int last_saving = -1;
    std::ifstream(saving) >> last_saving;
    std::vector<std::string> rescued;
    // A name with a blank keeps a name file beside its rescue (hidden, and
    // no text of its own).
    for (const auto& entry : std::filesystem::directory_iterator(rescues))
      if (!entry.path().filename().string().starts_with("."))
        rescued.push_back(testing::read_whole_file(entry.path().string()));
    if (last_saving >= 0 && saved.count(last_saving) == 0) {
      ASSERT_EQ(rescued.size(), 1u)
          << "the failed save of " << note_name(last_saving) << " left no rescue";
      EXPECT_EQ(rescued[0], note_text(last_saving));
      ++rescued_saves;
    } else {
      EXPECT_TRUE(rescued.empty()) << "a rescue file without a failed save";
    }
    if (!std::filesystem::exists(database)) {
      EXPECT_TRUE(saved.empty());
      if (!HasFailure()) ++survived;
      continue;
    }
    // The next start opens the store as the program does.
    RecordDatabase db;
    NoteStore store{db, open_note_store(db, database)};
    EXPECT_TRUE(db.check_index_invariant("ndx"));
    for (int i = 0; i < note_count; ++i) {
      const auto ref = find_note(store, note_name(i));
      if (saved.count(i)) {
        ASSERT_TRUE(ref.has_value()) << note_name(i) << " was saved and is gone";
      }
      if (ref) {
        EXPECT_EQ(read_note_text(store, *ref), note_text(i)) << note_name(i) << " is not whole";
      }
    }
    if (!HasFailure()) ++survived;
  }
  EXPECT_GT(rescued_saves, 0) << "no fault fell into a save";
  std::cout << "[ figures  ] " << writes << " write faults injected into whole sessions, "
            << survived << " survived with every saved note, " << rescued_saves
            << " failed saves rescued\n";
}

}  // namespace
}  // namespace quill
