// The lock that keeps one program at a time on a store file.
//
// It is an advisory whole-file lock (flock) on the database file, held from
// before SQLite opens the file until after it has closed it. Every program
// that opens a store takes it through lock_store_file first: the note
// program when it opens its database, and any tool that reads or writes a
// store beside it. While one holds it, every other is refused with 1028.
//
// SQLite's own locks guard each transaction only; between two of them the
// file is free as far as SQLite is concerned. That is what lets the search
// read a store on several connections at once, and it is why nothing may
// write a store without holding this lock.
#pragma once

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
  friend StoreLock lock_store_file(const std::string& path);
  explicit StoreLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Takes the store lock on the file at path without waiting. Another program
// holding it is error 1028; a file that cannot be opened is 1020.
StoreLock lock_store_file(const std::string& path);

}  // namespace quill
