// The record database when the machine fails under it: writes and syncs
// that fail during a flush (full disk, input/output errors, torn writes, a
// device that stops answering), a file size limit, a read-only file or
// folder, and the file removed or replaced while it is open.
//
// Each failing run happens in a child process that ends at once on the
// platform error, as the program does; the parent then opens the file again
// and checks that every note flushed before is there, whole, and that the
// note being saved is either all there or not at all.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "failing_vfs.hpp"
#include "platform/base/fatal.hpp"
#include "platform/storage/record_db.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

using testing::ChildOutcome;
using testing::FailingVfs;
using testing::FaultPlan;
using testing::run_as_plain_user;
using testing::run_in_child;
using testing::TempFolder;

using Notes = std::map<std::string, std::string>;

void add_note(RecordDatabase& db, int index, const std::string& name, const std::string& text) {
  db.insert_key(index, name, db.append_to_chain("file_chain", text));
}

std::string text_of_size(std::size_t size, char seed) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) {
    text += char('a' + (seed + i) % 26);
    if (i % 60 == 59) text += '\n';
  }
  text.resize(size);
  return text;
}

// Creates a database with the given notes, flushed and closed.
void create_with(const std::string& path, const Notes& notes) {
  RecordDatabase db;
  db.create_database(path);
  const int index = db.create_index("ndx", 20, 4);
  for (const auto& [name, text] : notes) add_note(db, index, name, text);
  db.flush_database();
  db.close_database();
}

// Every note the file holds, by its index entry; fails the test when the
// index and the chain do not agree.
Notes read_back(const std::string& path) {
  Notes notes;
  RecordDatabase db;
  db.open_database(path);
  const int index = db.open_index("ndx");
  EXPECT_TRUE(db.check_index_invariant("ndx"));
  for (auto ref = db.first_key(index); ref; ref = db.next_key(index)) {
    const auto [key, current] = db.current_key(index);
    notes[key] = db.read_record(current);
  }
  db.close_database();
  return notes;
}

const Notes kept_notes = {
    {"groceries", "milk\nbread\n"},
    {"long one", text_of_size(9000, 3)},
    {"plans", "1. wake up\n2. fuzz\n"},
};
const std::string new_name = "new note";
const std::string new_text = text_of_size(20000, 7);

// The note being saved may be there or not, but nothing else may change.
void expect_kept_and_all_or_nothing(const Notes& found, const std::string& context) {
  SCOPED_TRACE(context);
  Notes without_new = found;
  const auto it = without_new.find(new_name);
  if (it != without_new.end()) {
    EXPECT_EQ(it->second, new_text) << "the new note was read back half-written";
    without_new.erase(it);
  }
  EXPECT_EQ(without_new, kept_notes);
}

void save_new_note(const std::string& path) {
  RecordDatabase db;
  db.open_database(path);
  const int index = db.open_index("ndx");
  add_note(db, index, new_name, new_text);
  db.flush_database();
}

bool is_io_failure(int code) { return code == error::disk_full || code == error::io_error; }

class StorageFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { FailingVfs::install(); }
  void TearDown() override { FailingVfs::disarm(); }

  std::string fresh_database() {
    const std::string path = folder.file("ql1.dat");
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
      std::filesystem::remove(path + suffix);
    create_with(path, kept_notes);
    return path;
  }

  TempFolder folder;
};

struct FaultKind {
  const char* what;
  FaultPlan::Target target;
  int code;
  bool torn;
  bool sticky;
};

// Fails each write (or sync) of one save in turn, in every manner.
TEST_F(StorageFaultTest, EveryWriteAndSyncOfAFlushCanFailWithoutLosingFlushedNotes) {
  // How many writes and syncs one save takes.
  const std::string path = fresh_database();
  FailingVfs::arm({});
  save_new_note(path);
  const int writes = FailingVfs::writes_seen();
  const int syncs = FailingVfs::syncs_seen();
  FailingVfs::disarm();
  ASSERT_GT(writes, 0);

  const FaultKind kinds[] = {
      {"disk full", FaultPlan::Target::write, SQLITE_FULL, false, false},
      {"disk full after half a write", FaultPlan::Target::write, SQLITE_FULL, true, false},
      {"write error", FaultPlan::Target::write, SQLITE_IOERR_WRITE, false, false},
      {"device gone after a torn write", FaultPlan::Target::write, SQLITE_IOERR_WRITE, true, true},
      {"sync error", FaultPlan::Target::sync, SQLITE_IOERR_FSYNC, false, false},
      {"device gone at a sync", FaultPlan::Target::sync, SQLITE_IOERR_FSYNC, false, true},
  };
  int injected = 0;
  for (const FaultKind& kind : kinds) {
    const int calls = kind.target == FaultPlan::Target::write ? writes : syncs;
    for (int k = 0; k < calls; ++k) {
      const std::string context = std::string(kind.what) + " at call " + std::to_string(k + 1);
      const std::string db_path = fresh_database();
      const ChildOutcome outcome = run_in_child([&] {
        FailingVfs::arm({kind.target, k, kind.code, kind.torn, kind.sticky});
        save_new_note(db_path);
        if (FailingVfs::faults_injected() == 0) std::abort();
      });
      ASSERT_TRUE(WIFEXITED(outcome.status)) << context << ": the child crashed";
      const Notes found = read_back(db_path);
      expect_kept_and_all_or_nothing(found, context);
      if (outcome.finished) {
        // A save reported as done must really be there.
        EXPECT_EQ(found.count(new_name), 1u) << context << ": success reported, note lost";
      } else {
        EXPECT_TRUE(is_io_failure(outcome.error_code))
            << context << ": error " << outcome.error_code;
        ++injected;
      }
    }
  }
  std::cout << "[ figures  ] " << injected << " injected storage faults survived (" << writes
            << " writes, " << syncs << " syncs per save)\n";
}

// SQLite reporting damage in the middle of a save: the save ends with
// "not a valid database", and the change under way is undone, whichever
// write of the save the report comes at.
TEST_F(StorageFaultTest, DamageReportedDuringASaveEndsWithItsErrorAndTheChangeUndone) {
  const std::string path = fresh_database();
  FailingVfs::arm({});
  save_new_note(path);
  const int writes = FailingVfs::writes_seen();
  FailingVfs::disarm();
  ASSERT_GT(writes, 0);
  for (int k = 0; k < writes; ++k) {
    const std::string context = "damage reported at write " + std::to_string(k + 1);
    const std::string db_path = fresh_database();
    const ChildOutcome outcome = run_in_child([&] {
      FailingVfs::arm({FaultPlan::Target::write, k, SQLITE_CORRUPT, false, false});
      save_new_note(db_path);
    });
    ASSERT_TRUE(WIFEXITED(outcome.status)) << context << ": the child crashed";
    EXPECT_FALSE(outcome.finished) << context;
    EXPECT_EQ(outcome.error_code, error::not_a_database) << context;
    EXPECT_EQ(read_back(db_path), kept_notes) << context << ": the change was not undone";
  }
}

TEST_F(StorageFaultTest, AFileSizeLimitEndsTheSaveWithADiskFullError) {
  const std::string path = fresh_database();
  const ChildOutcome outcome = run_in_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{rlim_t(std::filesystem::file_size(path) + 2048),
                       rlim_t(std::filesystem::file_size(path) + 2048)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    RecordDatabase db;
    db.open_database(path);
    const int index = db.open_index("ndx");
    for (int i = 0; i < 4; ++i)
      add_note(db, index, "big " + std::to_string(i), text_of_size(60000, char(i)));
    db.flush_database();
  });
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_FALSE(outcome.finished);
  // No room left under the limit is a full disk, not an input/output error.
  EXPECT_EQ(outcome.error_code, error::disk_full);
  EXPECT_EQ(read_back(path), kept_notes);
}

TEST_F(StorageFaultTest, ANewDatabaseThatDoesNotFitUnderTheFileSizeLimitIsADiskFullError) {
  const std::string path = folder.file("new.dat");
  const ChildOutcome outcome = run_in_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    create_with(path, {});
  });
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_FALSE(outcome.finished);
  EXPECT_EQ(outcome.error_code, error::disk_full);
  // Without the limit the next start makes the store after all.
  const ChildOutcome again = run_in_child([&] {
    RecordDatabase db;
    if (RecordDatabase::file_exists(path)) {
      db.open_database(path);
      if (!db.opened_empty()) std::abort();  // the failed start left no half store
    } else {
      db.create_database(path);
    }
    const int index = db.create_index("ndx", 20, 4);
    add_note(db, index, "first", "text");
    db.flush_database();
  });
  EXPECT_TRUE(again.finished) << "error " << again.error_code;
  EXPECT_EQ(read_back(path), (Notes{{"first", "text"}}));
}

TEST_F(StorageFaultTest, AReadOnlyDatabaseFileIsNeverReportedAsSaved) {
  const std::string path = fresh_database();
  ::chmod(path.c_str(), 0400);
  const ChildOutcome outcome = run_as_plain_user(folder.path(), [&] { save_new_note(path); });
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_FALSE(outcome.finished) << "a save into a read-only file was reported as done";
  EXPECT_NE(outcome.error_code, 0);
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(read_back(path), kept_notes);
}

// A store that is there but may not be read, or read but not written, is
// a file that cannot be opened (1020), not a damaged one, and is left alone.
TEST_F(StorageFaultTest, ADatabaseFileThatMayNotBeReadOrWrittenCannotBeOpened) {
  for (const mode_t mode : {mode_t(0000), mode_t(0200), mode_t(0400)}) {
    SCOPED_TRACE(mode);
    const std::string path = fresh_database();
    ::chmod(path.c_str(), mode);
    const ChildOutcome outcome = run_as_plain_user(folder.path(), [&] {
      RecordDatabase db;
      db.open_database(path);
    });
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(WIFEXITED(outcome.status));
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(outcome.error_code, error::cannot_open_database);
    EXPECT_EQ(read_back(path), kept_notes);
  }
}

TEST_F(StorageFaultTest, AReadOnlyFolderIsNeverReportedAsSaved) {
  const std::string path = fresh_database();
  ::chmod(folder.path().c_str(), 0500);
  const ChildOutcome outcome = run_as_plain_user(folder.path(), [&] { save_new_note(path); });
  ::chmod(folder.path().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_FALSE(outcome.finished) << "a save in a read-only folder was reported as done";
  EXPECT_NE(outcome.error_code, 0);
  EXPECT_EQ(read_back(path), kept_notes);
}

TEST_F(StorageFaultTest, ADatabaseRemovedOrReplacedWhileOpenIsNotWrittenToUnseen) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path, const std::string& spare)> change;
  };
  const Case cases[] = {
      {"removed",
       [](const std::string& path, const std::string&) { std::filesystem::remove(path); }},
      {"replaced", [](const std::string& path,
                      const std::string& spare) { std::filesystem::rename(spare, path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = fresh_database();
    const std::string spare = folder.file("spare.dat");
    std::filesystem::remove(spare);
    create_with(spare, {{"other", "someone else's file"}});
    const ChildOutcome outcome = run_in_child([&] {
      RecordDatabase db;
      db.open_database(path);
      const int index = db.open_index("ndx");
      c.change(path, spare);
      add_note(db, index, new_name, new_text);
      db.flush_database();
    });
    ASSERT_TRUE(WIFEXITED(outcome.status));
    // Writing on into a file nobody can reach any more would lose the note
    // while telling the user it is saved.
    EXPECT_FALSE(outcome.finished) << "the save was reported as done";
    EXPECT_NE(outcome.error_code, 0);
  }
}

}  // namespace
}  // namespace quill
