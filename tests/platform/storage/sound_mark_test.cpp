// The mark a writer leaves on a store it closed sound, and every way of
// leaving without one: a run that did not know the file sound, one that met
// an error, one cut short, a reader, a mark that does not match.
#include "platform/storage/sound_mark.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/storage/record_db.hpp"
#include "support/child_process.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::error_of;
using testing::TempFolder;

class SoundMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new store is known sound: there is nothing in it to damage.
    RecordDatabase db;
    db.create_database(path);
    db.append_to_chain("c", "first");
    db.close_database();
  }

  // Opens the store for writing: whether it was found marked, after which
  // `during` runs on it before it is closed.
  bool run(const std::function<void(RecordDatabase&)>& during = {}) {
    RecordDatabase db;
    db.open_database(path);
    const bool marked = db.opened_marked_sound();
    if (during) during(db);
    db.close_database();
    return marked;
  }

  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
};

TEST_F(SoundMarkTest, AStoreClosedSoundIsMarkedAndTheMarkIsKeptByEachRun) {
  EXPECT_TRUE(has_sound_mark(path));
  struct stat st {};
  ASSERT_EQ(::stat(sound_mark_path(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Saves, and runs that only read, keep it.
  EXPECT_TRUE(run([](RecordDatabase& db) {
    db.append_to_chain("c", "second");
    db.flush_database();
  }));
  EXPECT_TRUE(run());
  EXPECT_TRUE(run([](RecordDatabase& db) { EXPECT_EQ(db.read_record(1), "first"); }));
  EXPECT_TRUE(has_sound_mark(path));
}

TEST_F(SoundMarkTest, ARunThatDidNotKnowTheFileSoundLeavesNoMark) {
  remove_sound_mark(path);
  // Reading only, it never checked the file.
  EXPECT_FALSE(run([](RecordDatabase& db) { (void)db.read_record(1); }));
  EXPECT_FALSE(has_sound_mark(path));
  // Its first save checks the whole file, after which it knows.
  EXPECT_FALSE(run([](RecordDatabase& db) { db.append_to_chain("c", "second"); }));
  EXPECT_TRUE(has_sound_mark(path));
}

TEST_F(SoundMarkTest, ARunThatMetAPlatformErrorLeavesNoMark) {
  EXPECT_TRUE(run([](RecordDatabase& db) {
    // Caught and gone on from, as the command line does with some.
    EXPECT_EQ(error_of([&] { (void)db.read_record(99); }), error::damaged_reference);
    db.append_to_chain("c", "second");
  }));
  EXPECT_FALSE(has_sound_mark(path));
  EXPECT_FALSE(run());
}

TEST_F(SoundMarkTest, ARunCutShortAfterASaveLeavesTheMarkStale) {
  const auto outcome = testing::run_in_child([&] {
    RecordDatabase db;
    db.open_database(path);
    db.append_to_chain("c", "second");
    db.flush_database();
    ::_exit(0);
  });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(has_sound_mark(path));
  EXPECT_FALSE(run());
}

TEST_F(SoundMarkTest, AReaderNeitherUsesNorWritesTheMark) {
  remove_sound_mark(path);
  RecordDatabase db;
  db.open_database(path, DatabaseAccess::read_only);
  EXPECT_FALSE(db.opened_marked_sound());
  EXPECT_EQ(db.read_record(1), "first");
  db.close_database();
  EXPECT_FALSE(::access(sound_mark_path(path).c_str(), F_OK) == 0);
}

TEST_F(SoundMarkTest, AMarkThatDoesNotMatchTheFileIsNoMark) {
  struct Case {
    const char* what;
    std::function<void(const std::string& good)> change;
  };
  const std::string mark = sound_mark_path(path);
  const std::vector<Case> cases = {
      {"an empty mark", [&](const std::string&) { testing::write_file(mark, ""); }},
      {"a mark cut short",
       [&](const std::string& good) {
         testing::write_file(mark, good.substr(0, good.size() / 2));
       }},
      {"another file's mark",
       [&](const std::string& good) {
         std::string other = good;
         char& digit = other[other.find(':') + 2];
         digit = digit == '1' ? '2' : '1';
         testing::write_file(mark, other);
       }},
      {"a link in place of the mark",
       [&](const std::string& good) {
         testing::write_file(path + ".elsewhere", good);
         ::unlink(mark.c_str());
         ASSERT_EQ(::symlink((path + ".elsewhere").c_str(), mark.c_str()), 0);
       }},
      {"the store's mode changed", [&](const std::string&) { ::chmod(path.c_str(), 0640); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(has_sound_mark(path));
    c.change(testing::file_bytes(mark));
    EXPECT_FALSE(has_sound_mark(path));
    // The run checks the whole file at its first save and marks it anew.
    EXPECT_FALSE(run([](RecordDatabase& db) { db.append_to_chain("c", "more"); }));
    EXPECT_TRUE(has_sound_mark(path));
  }
}

}  // namespace
}  // namespace quill
