// The lock that keeps writers of a store file apart.
//
// It is an advisory whole-file lock (flock) on the database file, held from
// before SQLite opens the file until after it has closed it. Every program
// that opens a store for writing takes it through lock_store_file first:
// the note program when it opens its database, an --import, and any tool
// that writes a store beside them. While one holds it, every other writer
// is refused with 1028, and the message names the process that holds it.
//
// Readers take no store lock: they read between the writer's transactions
// under SQLite's own locks, which the writer holds only for each
// transaction. Only a reader that finds the journal of a change cut short
// takes the store lock, for the moment it needs to play the journal back
// (see open_database in record_db.cpp).
#pragma once

#include <optional>
#include <string>

namespace quill {

class StoreLock {
 public:
  StoreLock() = default;
  ~StoreLock();
  StoreLock(StoreLock&& other) noexcept;
  StoreLock& operator=(StoreLock&& other) noexcept;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Gives the lock up; the descriptor it was held on is closed.
  void release();

 private:
  friend std::optional<StoreLock> try_lock_store_file(const std::string& path);
  explicit StoreLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Takes the store lock on the file at path without waiting. Another program
// holding it is error 1028, naming that program when it can be found; a
// file that cannot be opened is 1020.
StoreLock lock_store_file(const std::string& path);

// The same, but another program holding the lock is no error: nothing.
std::optional<StoreLock> try_lock_store_file(const std::string& path);

// Who holds the store lock of the file at path, as "NAME (process PID)"
// with the holder's command line when it may be read; nothing when the
// system does not tell (no /proc/locks, another namespace, a lock gone).
std::optional<std::string> store_lock_holder(const std::string& path);

// The holder of the whole-file write lock (flock) on the file with this
// device and inode, found in a /proc/locks text; 0 when there is none.
// Apart for the tests.
long flock_holder_in(const std::string& proc_locks, unsigned device_major, unsigned device_minor,
                     unsigned long inode);

}  // namespace quill
