// The change log: every change any writer commits is noted in the same
// transaction, a dropped change leaves no note, and the marks keep.
#include "platform/storage/change_log.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::TempFolder;

class ChangeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.create_database(path);
    index = db.create_index("ndx", 20, 4);
    first = db.append_to_chain("c", "one");
    db.insert_key(index, "first", first);
    db.flush_database();
  }
  TempFolder folder;
  std::string path = folder.file("store.dat");
  RecordDatabase db;
  int index = 0;
  RecordRef first = 0;
};

TEST_F(ChangeLogTest, NothingIsLoggedBeforeItStarts) {
  EXPECT_FALSE(ChangeLog::started(db));
  const LoggedChanges none = ChangeLog::read(db, index);
  EXPECT_TRUE(none.refs.empty());
  EXPECT_TRUE(none.keys.empty());
  EXPECT_EQ(ChangeLog::mark(db, "m"), std::nullopt);
}

TEST_F(ChangeLogTest, EveryWriterIsLogged) {
  db.begin_write();
  ChangeLog::start(db);
  db.flush_database();
  EXPECT_TRUE(ChangeLog::started(db));
  EXPECT_TRUE(ChangeLog::read(db, index).refs.empty());

  // Another writer's changes (one program opens a file once, so this one
  // closes it meanwhile): a new text and name, a replaced text.
  db.close_index(index);
  db.close_database();
  RecordRef second = 0;
  {
    RecordDatabase other;
    other.open_database(path);
    const int other_index = other.open_index("ndx");
    second = other.append_to_chain("c", "two");
    other.insert_key(other_index, "second", second);
    other.replace_record(first, "one, again");
    other.flush_database();
    // A change dropped is no change.
    other.replace_record(second, "never");
    other.delete_key(other_index, "first", first);
    other.drop_changes();
    other.close_index(other_index);
    other.close_database();
  }
  db.open_database(path);
  index = db.open_index("ndx");
  LoggedChanges logged = ChangeLog::read(db, index);
  EXPECT_EQ(logged.refs, (std::vector<std::int64_t>{first, second}));
  EXPECT_EQ(logged.keys, (std::vector<std::string>{"second"}));

  // A delete names the key and the record; a clear forgets all, and what
  // is noted by hand is there after it.
  db.delete_key(index, "first", first);
  db.delete_record("c", first);
  db.flush_database();
  logged = ChangeLog::read(db, index);
  EXPECT_EQ(logged.keys, (std::vector<std::string>{"first", "second"}));
  db.begin_write();
  ChangeLog::clear(db);
  ChangeLog::note_key(db, index, "kept");
  ChangeLog::note_ref(db, 77);
  ChangeLog::set_mark(db, "sync commit", "abc");
  db.flush_database();
  logged = ChangeLog::read(db, index);
  EXPECT_EQ(logged.refs, (std::vector<std::int64_t>{77}));
  EXPECT_EQ(logged.keys, (std::vector<std::string>{"kept"}));
  EXPECT_EQ(ChangeLog::mark(db, "sync commit"), "abc");
  // The store is still one that every check takes.
  EXPECT_TRUE(db.integrity_problems().empty());
  EXPECT_TRUE(db.check_index_invariant("ndx"));
}

}  // namespace
}  // namespace quill
