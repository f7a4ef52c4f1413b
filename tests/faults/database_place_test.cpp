// The database's place judged at start-up: a folder or file the program may
// not write is error 1020, naming it, before anything is shown.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/fatal.hpp"
#include "platform/storage/database_place.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

using testing::become_plain_user;
using testing::ChildOutcome;
using testing::run_in_child;
using testing::TempFolder;

// Each case builds its files in the parent, sets their modes in a child running as an ordinary
// user, and carries the verdict back as the child's error code and a message file.
TEST(DatabasePlace, APlaceThatCannotBeWrittenIsRefusedNamingIt) {
  struct Case {
    const char* what;
    mode_t folder_mode;
    bool with_file;
    mode_t file_mode;
    bool with_journal;
    mode_t journal_mode;
    int expected;       // 0: accepted
    const char* names;  // what the message names: "folder", "file", "journal"
  };
  // A mode of 0 beside a false flag is never applied. The read-only folder with a writable file is
  // refused because SQLite has to create its journal beside the database, and the 0200 file
  // because writing alone is not enough.
  const Case cases[] = {
      {"a writable folder, no file yet", 0700, false, 0, false, 0, 0, ""},
      {"a writable folder and file", 0700, true, 0600, false, 0, 0, ""},
      {"a writable folder, file and journal", 0700, true, 0600, true, 0600, 0, ""},
      {"a read-only folder, no file yet", 0500, false, 0, false, 0, error::cannot_open_database,
       "folder"},
      {"a read-only folder with a writable file", 0500, true, 0600, false, 0,
       error::cannot_open_database, "folder"},
      {"a read-only file", 0700, true, 0400, false, 0, error::cannot_open_database, "file"},
      {"an unreadable file", 0700, true, 0200, false, 0, error::cannot_open_database, "file"},
      {"a read-only journal", 0700, true, 0600, true, 0400, error::cannot_open_database, "journal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder root;
    const std::string folder = root.file("runo");
    const std::string database = folder + "/ql1.dat";
    std::filesystem::create_directory(folder);
    if (c.with_file) std::ofstream(database) << "";
    if (c.with_journal) std::ofstream(database + "-journal") << "";
    const std::string message_file = root.file("message");
    // As an ordinary user: the superuser may write whatever the modes say.
    const ChildOutcome outcome = run_in_child([&] {
      become_plain_user(root.path());
      if (c.with_file) ::chmod(database.c_str(), c.file_mode);
      if (c.with_journal) ::chmod((database + "-journal").c_str(), c.journal_mode);
      ::chmod(folder.c_str(), c.folder_mode);
      try {
        check_database_place(database);
      } catch (const PlatformError& e) {
        ::chmod(folder.c_str(), 0700);
        // The text goes through a file in root, since the child's memory is not the parent's;
        // rethrowing then lets the error set the child's outcome.
        std::ofstream(message_file) << e.what();
        throw;
      }
    });
    ASSERT_TRUE(WIFEXITED(outcome.status));
    EXPECT_EQ(outcome.error_code, c.expected);
    EXPECT_EQ(outcome.finished, c.expected == 0);
    // An accepted case writes no message, so there is nothing to read.
    if (c.expected == 0) continue;
    const std::string message = testing::read_whole_file(message_file);
    // The colon and blank tell the folder from what lies in it: a message opening with
    // ".../runo/ql1.dat: " does not open with ".../runo: ".
    const std::string named = std::string(c.names) == "folder" ? folder + ": "
                              : std::string(c.names) == "file" ? database + ": "
                                                               : database + "-journal: ";
    // Searching backwards from position 0 can match only at the start, so the name must come
    // first.
    EXPECT_EQ(message.rfind(named, 0), 0u) << message;
    EXPECT_NE(message.find(folder), std::string::npos) << message;
  }
}

// No folder named absent is created under root, so the check meets a missing parent and must
// return without throwing.
TEST(DatabasePlace, AMissingFolderIsLeftToTheOpening) {
  TempFolder root;
  EXPECT_NO_THROW(check_database_place(root.file("absent/ql1.dat")));
}

}  // namespace
}  // namespace quill
