// Whole-file work on the open database: SQLite's integrity check, and a
// consistent copy through SQLite's online backup.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "platform/base/fatal.hpp"
#include "platform/base/whole_file.hpp"
#include "platform/storage/open_files.hpp"
#include "platform/storage/read_holds.hpp"
#include "platform/storage/record_db_impl.hpp"
#include "platform/storage/sound_mark.hpp"

namespace quill {

namespace {

// How much of the store one step of the copy takes. The store's read lock
// is held for one step only, so a writer elsewhere waits at most this long.
constexpr std::int64_t bytes_per_step = 4 << 20;
// How many times commits elsewhere may start the copy again before it takes
// the rest in one step.
constexpr int restarts_before_one_step = 3;
// How many times a waiting writer may make the integrity check start again
// before the check holds the store to its end.
constexpr int check_restarts_for_writers = 3;

// Lets a long statement of a reader give SQLite's read lock back: the
// progress handler interrupts it when a stop (Ctrl-Z) waits for the lock to
// go, or, while yield_to_writers, when another program waits to commit. It
// looks at the file's locks at most once a millisecond.
class ReadYield {
 public:
  ReadYield(sqlite3* db, int lock_fd, bool yield_to_writers)
      : db_(db), fd_(lock_fd), to_writers_(yield_to_writers) {
    sqlite3_progress_handler(db_, 1000, &ReadYield::on_progress, this);
  }
  ~ReadYield() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
  ReadYield(const ReadYield&) = delete;
  ReadYield& operator=(const ReadYield&) = delete;

  bool interrupted() const { return interrupted_; }
  bool for_a_writer() const { return for_writer_; }

 private:
  static int on_progress(void* self) {
    auto& yield = *static_cast<ReadYield*>(self);
    if (stop_waits()) return yield.interrupt(false);
    if (!yield.to_writers_) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (now < yield.next_look_) return 0;
    yield.next_look_ = now + std::chrono::milliseconds(1);
    return writer_waits_on(yield.fd_) ? yield.interrupt(true) : 0;
  }
  int interrupt(bool writer) {
    interrupted_ = true;
    for_writer_ = writer;
    return 1;
  }
  sqlite3* db_;
  int fd_;
  bool to_writers_;
  bool interrupted_ = false, for_writer_ = false;
  std::chrono::steady_clock::time_point next_look_{};
};

// The new copy's final name: never an existing file (nor one reached
// through a link), nor one of the names SQLite keeps beside the open store.
void check_copy_name(const std::string& path) {
  // A journal's name beside the store would be taken for a journal.
  if (names_open_database(path))
    fatal_error(error::cannot_create_file, path + ": a file of the note database itself");
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0)
    fatal_error(error::cannot_create_file, path + ": the file exists");
}

// SQLite's connection to the copy, which is written under its temporary
// name and reported under its final one.
class CopyConnection {
 public:
  CopyConnection(const std::string& temporary, const std::string& shown)
      : temporary_(temporary), shown_(shown) {
    const int rc = sqlite3_open_v2(temporary.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    sqlite3_extended_result_codes(db_, 1);
    // A copy that fails is thrown away whole, so it needs no journal; what
    // it holds is on disk before it takes its name.
    for (const char* pragma : {"PRAGMA journal_mode = OFF", "PRAGMA synchronous = FULL"}) {
      if (const int set = sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr); set != SQLITE_OK)
        fail(set);
    }
  }
  ~CopyConnection() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    // A journal, should SQLite have made one, goes with the copy.
    ::unlink((temporary_ + "-journal").c_str());
  }
  CopyConnection(const CopyConnection&) = delete;
  CopyConnection& operator=(const CopyConnection&) = delete;

  sqlite3* handle() { return db_; }

  void close() {
    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK) fail(rc);
    db_ = nullptr;
  }

  [[noreturn]] void fail(int rc) const {
    const int system_error = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
    const int number = error_number_for(rc, system_error);
    std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    if (system_error != 0 && number == error::disk_full)
      reason = std::string("the disk is full (") + std::strerror(system_error) + ")";
    fatal_error(number, shown_ + ": " + reason);
  }

 private:
  std::string temporary_, shown_;
  sqlite3* db_ = nullptr;
};

// An online backup under way; finished however the copy ends.
class Backup {
 public:
  Backup(CopyConnection& copy, sqlite3* source) : copy_(copy) {
    backup_ = sqlite3_backup_init(copy.handle(), "main", source, "main");
    if (backup_ == nullptr) copy.fail(sqlite3_errcode(copy.handle()));
  }
  ~Backup() {
    if (backup_ != nullptr) sqlite3_backup_finish(backup_);
  }
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;

  // Copies every page, pages_per_step at a time. Between two steps the
  // store is free; a commit there makes SQLite start the copy again. After
  // a few such new starts the rest is copied in one step, which keeps the
  // committing program waiting until the copy is done. Waiting for a lock
  // ends the copy only when no step got anywhere for lock_wait_ms.
  void run(int pages_per_step) {
    const auto patience = std::chrono::milliseconds(lock_wait_ms);
    auto deadline = std::chrono::steady_clock::now() + patience;
    int restarts = 0;
    int remaining = -1;
    for (;;) {
      const int step = restarts < restarts_before_one_step ? pages_per_step : -1;
      // The store is read only during the step: a stop (Ctrl-Z) asked for
      // meanwhile happens when it ends.
      read_hold_begun();
      const int rc = sqlite3_backup_step(backup_, step);
      read_hold_ended();
      if (rc == SQLITE_DONE) break;
      if (rc == SQLITE_OK) {
        const int now_remaining = sqlite3_backup_remaining(backup_);
        if (remaining >= 0 && now_remaining > remaining) ++restarts;
        remaining = now_remaining;
        deadline = std::chrono::steady_clock::now() + patience;
        continue;
      }
      const int primary = rc & 0xff;
      if ((primary == SQLITE_BUSY || primary == SQLITE_LOCKED) &&
          std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      finish();
      copy_.fail(rc);
    }
    if (const int rc = finish(); rc != SQLITE_OK) copy_.fail(rc);
  }

 private:
  int finish() { return sqlite3_backup_finish(std::exchange(backup_, nullptr)); }
  CopyConnection& copy_;
  sqlite3_backup* backup_ = nullptr;
};

}  // namespace

std::vector<std::string> RecordDatabase::integrity_problems() {
  Impl& db = open_impl(impl_, "integrity_problems");
  std::vector<std::string> problems;
  // The check looks every row up in each index of its table, mostly out of
  // the index's order: a page cache larger than the usual one, for the
  // check alone, keeps it from reading the same index pages again and again.
  const std::int64_t usual_cache = db.sql->query_integer("PRAGMA cache_size");
  db.sql->execute("PRAGMA cache_size = -24576");
  // A reader outside a view of its own gives the store back to a writer
  // that waits for it, and starts the check again after its commit, a few
  // times; after that it holds the store to the end. A stop (Ctrl-Z) also
  // gives the store back, and the check starts again once the program goes
  // on.
  const bool may_yield = db.read_only && !db.sql->in_transaction();
  for (int restarts = 0;;) {
    problems.clear();
    std::optional<ReadYield> yield;
    if (may_yield)
      yield.emplace(db.sql->handle(), db.lock.descriptor(),
                    restarts < check_restarts_for_writers);
    SqlStatement check(*db.sql, "PRAGMA integrity_check");
    try {
      while (check.step()) {
        std::string line = check.bytes(0);
        if (line != "ok") problems.push_back(std::move(line));
      }
      break;
    } catch (const PlatformError&) {
      if (!yield || !yield->interrupted()) throw;
      if (yield->for_a_writer()) {
        ++restarts;
        note_read_given_back();
      }
    }
  }
  db.sql->execute(("PRAGMA cache_size = " + std::to_string(usual_cache)).c_str());
  // A file found damaged, even one whose mark of a sound store still
  // matches (a disk that gave other bytes back), is checked whole by the
  // next writer.
  if (!problems.empty()) remove_sound_mark(db.path);
  return problems;
}

void RecordDatabase::backup_database(const std::string& copy_path) {
  Impl& db = open_impl(impl_, "backup_database");
  // Changes not yet flushed belong in the copy too.
  db.commit();
  db.close_walk();
  check_copy_name(copy_path);
  const std::int64_t page_size = db.sql->query_integer("PRAGMA page_size");
  const int pages_per_step =
      int(std::max<std::int64_t>(1, bytes_per_step / std::max<std::int64_t>(page_size, 512)));
  NewFile file(copy_path);
  if (!file.ok())
    fatal_error(error::cannot_create_file, copy_path + ": " + std::strerror(file.error()));
  {
    CopyConnection copy(file.temporary_path(), copy_path);
    Backup(copy, db.sql->handle()).run(pages_per_step);
    copy.close();
  }
  if (!file.publish()) {
    if (file.error() == EEXIST)
      fatal_error(error::cannot_create_file, copy_path + ": the file exists");
    fail_write(copy_path, file.error());
  }
}

}  // namespace quill
