// Whole-file work on the open database: SQLite's integrity check, and a
// consistent copy through SQLite's online backup.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/fatal.hpp"
#include "platform/storage/open_files.hpp"
#include "platform/storage/record_db_impl.hpp"

namespace quill {

namespace {

// The folder part of a path, for syncing the entry of a new file.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The new copy's file, made here so that it is owner-only and never an
// existing file (nor one reached through a link), nor one of the names
// SQLite keeps beside the open store.
void create_copy_file(const std::string& path) {
  // A journal's name beside the store would be taken for a journal.
  if (names_open_database(path))
    fatal_error(error::cannot_create_file, path + ": a file of the note database itself");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int failure = errno;
    fatal_error(error::cannot_create_file,
                path + ": " + (failure == EEXIST ? "the file exists" : std::strerror(failure)));
  }
  ::close(fd);
}

// The connection to the copy; closing it also removes the copy unless the
// copy was finished.
class CopyConnection {
 public:
  explicit CopyConnection(const std::string& path) : path_(path) {}
  ~CopyConnection() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    if (!finished_) {
      ::unlink(path_.c_str());
      ::unlink((path_ + "-journal").c_str());
    }
  }
  CopyConnection(const CopyConnection&) = delete;
  CopyConnection& operator=(const CopyConnection&) = delete;

  sqlite3* open() {
    const int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    sqlite3_extended_result_codes(db_, 1);
    if (const int pragma =
            sqlite3_exec(db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        pragma != SQLITE_OK)
      fail(pragma);
    return db_;
  }

  void finish() {
    const int rc = sqlite3_close(db_);
    db_ = nullptr;
    if (rc != SQLITE_OK) fail(rc);
    // The new name in its folder reaches the disk too.
    const int folder = ::open(folder_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      const int synced = ::fsync(folder);
      const int failure = errno;
      ::close(folder);
      if (synced != 0 && failure != EINVAL)
        fatal_error(error::io_error, path_ + ": " + std::strerror(failure));
    }
    finished_ = true;
  }

  [[noreturn]] void fail(int rc) const {
    const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    fatal_error(error_number_for(rc), path_ + ": " + reason);
  }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
  bool finished_ = false;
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
  {
    SqlStatement check(*db.sql, "PRAGMA integrity_check");
    while (check.step()) {
      std::string line = check.bytes(0);
      if (line != "ok") problems.push_back(std::move(line));
    }
  }
  db.sql->execute(("PRAGMA cache_size = " + std::to_string(usual_cache)).c_str());
  return problems;
}

void RecordDatabase::backup_database(const std::string& copy_path) {
  Impl& db = open_impl(impl_, "backup_database");
  // Changes not yet flushed belong in the copy too.
  db.commit();
  create_copy_file(copy_path);
  CopyConnection copy(copy_path);
  sqlite3* target = copy.open();
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", db.sql->handle(), "main");
  if (backup == nullptr) copy.fail(sqlite3_errcode(target));
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE) copy.fail(stepped);
  if (finished != SQLITE_OK) copy.fail(finished);
  copy.finish();
}

}  // namespace quill
