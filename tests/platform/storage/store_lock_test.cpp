#include "platform/storage/store_lock.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::TempFolder;
using testing::write_file;

// Runs child in a forked process and gives its exit status.
int in_child_process(const std::function<int()>& child) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 99;
    try {
      status = child();
    } catch (...) {
      status = 98;
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StoreLock, HolderIsFoundInTheSystemsListOfLocks) {
  struct Case {
    const char* what;
    const char* locks;
    // 0 means that no holder was found.
    long holder;
  };
  // The file looked for is device fe:01, inode 4242.
  const Case cases[] = {
      {"the holder", "1: FLOCK  ADVISORY  WRITE 1234 fe:01:4242 0 EOF\n", 1234},
      {"among others",
       "1: POSIX  ADVISORY  WRITE 77 fe:01:4242 0 EOF\n"
       "2: FLOCK  ADVISORY  WRITE 88 fe:01:999 0 EOF\n"
       "3: FLOCK  ADVISORY  WRITE 99 fe:01:4242 0 EOF\n",
       99},
      {"one waiting is no holder",
       "1: FLOCK  ADVISORY  WRITE 55 fe:01:4242 0 EOF\n"
       "1: -> FLOCK  ADVISORY  WRITE 66 fe:01:4242 0 EOF\n",
       55},
      {"only a waiter", "1: -> FLOCK  ADVISORY  WRITE 66 fe:01:4242 0 EOF\n", 0},
      {"another device", "1: FLOCK  ADVISORY  WRITE 1234 fe:02:4242 0 EOF\n", 0},
      {"a shared lock", "1: FLOCK  ADVISORY  READ 1234 fe:01:4242 0 EOF\n", 0},
      {"a record lock", "1: POSIX  ADVISORY  WRITE 1234 fe:01:4242 0 EOF\n", 0},
      {"a line cut short", "1: FLOCK  ADVISORY  WRITE\n", 0},
      {"nothing", "", 0},
  };
  // The device goes in as its hexadecimal major and minor numbers and the inode in decimal, so
  // fe:01:4242 becomes 0xfe, 0x01 and 4242.
  for (const Case& c : cases)
    EXPECT_EQ(flock_holder_in(c.locks, 0xfe, 0x01, 4242), c.holder) << c.what;
}

// SQLite's own locks are record locks: a reader's shared range, a
// writer's pending byte. The process asking is never its own holder.
TEST(StoreLock, RecordLockHolderIsFoundLeavingOutThisProcess) {
  struct Case {
    const char* what;
    const char* locks;
    long holder;
  };
  const Case cases[] = {
      {"a reader's shared lock", "1: POSIX  ADVISORY  READ 77 fe:01:4242 1073741826 1073742335\n",
       77},
      {"this process's own lock left out",
       "1: POSIX  ADVISORY  WRITE 10 fe:01:4242 1073741824 1073741824\n"
       "2: POSIX  ADVISORY  READ 77 fe:01:4242 1073741826 1073742335\n",
       77},
      {"only this process", "1: POSIX  ADVISORY  READ 10 fe:01:4242 1073741826 1073742335\n", 0},
      {"a waiter holds nothing", "1: -> POSIX  ADVISORY  WRITE 66 fe:01:4242 1073741824 1073741824\n",
       0},
      {"another file", "1: POSIX  ADVISORY  READ 77 fe:01:999 1073741826 1073742335\n", 0},
      {"a whole-file lock is no record lock", "1: FLOCK  ADVISORY  WRITE 88 fe:01:4242 0 EOF\n", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(record_lock_holder_in(c.locks, 0xfe, 0x01, 4242, 10), c.holder) << c.what;
}

// Another program sees who holds the lock; the holder itself, asking, is
// told of no one else.
TEST(StoreLock, HolderIsTheProgramThatHoldsTheLock) {
  TempFolder folder;
  const std::string path = folder.file("store");
  write_file(path, "x");
  EXPECT_FALSE(store_lock_holder(path));
  StoreLock lock = lock_store_file(path);
  EXPECT_FALSE(store_lock_holder(path));
  const std::string self = "(process " + std::to_string(::getpid());
  EXPECT_EQ(in_child_process([&] {
              const auto holder = store_lock_holder(path);
              return holder && holder->find(self) != std::string::npos ? 0 : 1;
            }),
            0);
  // Given back, the descriptor stays and the lock is free for the next
  // writer; taken again, it is held again.
  lock.give_back();
  EXPECT_TRUE(lock.is_open());
  EXPECT_EQ(in_child_process([&] { return try_lock_store_file(path) ? 0 : 1; }), 0);
  EXPECT_TRUE(lock.try_take());
  EXPECT_EQ(in_child_process([&] { return try_lock_store_file(path) ? 1 : 0; }), 0);
  lock.release();
  EXPECT_TRUE(try_lock_store_file(path));
}

// How long a writer waits: 5 seconds, or what QUILLERY_LOCK_WAIT_MS says
// when it says it plainly.
TEST(StoreLock, WriteWaitComesFromTheEnvironmentWhenPlain) {
  struct Case {
    const char* value;
    long ms;
  };
  const Case cases[] = {{nullptr, 5000}, {"", 5000},        {"250", 250},    {"0", 0},
                        {"600000", 600000}, {"600001", 5000}, {"-1", 5000}, {"12ms", 5000},
                        {"x", 5000}};
  for (const Case& c : cases)
    EXPECT_EQ(store_write_wait_from(c.value).count(), c.ms) << (c.value ? c.value : "(unset)");
}

}  // namespace
}  // namespace quill
