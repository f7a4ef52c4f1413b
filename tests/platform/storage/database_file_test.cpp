// The database file: what is refused and left untouched, what a new or empty
// file becomes, who may open it, its permissions, and what survives a crash.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <stdexcept>

#include "platform/storage/open_files.hpp"
#include "platform/storage/record_db.hpp"
#include "platform/storage/store_lock.hpp"
#include "support/case_names.hpp"
#include "support/child_process.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::ChildOutcome;
using testing::error_of;
using testing::file_bytes;
using testing::run_as_plain_user;
using testing::TempFolder;
using testing::write_file;

// Runs plain SQL on a file with SQLite directly, as another program would.
void run_sql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  // SQLite sets error only when the statement fails, so it is still null after a success and must
  // not be streamed as it is. sqlite3_free takes null as well.
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A store with a few records, an index and its entries, closed.
void make_store(const std::string& path, int records = 40) {
  // With records = 0 the loop adds nothing and the store still has its index "ndx", which the
  // crash and close tests rely on to start from an empty chain.
  RecordDatabase db;
  db.create_database(path);
  const int index = db.create_index("ndx", 20, 4);
  for (int n = 0; n < records; ++n) {
    const std::string name = "note " + std::to_string(n);
    // The text is appended first, as an argument, and the reference it gets becomes the entry of
    // the key. The texts are 300 equal letters that come round after 26: record 1 is all 'b', and
    // so is record 27.
    db.insert_key(index, name,
                  db.append_to_chain("file_chain", std::string(300, char('a' + n % 26))));
  }
  db.close_database();
}

std::vector<std::string> texts_of(RecordDatabase& db, std::string_view chain) {
  std::vector<std::string> texts;
  // A chain for which no walk is given counts as an empty one, so callers can compare the result
  // without asking first whether the chain exists.
  if (auto records = db.list_chain_records(chain))
    while (auto record = records->next()) texts.push_back(record->text);
  return texts;
}

// Runs child in a forked process and gives its exit status.
int in_child_process(const std::function<int()>& child) {
  // The child has a copy of the whole test program, so it must end in _exit: a plain return would
  // carry on with the rest of the tests, and exit would run the handlers the parent registered.
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 99;
    try {
      status = child();
    } catch (...) {
      // An exception must stop here, or it would climb into the test framework's frames inside the
      // child. Status 98 sets it apart from the small numbers the children return themselves.
      status = 98;
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status; -1 cannot be mistaken for one, since exit
  // statuses run from 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One kind of file that open_database must refuse: make writes it at the path it is given, and
// what describes it in failure messages.
struct BadFile {
  const char* what;
  std::function<void(const std::string& path)> make;
};

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

// The bytes are taken before the open and compared after it, so a refusal that had already changed
// a header or laid out a table would show.
TEST_P(BadFileTest, IsRefusedAndLeftAsItWas) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  GetParam().make(path);
  const std::string before = file_bytes(path);
  // An empty file would be accepted as a new database, so a maker that wrote nothing would test
  // something else; stop here in that case.
  ASSERT_FALSE(before.empty());
  std::string message;
  RecordDatabase db;
  EXPECT_EQ(error_of([&] { db.open_database(path); }, &message), error::not_a_database)
      << GetParam().what;
  EXPECT_NE(message.find("not a valid database"), std::string::npos) << message;
  EXPECT_NE(message.find(path), std::string::npos) << message;
  EXPECT_FALSE(db.is_open());
  EXPECT_EQ(file_bytes(path), before) << GetParam().what;
  // A journal left beside the refused file would mean that a write to it had been started.
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  // Refused again the next time: nothing was half taken over.
  EXPECT_EQ(error_of([&] { RecordDatabase().open_database(path); }), error::not_a_database);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BadFileTest,
    ::testing::Values(BadFile{"random bytes",
                              [](const std::string& path) {
                                // The fixed seed gives the same 8192 bytes on every run, as the
                                // standard lays down the output of mt19937, so a failure can be
                                // repeated. Each char keeps the low eight bits of one draw.
                                std::mt19937 random(4);
                                std::string bytes(8192, '\0');
                                for (char& c : bytes) c = char(random());
                                write_file(path, bytes);
                              }},
                      BadFile{"a text file",
                              [](const std::string& path) { write_file(path, "shopping list\n"); }},
                      BadFile{"the SQLite magic and nothing more",
                              [](const std::string& path) {
                                // The length is given because the magic ends in a zero byte: built
                                // from the literal alone, the string would stop at 15 characters
                                // and lack it.
                                write_file(path, std::string("SQLite format 3\0", 16));
                              }},
                      BadFile{"another program's SQLite file",
                              [](const std::string& path) {
                                // SQLite itself finds nothing wrong with this file, so the refusal
                                // has to come from looking at what the database holds.
                                run_sql(path, "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
                              }},
                      BadFile{"another program's file in WAL form",
                              [](const std::string& path) {
                                // WAL mode is recorded in the file's header and outlasts this
                                // connection. The comparison of bytes therefore also shows that
                                // the refusal did not switch the file back to another journal
                                // mode.
                                run_sql(path, "PRAGMA journal_mode=WAL; CREATE TABLE t(x);");
                              }},
                      BadFile{"a store of a newer version",
                              [](const std::string& path) {
                                make_store(path);
                                // The tables are those of a good store and only the number in the
                                // header differs, so this case fails if the version is not looked
                                // at.
                                run_sql(path, "PRAGMA user_version = 2;");
                              }},
                      BadFile{"a store whose tables are gone",
                              [](const std::string& path) {
                                make_store(path);
                                // The file stays a sound SQLite database with its other tables in
                                // place; just one table that a store needs is missing.
                                run_sql(path, "DROP TABLE entries;");
                              }},
                      BadFile{"a store cut to half its pages",
                              [](const std::string& path) {
                                // 200 records hold 60,000 bytes of text, so the half cut away is
                                // many pages and the header at the front still describes the
                                // longer file.
                                make_store(path, 200);
                                std::filesystem::resize_file(path,
                                                             std::filesystem::file_size(path) / 2);
                              }},
                      BadFile{"a store missing its last bytes",
                              [](const std::string& path) {
                                // A page has at least 512 bytes, so taking 100 away leaves the
                                // last one incomplete while all the pages before it are as they
                                // were.
                                make_store(path, 200);
                                std::filesystem::resize_file(
                                    path, std::filesystem::file_size(path) - 100);
                              }},
                      BadFile{"a store cut inside its header",
                              [](const std::string& path) {
                                make_store(path);
                                // The SQLite header is 100 bytes long, so 60 bytes keep the magic
                                // and lose the fields at the end.
                                std::filesystem::resize_file(path, 60);
                              }},
                      BadFile{"a store with a damaged header",
                              [](const std::string& path) {
                                make_store(path);
                                std::string bytes = file_bytes(path);
                                // Bytes 16 and 17 hold the page size, high byte first, and it must
                                // be a power of two. With 3 in the high byte it lies between 768
                                // and 1023, where there is none: 4096, stored as 16 and 0, becomes
                                // 768.
                                bytes[16] = 3;  // page size
                                write_file(path, bytes);
                              }}),
    test_cases::ByWhat{});

// Checks the permissions of the database and of its journal while the process mask takes nothing
// away, so that they can only come from the way the files are created.
TEST(DatabaseFile, NewDatabaseIsOwnerOnly) {
  TempFolder folder;
  const std::string path = folder.file("new.dat");
  // With a usual mask such as 022 or 077 some bits would be removed whatever the code asked for.
  // The mask belongs to the whole process, so it is put back once both files have been made.
  const mode_t old_mask = ::umask(0);
  RecordDatabase db;
  db.create_database(path);
  db.append_to_chain("c", "x");  // a transaction is open: the journal exists
  // Read before the flush, because the commit ends the journal. A file that is not there has no
  // permissions, so a missing journal fails the check below too.
  const auto journal_mode = std::filesystem::status(path + "-journal").permissions();
  db.flush_database();
  ::umask(old_mask);
  // The answer tells how the database was found at opening; the record added and flushed since
  // then does not change it.
  EXPECT_TRUE(db.opened_empty());
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(journal_mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(DatabaseFile, EmptyFileBecomesANewDatabase) {
  TempFolder folder;
  const std::string path = folder.file("empty.dat");
  write_file(path, "");
  {
    // No flush is called in this block: the destructor at its end commits the record, and it must
    // have run before the same file is opened again below.
    RecordDatabase db;
    db.open_database(path);
    EXPECT_TRUE(db.opened_empty());
    db.append_to_chain("c", "kept");
  }
  RecordDatabase db;
  db.open_database(path);
  EXPECT_FALSE(db.opened_empty());
  EXPECT_EQ(texts_of(db, "c"), (std::vector<std::string>{"kept"}));
}

TEST(DatabaseFile, CreateTakesOverAnEmptyFile) {
  TempFolder folder;
  const std::string path = folder.file("empty.dat");
  write_file(path, "");
  RecordDatabase db;
  // Creating over a file that is already there is accepted here because it holds no bytes; what it
  // becomes is the same as with a new file.
  db.create_database(path);
  EXPECT_TRUE(db.opened_empty());
}

TEST(DatabaseFile, NewDatabaseNotFlushedLeavesAnEmptyFileThatOpensAsNew) {
  TempFolder folder;
  const std::string path = folder.file("new.dat");
  // The child has laid out a database and an index but committed neither. It has to leave by _exit
  // inside the lambda, because returning would run the destructor, which commits what is pending.
  // The return after it just gives the lambda its result type.
  const int status = in_child_process([&] {
    RecordDatabase db;
    db.create_database(path);
    db.create_index("ndx", 20, 4);
    ::_exit(0);  // killed before the first flush
    return 1;
  });
  ASSERT_EQ(status, 0);
  RecordDatabase db;
  db.open_database(path);
  EXPECT_TRUE(db.opened_empty());
  // The index was made in the child's uncommitted transaction, so the file opened here must know
  // nothing of it.
  EXPECT_EQ(error_of([&] { db.open_index("ndx"); }), error::no_such_index);
}

// Forked, the child still has the parent's stores on its list of open
// ones; another program has not.
int in_another_program(const std::string& path, const std::function<int()>& child) {
  return in_child_process([&] {
    // Done before child runs, so that its open of this path meets a list without the parent's
    // entry. Where the file cannot be identified there is no entry to drop.
    if (const auto file = identity_of(path)) forget_open_database(*file);
    return child();
  });
}

// The store lock is held for each write only: a second program writes
// between the first one's writes, and each sees the other's.
TEST(DatabaseFile, SecondProgramWritesBetweenTheFirstOnesWrites) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  // This database stays open while the child writes; the flush below has ended its transaction, so
  // it no longer stands in the child's way.
  RecordDatabase db;
  db.create_database(path);
  db.append_to_chain("c", "before");
  db.flush_database();
  const int wrote = in_another_program(path, [&] {
    RecordDatabase second;
    second.open_database(path);
    second.append_to_chain("c", "from the second");
    second.flush_database();
    return 0;
  });
  EXPECT_EQ(wrote, 0);
  // The order expected below holds only if this record is placed after the child's, which db has
  // not written itself and must find in the file.
  db.append_to_chain("c", "after");
  db.flush_database();
  EXPECT_EQ(texts_of(db, "c"), (std::vector<std::string>{"before", "from the second", "after"}));
  db.close_database();
  // The second reading goes through a fresh opening, so the order is shown to be in the file and
  // not just in what db had in memory.
  db.open_database(path);
  EXPECT_EQ(texts_of(db, "c"), (std::vector<std::string>{"before", "from the second", "after"}));
}

// While changes wait for a flush, the store lock is held: another writer
// waits for it, then fails with 1028 naming the holder, and the first
// writer's changes are untouched.
TEST(DatabaseFile, SecondWriterWaitsForAnUnflushedChangeThenIsRefusedNamingTheHolder) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 1);
  RecordDatabase db;
  db.open_database(path);
  // Left unflushed on purpose: the open transaction is what the child runs into.
  db.append_to_chain("c", "pending");
  // Made in the parent, as getpid in the child would give the child's own number. The bracket is
  // left open because the message may go on after the number.
  const std::string holder = "(process " + std::to_string(::getpid());
  const int refused = in_another_program(path, [&] {
    RecordDatabase second;
    second.set_write_wait(std::chrono::milliseconds(150));
    std::string message;
    const auto start = std::chrono::steady_clock::now();
    // The refusal already comes from opening for writing, before the second program has tried to
    // change anything.
    const int code = error_of([&] { second.open_database(path); }, &message);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Expectations that fail in a forked child are not counted by the parent, so the code, the
    // holder's name and the time waited are folded into one exit status. The time shows that the
    // child did wait and was not turned away at once.
    return code == error::database_in_use && message.find(holder) != std::string::npos &&
                   waited >= std::chrono::milliseconds(150)
               ? 0
               : 1;
  });
  EXPECT_EQ(refused, 0);
  db.flush_database();
  // Only the pending record is in chain "c", since make_store writes to another chain.
  EXPECT_EQ(texts_of(db, "c"), (std::vector<std::string>{"pending"}));
}

// A tool holding the store lock keeps writers out, and a writer's open
// store between its writes keeps no tool out.
TEST(DatabaseFile, TheStoreLockKeepsToolsAndWritersApartForEachWrite) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 1);
  {
    RecordDatabase db;
    db.open_database(path);
    // The database is open but has nothing pending, so a tool gets the lock. It is let go when the
    // temporary ends in the child, well before begin_write below.
    const int taken = in_another_program(path, [&] {
      return try_lock_store_file(path).has_value() ? 0 : 1;
    });
    EXPECT_EQ(taken, 0);
    // The lock is taken as the write begins, not with the first change: the child is refused
    // although nothing has been appended yet.
    db.begin_write();
    const int refused = in_another_program(path, [&] {
      return try_lock_store_file(path).has_value() ? 1 : 0;
    });
    EXPECT_EQ(refused, 0);
    db.append_to_chain("c", "still saved");
    db.flush_database();
  }
  // The database above has been closed by the end of its block, and its flush had given the lock
  // back, so this call need not wait for it.
  StoreLock tool = lock_store_file(path);
  ASSERT_TRUE(tool.held());
  const int refused = in_another_program(path, [&] {
    RecordDatabase db;
    db.set_write_wait(std::chrono::milliseconds(50));
    return error_of([&] { db.open_database(path); }) == error::database_in_use ? 0 : 1;
  });
  EXPECT_EQ(refused, 0);
  // The opening below is for writing and would be refused like the child's if the tool still held
  // the lock.
  tool.release();
  RecordDatabase db;
  db.open_database(path);
  EXPECT_EQ(texts_of(db, "c").back(), "still saved");
}

TEST(DatabaseFile, FileIsFreeAgainAfterClosing) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 1);
  {
    RecordDatabase db;
    db.open_database(path);
  }
  // This uses in_child_process, not in_another_program, so the child keeps the list of open stores
  // it inherits. Its open succeeds only if closing in the parent also took the store off that
  // list.
  const int opened = in_child_process([&] {
    RecordDatabase db;
    db.open_database(path);
    return db.is_open() ? 0 : 1;
  });
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

// The child makes one change of each sort after its flush: a new text, a new key and a new text
// for a record already flushed. All three must be gone afterwards, and the flushed record must
// read as it did at the flush.
TEST(DatabaseFile, CrashLosesExactlyTheChangesAfterTheLastFlush) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 0);
  const int status = in_child_process([&] {
    RecordDatabase db;
    db.open_database(path);
    const int index = db.open_index("ndx");
    const RecordRef kept = db.append_to_chain("file_chain", "flushed");
    db.insert_key(index, "flushed", kept);
    db.flush_database();
    const RecordRef lost = db.append_to_chain("file_chain", "not flushed");
    db.insert_key(index, "not flushed", lost);
    // Changes a record that the flush has already saved, so recovery must bring back old contents
    // as well as remove additions.
    db.replace_record(kept, "changed, not flushed");
    ::_exit(0);  // no close: as if killed
    return 1;
  });
  ASSERT_EQ(status, 0);
  RecordDatabase db;
  db.open_database(path);
  EXPECT_EQ(texts_of(db, "file_chain"), (std::vector<std::string>{"flushed"}));
  const int index = db.open_index("ndx");
  EXPECT_TRUE(db.find_key(index, "flushed"));
  EXPECT_FALSE(db.find_key(index, "not flushed"));
  // Records and entries were undone together; an entry surviving without the others would be a
  // half-restored index.
  EXPECT_TRUE(db.check_index_invariant("ndx"));
}

TEST(DatabaseFile, CloseCommitsPendingChanges) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 0);
  for (bool by_destructor : {false, true}) {
    // The inner block in the child ends before _exit, which runs no destructors. Without the block
    // the second round would lose its record instead of committing it.
    const int status = in_child_process([&] {
      {
        RecordDatabase db;
        db.open_database(path);
        db.append_to_chain("c", by_destructor ? "by destructor" : "by close");
        if (!by_destructor) db.close_database();
      }
      ::_exit(0);
      return 1;
    });
    ASSERT_EQ(status, 0);
  }
  RecordDatabase db;
  db.open_database(path);
  // The rounds run in the order false, true, so the record saved by close_database comes first.
  EXPECT_EQ(texts_of(db, "c"), (std::vector<std::string>{"by close", "by destructor"}));
}

TEST(DatabaseFile, FailedChangeTakesTheDatabaseBackToTheLastFlush) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  RecordDatabase db;
  db.create_database(path);
  const int index = db.create_index("ndx", 20, 4);
  // This is the state that the failed change must lead back to: an index without entries and no
  // record.
  db.flush_database();
  // Half of a note: its text is stored, then the index change fails.
  db.append_to_chain("file_chain", "orphan");
  // The key was never inserted, so the deletion fails. The failure drops the whole open
  // transaction, including the append before it, which had succeeded by itself.
  EXPECT_EQ(error_of([&] { db.delete_key(index, "absent", 1); }), error::absent_entry);
  // Closing commits whatever is still pending, so the empty chain after reopening shows that the
  // append was already gone by this point.
  db.close_database();
  db.open_database(path);
  EXPECT_TRUE(texts_of(db, "file_chain").empty());
  EXPECT_TRUE(db.check_index_invariant("ndx"));
}

TEST(DatabaseFile, NewReferenceFillsAGapWhenTheLargestIsTaken) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  {
    RecordDatabase db;
    db.create_database(path);
    db.append_to_chain("c", "one");
    db.append_to_chain("c", "two");
  }
  run_sql(path,
          "UPDATE records SET ref = 4294967295 WHERE text = CAST('two' AS BLOB);"
          "UPDATE records SET ref = 2 WHERE text = CAST('one' AS BLOB);");
  // The references in use are now 2 and 4294967295, the largest 32 bits can hold, so counting on
  // from the largest is impossible. The first new record takes the gap at 1; 2 is in use, so the
  // second takes 3.
  RecordDatabase db;
  db.open_database(path);
  const RecordRef first = db.append_to_chain("c", "three");
  const RecordRef second = db.append_to_chain("c", "four");
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 3u);
  EXPECT_EQ(db.read_record(4294967295u), "two");
  // The references in chain order are 2, 4294967295, 1 and 3, so the walk must go by position; in
  // order of reference "three" would come first.
  EXPECT_EQ(texts_of(db, "c"), (std::vector<std::string>{"one", "two", "three", "four"}));
}

// Both run as an ordinary user: the superuser may read and write any file.
TEST(DatabaseFile, ReadOnlyFileIsRefused) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 1);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  // The opening asks for writing, and for a file with just the owner's read bit that is an error,
  // not a quiet change to read-only access.
  const ChildOutcome outcome =
      run_as_plain_user(folder.path(), [&] { RecordDatabase().open_database(path); });
  EXPECT_FALSE(outcome.finished);
  EXPECT_EQ(outcome.error_code, error::cannot_open_database);
}

TEST(DatabaseFile, ReadOnlyFileIsReadWhenOpenedForReading) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 4);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  const ChildOutcome outcome = run_as_plain_user(folder.path(), [&] {
    RecordDatabase db;
    db.open_database(path, DatabaseAccess::read_only);
    // The check runs in another process, so it is reported by throwing: the child then does not
    // finish, which is what the parent looks at.
    if (texts_of(db, "file_chain").size() != 4 || !db.integrity_problems().empty())
      throw std::runtime_error("not read whole");
  });
  EXPECT_TRUE(outcome.finished) << outcome.error_code;
}

TEST(DatabaseFile, FileThatCannotBeReadIsOneThatCannotBeOpened) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 1);
  // The second round leaves the file writable but unreadable, so the right to write must not be
  // enough to open it.
  for (const auto perms : {std::filesystem::perms::none, std::filesystem::perms::owner_write}) {
    std::filesystem::permissions(path, perms);
    const ChildOutcome outcome =
        run_as_plain_user(folder.path(), [&] { RecordDatabase().open_database(path); });
    EXPECT_FALSE(outcome.finished) << unsigned(perms);
    EXPECT_EQ(outcome.error_code, error::cannot_open_database) << unsigned(perms);
  }
}

// A journal name that leads anywhere but to a regular file is refused at
// open: SQLite would write the journal into it, and into a pipe the first
// save would wait for good. The alarm ends the test if it hangs.
TEST(DatabaseFile, JournalThatIsNotARegularFileIsRefused) {
  struct Case {
    const char* what;
    void (*make)(const std::string& journal);
  };
  const Case cases[] = {
      {"a pipe", [](const std::string& j) { ASSERT_EQ(::mkfifo(j.c_str(), 0600), 0); }},
      {"a folder", [](const std::string& j) { std::filesystem::create_directory(j); }},
      {"a link",
       [](const std::string& j) { std::filesystem::create_symlink(j + ".elsewhere", j); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const std::string path = folder.file("ql1.dat");
    make_store(path, 2);
    // Taken before the false journal is put in place, to show that the store was neither written
    // to nor rolled back on its account.
    const std::string before = file_bytes(path);
    c.make(path + "-journal");
    ::alarm(10);
    std::string message;
    // The open is expected to throw. The append and flush after it matter if it does not: they
    // bring SQLite to use the journal name, and the alarm then cuts short a wait on the pipe.
    EXPECT_EQ(error_of(
                  [&] {
                    RecordDatabase db;
                    db.open_database(path);
                    db.append_to_chain("c", "more");
                    db.flush_database();
                  },
                  &message),
              error::cannot_open_database);
    ::alarm(0);
    EXPECT_EQ(message, path + "-journal: the journal is not a regular file");
    EXPECT_EQ(file_bytes(path), before);
    // The link in the third case points to this name, which does not exist; a journal opened
    // through the link would have created it.
    EXPECT_FALSE(std::filesystem::exists(path + "-journal.elsewhere"));
  }
}

TEST(DatabaseFile, LinkToNothingIsRefusedNamingTheLink) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  std::filesystem::create_symlink(folder.file("moved-away.dat"), path);
  // Both ways in are tried, because creating could otherwise follow the link and make a new store
  // at the place it points to; the last check looks for that file.
  for (const bool create : {true, false}) {
    SCOPED_TRACE(create ? "create_database" : "open_database");
    try {
      RecordDatabase db;
      if (create)
        db.create_database(path);
      else
        db.open_database(path);
      ADD_FAILURE() << "accepted";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.code(), error::cannot_open_database);
      // Position 0 means the message begins with the path the caller gave. Naming the link's
      // target instead would send the user to a file that is not there.
      EXPECT_EQ(std::string(e.what()).find(path + ": "), 0u) << e.what();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(folder.file("moved-away.dat")));
}
TEST(DatabaseFile, ReadOnlyOpeningWritesNothingAndLetsAWriterIn) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 3);
  const std::string before = file_bytes(path);
  // The reader stays open across the child's save. It has no ReadView, so between its reads
  // nothing keeps the writer from committing.
  RecordDatabase reader;
  reader.open_database(path, DatabaseAccess::read_only);
  EXPECT_EQ(texts_of(reader, "file_chain").size(), 3u);
  // A change through it is refused, and the file is left as it was.
  EXPECT_EQ(error_of([&] { reader.append_to_chain("file_chain", "more"); }),
            error::cannot_open_database);
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  // A program that writes opens beside it and saves.
  const std::uint64_t counter = reader.change_counter();
  EXPECT_EQ(in_another_program(path,
                               [&] {
                                 RecordDatabase writer;
                                 writer.open_database(path);
                                 writer.append_to_chain("file_chain", "from the writer");
                                 writer.flush_database();
                                 return 0;
                               }),
            0);
  // The reader sees the save, and knows that the file changed.
  EXPECT_EQ(texts_of(reader, "file_chain").back(), "from the writer");
  // The counter was read before the child saved, so a different value now tells the reader that
  // what it knows of the file is out of date.
  EXPECT_NE(reader.change_counter(), counter);
  // With no save in between, two calls must agree: asking for the counter must not move it.
  const std::uint64_t after = reader.change_counter();
  EXPECT_EQ(reader.change_counter(), after);
}

TEST(DatabaseFile, ReadOnlyOpeningBesideAWriterSeesWhatItLastSaved) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 2);
  RecordDatabase writer;
  writer.open_database(path);
  writer.append_to_chain("file_chain", "saved");
  writer.flush_database();
  writer.append_to_chain("file_chain", "not saved yet");
  // The number of texts travels back as the child's exit status, which has room for 0 to 255, so
  // this works for small counts. An exception in the child would show as 98.
  const auto texts_elsewhere = [&] {
    return in_another_program(path, [&] {
      RecordDatabase reader;
      reader.open_database(path, DatabaseAccess::read_only);
      return int(texts_of(reader, "file_chain").size());
    });
  };
  // Two records from make_store and the one saved. The fourth is still in the writer's open
  // transaction, and that neither shows in the reader nor keeps it from opening.
  EXPECT_EQ(texts_elsewhere(), 3);
  writer.flush_database();
  EXPECT_EQ(texts_elsewhere(), 4);
  // The writer goes on as before.
  writer.append_to_chain("file_chain", "after");
  writer.flush_database();
  EXPECT_EQ(texts_of(writer, "file_chain").size(), 5u);
}

// A writer that cannot commit for a reader holding its view waits, then
// fails with 1028 naming the reader, and the store is as before and fully
// usable: the next write goes through once the reader is done.
TEST(DatabaseFile, AWriterBesideAReaderViewNamesTheReaderAndWritesAfterIt) {
  // The two processes take turns through a pair of pipes: the reader sends a byte once it has read
  // inside its view, the parent tries to write and fails, then sends a byte back that lets the
  // view end.
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 1);
  int to_reader[2], from_reader[2];
  ASSERT_EQ(::pipe(to_reader), 0);
  ASSERT_EQ(::pipe(from_reader), 0);
  // Forked directly because both processes must run at once; in_child_process would wait for the
  // child, and the child waits for the parent.
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    ::close(from_reader[0]);
    ::close(to_reader[1]);
    int status = 1;
    if (const auto file = identity_of(path)) forget_open_database(*file);
    try {
      RecordDatabase db;
      db.open_database(path, DatabaseAccess::read_only);
      {
        // The chain is read within the view before the byte is sent, so the view is in use by the
        // time the parent starts to write.
        ReadView view(db);
        (void)texts_of(db, "file_chain");
        char ready = 'r';
        (void)!::write(from_reader[1], &ready, 1);
        char go = 0;
        (void)!::read(to_reader[0], &go, 1);  // held until told
      }
      // Reached only after the view has ended and nothing has thrown; otherwise the status stays 1
      // and the parent's check of it fails.
      status = 0;
    } catch (...) {
    }
    ::_exit(status);
  }
  ::close(from_reader[1]);
  ::close(to_reader[0]);
  char ready = 0;
  // Waits for the reader. The parent has closed its own copy of the writing end, so if the child
  // dies early the read returns 0 and the test stops here instead of hanging.
  ASSERT_EQ(::read(from_reader[0], &ready, 1), 1);
  RecordDatabase writer;
  // Keeps the expected failure short: the writer gives up after 100 milliseconds, while the reader
  // holds its view until it is told to stop.
  writer.set_write_wait(std::chrono::milliseconds(100));
  writer.open_database(path);
  const std::size_t before = texts_of(writer, "file_chain").size();
  std::string message;
  const int code = error_of(
      [&] {
        writer.append_to_chain("file_chain", "beside the reader");
        writer.flush_database();
      },
      &message);
  EXPECT_EQ(code, error::database_in_use);
  EXPECT_NE(message.find("(process " + std::to_string(reader)), std::string::npos) << message;
  // The failed append must leave nothing behind, neither in the file nor as a change still pending
  // in this writer.
  EXPECT_EQ(texts_of(writer, "file_chain").size(), before);
  char go = 'g';
  ASSERT_EQ(::write(to_reader[1], &go, 1), 1);
  int status = 0;
  // Waiting for the reader to exit makes sure its view is gone before the next write, which then
  // has no reason to wait.
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  writer.append_to_chain("file_chain", "after the reader");
  writer.flush_database();
  EXPECT_EQ(texts_of(writer, "file_chain").back(), "after the reader");
  EXPECT_EQ(texts_of(writer, "file_chain").size(), before + 1);
  ::close(to_reader[1]);
  ::close(from_reader[0]);
}

// Another program that began a change, had part of it written into the
// file (a cache this small spills it before any commit) and was killed: a
// journal to play back is left beside the store.
void leave_a_change_cut_short(const std::string& path) {
  // The child returns 1 or 2 if SQLite refuses a step, so that a setup that went wrong is not
  // taken for the crash it should imitate.
  const int status = in_child_process([&] {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
    // The inserts make 200 blobs of 4000 bytes, 800,000 in all, against a cache of two pages, so
    // SQLite has to write changed pages into the file before any commit. The update comes first so
    // that existing texts are overwritten too, and a reader that skipped the playback could see
    // 'changed'.
    const char* cut_short =
        "PRAGMA journal_mode = TRUNCATE; PRAGMA cache_size = 2; BEGIN;"
        "UPDATE records SET text = 'changed';"
        "CREATE TABLE junk(x);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
        " INSERT INTO junk SELECT randomblob(4000) FROM n;";
    if (sqlite3_exec(db, cut_short, nullptr, nullptr, nullptr) != SQLITE_OK) return 2;
    ::_exit(0);  // no commit, no close: as if killed
    return 3;
  });
  ASSERT_EQ(status, 0);
  // An empty journal would ask for no playback, and the tests that use this would pass without
  // testing anything.
  ASSERT_GT(std::filesystem::file_size(path + "-journal"), 0u);
}

// A change cut short after it began to write the file leaves a journal
// that must be played back; the next reader does that, as the next writer
// would, and reads what the last flush left.
TEST(DatabaseFile, ReaderAfterACrashSeesTheLastFlush) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 5);
  // Reads what the last flush left, to compare with later, and is closed again before the child
  // touches the file.
  RecordDatabase before;
  before.open_database(path, DatabaseAccess::read_only);
  const auto flushed = texts_of(before, "file_chain");
  before.close_database();
  leave_a_change_cut_short(path);
  RecordDatabase reader;
  reader.open_database(path, DatabaseAccess::read_only);
  EXPECT_EQ(texts_of(reader, "file_chain"), flushed);
  EXPECT_TRUE(reader.integrity_problems().empty());
  // A journal that has been played back may be removed or cut to nothing; either will do, as long
  // as none with contents is left to be played again.
  EXPECT_FALSE(std::filesystem::exists(path + "-journal") &&
               std::filesystem::file_size(path + "-journal") > 0);
}

// The same journal beside a file this user may not write: it cannot be
// played back, and the refusal says so.
TEST(DatabaseFile, JournalThatCannotBePlayedBackIsSaidPlainly) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 2);
  leave_a_change_cut_short(path);
  // Set only after the crash, since the child needed to write the file in order to leave the
  // journal.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  const ChildOutcome outcome = run_as_plain_user(folder.path(), [&] {
    try {
      RecordDatabase().open_database(path, DatabaseAccess::read_only);
    } catch (const PlatformError& e) {
      // The wording can only be checked where the exception is caught, in the child. A message
      // lacking either phrase is turned into another error code, which the parent's comparison
      // then catches.
      if (std::string(e.what()).find("must be played back") == std::string::npos ||
          std::string(e.what()).find("cannot be written") == std::string::npos)
        throw PlatformError(error::io_error, "unclear");
      throw;
    }
  });
  EXPECT_FALSE(outcome.finished);
  EXPECT_EQ(outcome.error_code, error::cannot_open_database);
  // The journal must outlive the refusal: it holds the old pages, and a user who may write the
  // file still needs it to restore the store.
  EXPECT_GT(std::filesystem::file_size(path + "-journal"), 0u);
}

TEST(DatabaseFile, ReadOnlyOpeningLaysOutNothingInAnEmptyFile) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  write_file(path, "");
  RecordDatabase db;
  // Opened for writing, the same file would become a new database. A reader may not write, so for
  // it an empty file is an error and must stay at 0 bytes.
  EXPECT_EQ(error_of([&] { db.open_database(path, DatabaseAccess::read_only); }),
            error::cannot_open_database);
  EXPECT_FALSE(db.is_open());
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(DatabaseFile, BackupIsAnOwnerOnlyCopyThatOpensAsTheSameDatabase) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 30);
  const std::string copy = folder.file("copy.dat");
  {
    RecordDatabase db;
    db.open_database(path, DatabaseAccess::read_only);
    // Copying needs no more than read access to the store, so a database opened read-only can do
    // it.
    db.backup_database(copy);
  }
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  // The mask 0777 leaves out the file type bits; 0600 is read and write for the owner and nothing
  // for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(copy + "-journal"));
  RecordDatabase original, copied;
  original.open_database(path);
  copied.open_database(copy);
  EXPECT_EQ(texts_of(copied, "file_chain"), texts_of(original, "file_chain"));
  const int index = copied.open_index("ndx");
  // Equal results mean that the copy keeps the references, so a key leads to the same record in
  // both files.
  EXPECT_EQ(copied.find_key(index, "note 7"),
            original.find_key(original.open_index("ndx"), "note 7"));
  EXPECT_TRUE(copied.check_index_invariant("ndx"));
  EXPECT_TRUE(copied.integrity_problems().empty());
  // The copy is a database of its own: a change to it leaves the original.
  copied.append_to_chain("file_chain", "only in the copy");
  copied.flush_database();
  EXPECT_EQ(texts_of(original, "file_chain").size(), 30u);
}

// Another program saving again and again while a large store is copied,
// each save starting the copy anew:
// the copy is done all the same, and it is one saved state, whole.
TEST(DatabaseFile, BackupBesideAProgramThatKeepsSavingIsWhole) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  {
    RecordDatabase db;
    db.create_database(path);
    const int index = db.create_index("ndx", 20, 4);
    // 1500 texts of 10,000 bytes make about 15 megabytes, so that copying takes long enough for
    // the other program to save in the middle of it.
    for (int n = 0; n < 1500; ++n)
      db.insert_key(index, "note " + std::to_string(n),
                    db.append_to_chain("file_chain", std::string(10000, char('a' + n % 26))));
    db.close_database();
  }
  // The child saves in an endless loop and never comes back from it, so the parent has to kill it
  // and collect it below.
  const pid_t saver = ::fork();
  if (saver == 0) {
    RecordDatabase db;
    db.open_database(path);
    const int index = db.open_index("ndx");
    for (int n = 0;; ++n) {
      db.insert_key(index, "saved " + std::to_string(n),
                    db.append_to_chain("file_chain", std::string(20000, 's')));
      db.flush_database();
      ::usleep(20000);  // far more often than anyone saves by hand
    }
  }
  ::usleep(100000);  // the saver under way
  const std::string copy = folder.file("copy.dat");
  {
    RecordDatabase reader;
    reader.open_database(path, DatabaseAccess::read_only);
    reader.backup_database(copy);
  }
  int status = 0;
  // With WNOHANG, 0 means the child is still running. This is asked before the kill, to show that
  // the saver had not failed early and left the copy without any competition.
  const bool still_saving = ::waitpid(saver, &status, WNOHANG) == 0;
  ::kill(saver, SIGKILL);
  ::waitpid(saver, &status, 0);
  EXPECT_TRUE(still_saving);
  RecordDatabase copied;
  copied.open_database(copy, DatabaseAccess::read_only);
  EXPECT_TRUE(copied.integrity_problems().empty());
  // Each save adds a text together with its key, so a copy mixed from two saved states could hold
  // one without the other.
  EXPECT_TRUE(copied.check_index_invariant("ndx"));
  // How many saves the copy includes depends on timing; certain are just the 1500 records written
  // before the saver started.
  EXPECT_GE(texts_of(copied, "file_chain").size(), 1500u);
}

TEST(DatabaseFile, BackupTakesChangesNotYetFlushed) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 1);
  const std::string copy = folder.file("copy.dat");
  RecordDatabase db;
  db.open_database(path);
  db.append_to_chain("file_chain", "pending");
  // The copy is made by the database that has the change pending. Another program reading at this
  // moment would not see the record.
  db.backup_database(copy);
  RecordDatabase copied;
  copied.open_database(copy);
  EXPECT_EQ(texts_of(copied, "file_chain").back(), "pending");
}

TEST(DatabaseFile, BackupNeverWritesOverAFileOrThroughALink) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 2);
  const std::string existing = folder.file("existing");
  write_file(existing, "keep me");
  const std::string link = folder.file("link");
  // The link points to a name that does not exist. A check that follows links would find nothing
  // there and let the copy be created at the target.
  ASSERT_EQ(::symlink(folder.file("target").c_str(), link.c_str()), 0);
  RecordDatabase db;
  db.open_database(path, DatabaseAccess::read_only);
  std::string message;
  EXPECT_EQ(error_of([&] { db.backup_database(existing); }, &message), error::cannot_create_file);
  EXPECT_NE(message.find("the file exists"), std::string::npos) << message;
  EXPECT_EQ(file_bytes(existing), "keep me");
  // The store itself is an existing file like any other, so copying it onto itself is refused in
  // the same way.
  EXPECT_EQ(error_of([&] { db.backup_database(path); }), error::cannot_create_file);
  // Nor onto a name SQLite would take for the store's journal, nor onto
  // its mark of a sound store.
  for (const char* beside : {"-journal", "-wal", "-shm", "-checked"}) {
    // Removed first, so that the refusal is due to the name alone and not to a file that happens
    // to be there. Removing a name that does not exist is no error.
    std::filesystem::remove(path + beside);
    EXPECT_EQ(error_of([&] { db.backup_database(path + beside); }), error::cannot_create_file)
        << beside;
    EXPECT_FALSE(std::filesystem::exists(path + beside)) << beside;
  }
  EXPECT_EQ(error_of([&] { db.backup_database(link); }), error::cannot_create_file);
  EXPECT_FALSE(std::filesystem::exists(folder.file("target")));
  EXPECT_EQ(error_of([&] { db.backup_database(folder.file("no/such/copy")); }),
            error::cannot_create_file);
  // The database is still open and whole.
  EXPECT_EQ(texts_of(db, "file_chain").size(), 2u);
}

TEST(DatabaseFile, IntegrityProblemsNamesDamageInsideTheFile) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 200);
  {
    // Shows that the store has no problems before the damage, so those found later come from the
    // change below. It is closed again before the file is altered.
    RecordDatabase db;
    db.open_database(path, DatabaseAccess::read_only);
    EXPECT_TRUE(db.integrity_problems().empty());
  }
  // Damage the SQL index that orders the entries, leaving the table itself:
  // the file opens, and only the integrity check sees that they disagree.
  run_sql(path,
          "PRAGMA writable_schema = ON;"
          "UPDATE sqlite_schema SET sql = 'CREATE INDEX entries_in_key_order ON entries(index_id, "
          "ref, key)'"
          " WHERE name = 'entries_in_key_order';");
  // Rewriting the definition in the schema table moves no stored entry, so the index keeps its old
  // contents under a new description. A new connection is needed to read that description.
  RecordDatabase db;
  db.open_database(path, DatabaseAccess::read_only);
  const auto problems = db.integrity_problems();
  EXPECT_FALSE(problems.empty());
}

}  // namespace
}  // namespace quill
