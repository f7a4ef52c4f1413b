// Several programs writing one store: the store lock held for each write
// only, a writer that gives its reads back before a wait for input, the
// caches of one writer after another's commit, and a long read that lets a
// waiting writer in.
#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/input_wait.hpp"
#include "platform/storage/open_files.hpp"
#include "platform/storage/read_holds.hpp"
#include "platform/storage/record_db.hpp"
#include "platform/storage/store_lock.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::error_of;
using testing::TempFolder;

// A store of `records` texts of `size` bytes, each named in the index ndx
// by its number, zero-padded so that names sort as numbers.
void make_store(const std::string& path, int records, std::size_t size = 200) {
  RecordDatabase db;
  db.create_database(path);
  const int index = db.create_index("ndx", 20, 4);
  for (int n = 0; n < records; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "n%06d", n);
    db.insert_key(index, name, db.append_to_chain("c", std::string(size, char('a' + n % 26))));
  }
  db.close_database();
}

// Another program that writes the store when asked: forked before this one
// opens anything, so that it shares none of this program's state of the
// file (SQLite's own included). Each write stores one new text named
// `name` and deletes the text named `gone` with its name; its wait is
// short, so that a store held against it shows as a failure rather than as
// a long test. The answer is 0 for a write stored, or the error number.
class OtherWriter {
 public:
  explicit OtherWriter(std::string path) : path_(std::move(path)) {
    if (::pipe(ask_) != 0 || ::pipe(answer_) != 0) throw std::runtime_error("no pipe");
    pid_ = ::fork();
    if (pid_ != 0) {
      ::close(ask_[0]);
      ::close(answer_[1]);
      return;
    }
    ::close(ask_[1]);
    ::close(answer_[0]);
    char request[256];
    ssize_t got = 0;
    while ((got = ::read(ask_[0], request, sizeof request)) > 0) {
      const std::string line(request, std::size_t(got));
      const auto tab = line.find('\t');
      const std::string name = line.substr(0, tab), gone = line.substr(tab + 1);
      int code = 0;
      try {
        RecordDatabase db;
        db.set_write_wait(std::chrono::milliseconds(200));
        db.open_database(path_);
        const int index = db.open_index("ndx");
        db.begin_write();
        db.insert_key(index, name, db.append_to_chain("c", "written elsewhere"));
        if (!gone.empty()) {
          const auto ref = db.find_key(index, gone);
          if (ref) {
            db.delete_key(index, gone, *ref);
            db.delete_record("c", *ref);
          }
        }
        db.flush_database();
      } catch (const PlatformError& e) {
        code = e.code();
      } catch (...) {
        code = 1;
      }
      if (::write(answer_[1], &code, sizeof code) != ssize_t(sizeof code)) break;
    }
    ::_exit(0);
  }
  ~OtherWriter() {
    ::close(ask_[1]);
    ::close(answer_[0]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;

  int write(const std::string& name, const std::string& gone = "") {
    const std::string request = name + "\t" + gone;
    if (::write(ask_[1], request.data(), request.size()) != ssize_t(request.size())) return -1;
    int code = -1;
    if (::read(answer_[0], &code, sizeof code) != ssize_t(sizeof code)) return -1;
    return code;
  }

 private:
  std::string path_;
  int ask_[2] = {-1, -1}, answer_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// A write that cannot get the store lock in its wait fails from
// begin_write with 1028 naming the holder; nothing is begun, the store is
// read as before, and once the holder is gone the next write goes through.
TEST(StoreWriters, AWriteThatCannotGetTheStoreFailsAndTheNextOneGoesThrough) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 3);
  RecordDatabase db;
  db.set_write_wait(std::chrono::milliseconds(100));
  db.open_database(path);
  const int index = db.open_index("ndx");
  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  // Another program that takes the store lock alone, none of SQLite's.
  const pid_t tool = ::fork();
  ASSERT_GE(tool, 0);
  if (tool == 0) {
    ::close(held[0]);
    ::close(release[1]);
    try {
      StoreLock lock = lock_store_file(path);
      char byte = 'h';
      if (::write(held[1], &byte, 1) == 1) (void)!::read(release[0], &byte, 1);
    } catch (...) {
    }
    ::_exit(0);
  }
  ::close(held[1]);
  ::close(release[0]);
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  std::string message;
  EXPECT_EQ(error_of([&] { db.begin_write(); }, &message), error::database_in_use);
  EXPECT_NE(message.find("(process " + std::to_string(tool)), std::string::npos) << message;
  EXPECT_EQ(error_of([&] { db.append_to_chain("c", "refused"); }), error::database_in_use);
  EXPECT_EQ(db.all_keys(index).size(), 3u);
  ::close(release[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(tool, &status, 0), tool);
  db.begin_write();
  db.insert_key(index, "after the tool", db.append_to_chain("c", "stored"));
  db.flush_database();
  EXPECT_EQ(db.all_keys(index).size(), 4u);
  EXPECT_TRUE(db.check_index_invariant("ndx"));
  ::close(held[0]);
}

// A writer that has read keeps SQLite's read lock while it works, which
// keeps another writer from committing; the release before a wait for input
// gives it back, and the other writer's commit goes through.
TEST(StoreWriters, AWriterWaitingForInputHoldsNothing) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 20);
  OtherWriter other(path);
  RecordDatabase db;
  db.open_database(path);
  const int index = db.open_index("ndx");
  ASSERT_TRUE(db.find_key(index, "n000003"));
  // Still working: the read is held, and the other writer is refused.
  EXPECT_EQ(other.write("held out"), error::database_in_use);
  ASSERT_TRUE(db.find_key(index, "n000004"));
  before_waiting_for_input();
  EXPECT_EQ(other.write("let in"), 0);
  // The next read sees the other writer's note.
  EXPECT_TRUE(db.find_key(index, "let in"));
  EXPECT_FALSE(db.find_key(index, "held out"));
}

// Two programs write the store in turn, each between the other's writes;
// each of them holds the store lock for its own transaction only.
TEST(StoreWriters, TwoWritersTakeTurns) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 3);
  OtherWriter other(path);
  RecordDatabase db;
  db.open_database(path);
  const int index = db.open_index("ndx");
  for (int turn = 0; turn < 3; ++turn) {
    db.insert_key(index, "here " + std::to_string(turn), db.append_to_chain("c", "here"));
    db.flush_database();
    before_waiting_for_input();
    EXPECT_EQ(other.write("there " + std::to_string(turn)), 0) << turn;
  }
  const auto keys = db.all_keys(index);
  EXPECT_EQ(keys, (std::vector<std::string>{"here 0", "here 1", "here 2", "n000000", "n000001",
                                            "n000002", "there 0", "there 1", "there 2"}));
  EXPECT_TRUE(db.check_index_invariant("ndx"));
}

// What one writer read ahead (the index's next entries, the record walk's
// place) is dropped when another writer has committed since: the walk of
// the index and the walk of the chain go on over the store as it is now,
// and a reference the other writer deleted reads as nothing, not as damage.
TEST(StoreWriters, CachesSeeAnotherWritersCommit) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 40);
  OtherWriter other(path);
  RecordDatabase db;
  db.open_database(path);
  const int index = db.open_index("ndx");
  const RecordRef gone_ref = *db.find_key(index, "n000005");
  ASSERT_TRUE(db.first_key(index));
  ASSERT_TRUE(db.next_key(index));  // n000001, with the next ones read ahead
  auto records = db.list_chain_records("c");
  ASSERT_TRUE(records);
  ASSERT_TRUE(records->next());  // the walk left open after the first text
  before_waiting_for_input();
  // Between n000001 and n000005 a new name; n000005 itself deleted.
  ASSERT_EQ(other.write("n000002x", "n000005"), 0);
  std::vector<std::string> keys;
  while (db.next_key(index)) keys.push_back(db.current_key(index).first);
  ASSERT_GE(keys.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 5),
            (std::vector<std::string>{"n000002", "n000002x", "n000003", "n000004", "n000006"}));
  EXPECT_FALSE(db.try_read_record(gone_ref));
  std::vector<std::string> texts;
  while (auto record = records->next()) texts.push_back(record->text);
  // 39 after the first, less the deleted one (of the two texts of f's, the
  // one of n000031 is left), and the new one last.
  ASSERT_EQ(texts.size(), 39u);
  EXPECT_EQ(texts.back(), "written elsewhere");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(200, 'f')), 1);
}

// A walk with a test whose caller waits for input after each record it is
// given (as SEARCH opens the editor on each match) gives the same records
// as a walk that never waits: the read-ahead that the wait stopped starts
// again from where the walk is.
TEST(StoreWriters, AWalkThatWaitsForInputGivesWhatOneThatDoesNotGives) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 5000, 50);
  RecordDatabase db;
  db.open_database(path);
  const RecordTest every_seventh_letter = [](std::string_view text) {
    return !text.empty() && (text[0] - 'a') % 7 == 0 ? 1 : 0;
  };
  const auto walk = [&](bool waits) {
    std::vector<RecordRef> refs;
    auto records = db.list_chain_records("c", every_seventh_letter);
    while (auto record = records->next()) {
      refs.push_back(record->ref);
      if (waits) before_waiting_for_input();
    }
    return refs;
  };
  const auto straight = walk(false);
  std::size_t passing = 0;
  for (int n = 0; n < 5000; ++n) passing += n % 26 % 7 == 0;
  EXPECT_EQ(straight.size(), passing);
  EXPECT_EQ(walk(true), straight);
}

double now_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// A folder in memory where the system has one, so that a commit's own
// syncs, which a loaded disk makes slow, do not hide how long it waited.
class FolderInMemory {
 public:
  FolderInMemory() : folder_(make()) {}
  std::string file(const std::string& name) const { return folder_->file(name); }

 private:
  static std::unique_ptr<TempFolder> make() {
    const char* const was = std::getenv("TMPDIR");
    const std::string before = was ? was : "";
    if (std::filesystem::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
    auto folder = std::make_unique<TempFolder>();
    if (was)
      ::setenv("TMPDIR", before.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    return folder;
  }
  std::unique_ptr<TempFolder> folder_;
};

// How long another program's commits wait beside a reader that runs read
// over and over, the median of five: each is made while read is under
// way, and the next one only after as long again as one read takes alone
// (one_read, given back), so that each falls beside a read of its own.
// The reader is open, and holds nothing, when this is called.
double median_commit_wait_beside(const std::string& path, const std::function<void()>& read,
                                 double& one_read) {
  // One read alone first: how long it takes here.
  const double begun = now_ms();
  read();
  one_read = now_ms() - begun;
  int go[2], done[2];
  if (::pipe(go) != 0 || ::pipe(done) != 0) return -1;
  constexpr int writes = 5;
  const pid_t writer = ::fork();
  if (writer < 0) return -1;
  if (writer == 0) {
    ::close(go[1]);
    ::close(done[0]);
    int status = 1;
    try {
      // Another program: the reader's store is not open in it.
      if (const auto file = identity_of(path)) forget_open_database(*file);
      RecordDatabase db;
      db.open_database(path);
      double pause = 0;
      if (::read(go[0], &pause, sizeof pause) == ssize_t(sizeof pause)) {
        ::usleep(useconds_t(pause * 300));  // the read under way
        std::vector<double> waits;
        for (int n = 0; n < writes; ++n) {
          db.append_to_chain("c", "beside the read " + std::to_string(n));
          const double begun = now_ms();
          db.flush_database();
          waits.push_back(now_ms() - begun);
          ::usleep(useconds_t(pause * 1500));
        }
        if (::write(done[1], waits.data(), sizeof(double) * waits.size()) ==
            ssize_t(sizeof(double) * waits.size()))
          status = 0;
      }
    } catch (...) {
    }
    ::_exit(status);
  }
  ::close(go[0]);
  ::close(done[1]);
  const bool told = ::write(go[1], &one_read, sizeof one_read) == ssize_t(sizeof one_read);
  int status = 0;
  for (int reads = 0; told && ::waitpid(writer, &status, WNOHANG) == 0 && reads < 1000; ++reads)
    read();
  ::close(go[1]);
  if (!told || !WIFEXITED(status)) ::waitpid(writer, &status, 0);
  std::vector<double> waits(writes);
  const bool answered = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                        ::read(done[0], waits.data(), sizeof(double) * writes) ==
                            ssize_t(sizeof(double) * writes);
  ::close(done[0]);
  if (!answered) return -1;
  std::sort(waits.begin(), waits.end());
  return waits[writes / 2];
}

// SQLite's integrity check of a reader gives the store back to a writer
// that waits to commit, and starts again: the writer's commits wait much
// less than one whole check, where a check that held the store to its end
// would keep each waiting for the rest of it, half a check on the whole.
TEST(StoreWriters, ALongCheckLetsAWaitingWriterIn) {
  const FolderInMemory folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 100000, 300);
  RecordDatabase reader;
  reader.open_database(path, DatabaseAccess::read_only);
  const unsigned long given_back = reads_given_back();
  double one_check = 0;
  const double wait = median_commit_wait_beside(
      path, [&] { EXPECT_TRUE(reader.integrity_problems().empty()); }, one_check);
  ASSERT_GE(wait, 0);
  EXPECT_GT(reads_given_back(), given_back);
  EXPECT_LT(wait, one_check / 3) << "one check " << one_check << " ms";
  // The checks after the writer's commits found the store sound with them.
  EXPECT_TRUE(reader.integrity_problems().empty());
}

// The same for a walk of a reader over every record that passes none (a
// search for an absent word) read from the table's pages on one core: it
// lets the writer in every few hundred rows and goes on where it was.
TEST(StoreWriters, AWalkOfAReaderLetsAWaitingWriterIn) {
  cpu_set_t all{}, one{};
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &all)) ++first;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  // One core: no threads read ahead, the walk reads the pages itself.
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const FolderInMemory folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 400000, 60);
  RecordDatabase reader;
  reader.open_database(path, DatabaseAccess::read_only);
  std::size_t walked = 0;
  const auto walk = [&] {
    auto records = reader.list_chain_records("c", [](std::string_view) { return 0; });
    while (records->next()) ++walked;
  };
  double one_walk = 0;
  const double wait = median_commit_wait_beside(path, walk, one_walk);
  ::sched_setaffinity(0, sizeof all, &all);
  ASSERT_GE(wait, 0);
  EXPECT_EQ(walked, 0u);
  EXPECT_LT(wait, one_walk / 3) << "one walk " << one_walk << " ms";
}

// A reader's view that gives way stops its walks over the whole index and
// chain when a writer waits, and says so; the writer waits much less than
// one walk. A view that does not give way walks to the end.
TEST(StoreWriters, AViewThatGivesWayLetsAWaitingWriterIn) {
  const FolderInMemory folder;
  const std::string path = folder.file("ql1.dat");
  make_store(path, 400000, 20);
  RecordDatabase reader;
  reader.open_database(path, DatabaseAccess::read_only);
  const int index = reader.open_index("ndx");
  int gave_way = 0, whole = 0;
  const auto read = [&] {
    ReadView view(reader, ReadView::Gives::way_to_writers);
    std::size_t refs = 0, keys = 0;
    reader.visit_chain_refs("c", [&](std::int64_t) { ++refs; });
    reader.visit_keys(index, [&](std::string_view, std::int64_t) { ++keys; });
    if (view.gave_way())
      ++gave_way;
    else if (refs >= 400000 && keys >= 400000)
      ++whole;
  };
  double one_read = 0;
  const double wait = median_commit_wait_beside(path, read, one_read);
  ASSERT_GE(wait, 0);
  EXPECT_GT(gave_way, 0);
  EXPECT_GT(whole, 0);
  EXPECT_LT(wait, one_read / 3) << "one read " << one_read << " ms";
  {
    ReadView view(reader);
    std::size_t refs = 0;
    reader.visit_chain_refs("c", [&](std::int64_t) { ++refs; });
    EXPECT_EQ(refs, 400005u);
    EXPECT_FALSE(view.gave_way());
  }
}

}  // namespace
}  // namespace quill
