// SQLite's check of every page of a store, run on a thread and a read-only
// connection of its own while the user works, so that a first save that
// comes later need not wait for it. The thread runs at the lowest priority
// the system has (SCHED_IDLE): it gets only the time no other thread wants.
// It may be held back before it begins to read (pause). It reads only;
// stopping it (stop, or the destructor) interrupts SQLite, which gives up
// within a page or two, and leaves the file as it was. Another program that
// waits to commit is let in the same way: the check gives its read lock
// back within about a millisecond and starts again after the commit, a few
// times; after that it gives up and leaves the check to the first change.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;

namespace quill {

class DamageCheck {
 public:
  // What the check found: sound, or the first problem SQLite reported.
  struct Finding {
    bool sound = false;
    std::string problem;
  };

  // Starts the check, held back `holds` times (see pause). lock_fd is a
  // descriptor of the file, open for as long as the check runs, through
  // which it sees a writer wait (read_holds.hpp).
  DamageCheck(std::string path, int holds, int lock_fd = -1);
  ~DamageCheck();
  DamageCheck(const DamageCheck&) = delete;
  DamageCheck& operator=(const DamageCheck&) = delete;

  // Waits for the check to end, given an ordinary thread's priority for
  // the rest, and gives what it found; none when it could not be done to
  // the end (a connection that could not be opened, a read that failed, a
  // stop, a system that will not raise the thread's priority again), which
  // leaves the check to the caller.
  std::optional<Finding> wait();
  // Whether the check has ended, without waiting.
  bool finished();
  // Holds the check back, while it has not begun to read, as long as any
  // hold is left (holds nest); wait() lets it go on whatever the holds.
  void pause();
  void resume();
  // Interrupts the check and waits for its thread to end.
  void stop();

 private:
  void run();
  // SQLite's progress callback: 1 interrupts the statement.
  static int on_progress(void* self);

  std::string path_;
  int lock_fd_ = -1;
  bool writer_waited_ = false;  // the check was interrupted for a writer
  std::chrono::steady_clock::time_point next_look_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  int paused_ = 0;
  bool waiting_ = false;
  bool done_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> niced_{false};  // not idle, only the nicest there is
  sqlite3* db_ = nullptr;           // while the check reads, under mutex_
  std::optional<Finding> finding_;
  std::thread thread_;
};

}  // namespace quill
