/*
 * Checks how the holder of a store's lock is found. The search is tried first on lines in the form
 * of Linux's /proc/locks, passed in as plain text, so no real lock is needed to cover each kind of
 * line. Then this process locks a temporary file and looks itself up, before, during and after
 * holding it.
 */
#include "platform/storage/store_lock.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::TempFolder;
using testing::write_file;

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

TEST(StoreLock, HolderIsThisProgramWhileItHoldsTheLock) {
  TempFolder folder;
  const std::string path = folder.file("store");
  write_file(path, "x");
  EXPECT_FALSE(store_lock_holder(path));
  StoreLock lock = lock_store_file(path);
  const auto holder = store_lock_holder(path);
  ASSERT_TRUE(holder);
  // No closing bracket is part of the match, so the text after the process number may vary.
  EXPECT_NE(holder->find("(process " + std::to_string(::getpid())), std::string::npos) << *holder;
  // The lock is free again for the next writer, and no one holds it.
  lock.release();
  EXPECT_FALSE(store_lock_holder(path));
  EXPECT_TRUE(try_lock_store_file(path));
}

}  // namespace
}  // namespace quill
