// The lock that keeps writers of a store file apart.
//
// It is an advisory whole-file lock (flock) on the database file, held by a
// writer for each write transaction only: from the first change (or
// begin_write) to the commit or the rollback. A writer opens its descriptor
// for the lock once, before SQLite opens the file, and keeps it open until
// SQLite has closed the file: closing any descriptor of the file would drop
// every POSIX lock the process holds on it, SQLite's own among them. In
// between it takes the lock and gives it back on that descriptor. A writer
// that finds the lock taken waits for it, up to store_write_wait(); after
// that the write fails with 1028, naming the process that holds the store.
//
// What needs no other writer at all happens under the lock too: laying out
// a new store, playing back a journal left by a change cut short, the
// damage check before a run's first change, the mark of a sound store
// written at the close.
//
// Readers take no store lock: they read between the writers' transactions
// under SQLite's own locks. Only a reader that finds the journal of a change
// cut short takes the store lock, for the moment it needs to play the
// journal back (see open_database in record_db.cpp).
#pragma once

#include <chrono>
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

  // The descriptor for the lock of the file at path, the lock not yet
  // taken; a file that cannot be opened is 1020.
  static StoreLock open_for(const std::string& path);

  // Whether a descriptor is open, and whether the lock is held on it.
  bool is_open() const { return fd_ >= 0; }
  bool held() const { return fd_ >= 0 && held_; }
  // Takes the lock without waiting: false when another holds it.
  bool try_take();
  // Takes the lock, waiting for another holder up to wait; after that it is
  // error 1028 naming the holder (path is the file, as messages show it).
  void take(const std::string& path, std::chrono::milliseconds wait);
  // Gives the lock back and keeps the descriptor.
  void give_back() noexcept;
  // Gives the lock up; the descriptor it was held on is closed.
  void release();
  // The descriptor, for looking at the locks on the file (fcntl F_GETLK);
  // -1 when none is open. Never to be closed by anyone else.
  int descriptor() const { return fd_; }

 private:
  explicit StoreLock(int fd) : fd_(fd) {}
  int fd_ = -1;
  bool held_ = false;
};

// How long a writer waits for the store: for the store lock another writer
// holds, and for SQLite's readers to let it commit. 5 seconds, or the
// number of milliseconds in the environment variable QUILLERY_LOCK_WAIT_MS
// (0 to 600000), read once.
std::chrono::milliseconds store_write_wait();
// The same, read from a value of that variable (none: not set); apart for
// the tests.
std::chrono::milliseconds store_write_wait_from(const char* value);

// Takes the store lock on the file at path, waiting up to
// store_write_wait(). Another program holding it after that is error 1028,
// naming that program when it can be found; a file that cannot be opened is
// 1020.
StoreLock lock_store_file(const std::string& path);

// The same without waiting, and another program holding the lock is no
// error: nothing.
std::optional<StoreLock> try_lock_store_file(const std::string& path);

// Who holds the store of the file at path, as "NAME (process PID: COMMAND
// LINE)" (the command line when it may be read): the process holding the
// store lock, or else another process holding one of SQLite's locks on the
// file (a reader's, or a writer's); nothing when the system does not tell
// (no /proc/locks, another namespace, a lock gone meanwhile).
std::optional<std::string> store_lock_holder(const std::string& path);

// The holder of the whole-file write lock (flock) on the file with this
// device and inode, found in a /proc/locks text; 0 when there is none.
// Apart for the tests.
long flock_holder_in(const std::string& proc_locks, unsigned device_major, unsigned device_minor,
                     unsigned long inode);
// A process other than not_this one holding a POSIX record lock (SQLite's
// locks) on that file, found the same way; 0 when there is none.
long record_lock_holder_in(const std::string& proc_locks, unsigned device_major,
                           unsigned device_minor, unsigned long inode, long not_this);

}  // namespace quill
