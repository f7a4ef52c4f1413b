// Reading a descriptor to its end within a limit.
#include "platform/base/whole_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quill {
namespace {

// A pipe that holds the bytes and is closed for writing.
int pipe_holding(const std::string& bytes) {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  if (::write(ends[1], bytes.data(), bytes.size()) != ssize_t(bytes.size())) return -1;
  ::close(ends[1]);
  return ends[0];
}

TEST(ReadWithin, ReadsToTheEndButNeverMoreThanOneBytePastTheLimit) {
  struct Case {
    std::string held;
    std::size_t limit;
    std::string read;
    bool over;
    std::size_t left;  // what stays in the pipe
  };
  const Case cases[] = {
      {"", 4, "", false, 0},          {"1234", 4, "1234", false, 0},
      {"12345", 4, "12345", true, 0}, {"12345678", 4, "12345", true, 3},
      {"abc", 0, "a", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.held + "\" within " + std::to_string(c.limit));
    const int fd = pipe_holding(c.held);
    ASSERT_GE(fd, 0);
    const BoundedRead read = read_within(fd, c.limit);
    EXPECT_EQ(read.bytes, c.read);
    EXPECT_EQ(read.over_limit, c.over);
    EXPECT_EQ(read.error, 0);
    char rest[16];
    EXPECT_EQ(::read(fd, rest, sizeof rest), ssize_t(c.left));
    ::close(fd);
  }
}

TEST(ReadWithin, AFailedReadGivesItsErrorNumber) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const BoundedRead read = read_within(ends[1], 10);  // the end that only writes
  EXPECT_EQ(read.error, EBADF);
  EXPECT_FALSE(read.over_limit);
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(ReadWithin, AStopTakesWhatIsReadyAndWaitsForNothingMore) {
  // The stop pipe is readable from the start. While the input's writing
  // end is open nothing tells the reader the input is over: it must not
  // wait; once the writer has finished, all it sent is taken.
  struct Case {
    const char* what;
    std::string ready;
    bool writer_done;
  };
  const Case cases[] = {
      {"nothing came yet", "", false},
      {"a part came, more may", "first part\n", false},
      {"the writer finished", std::string(60000, 'x'), true},  // within what a pipe holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int input[2], stop[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::write(stop[1], "s", 1), 1);
    ASSERT_EQ(::write(input[1], c.ready.data(), c.ready.size()), ssize_t(c.ready.size()));
    if (c.writer_done) {
      ::close(input[1]);
      input[1] = -1;
    }
    const BoundedRead read = read_within(input[0], 1 << 20, stop[0]);
    EXPECT_TRUE(read.stopped);
    EXPECT_EQ(read.bytes, c.ready);
    EXPECT_EQ(read.error, 0);
    for (int fd : {input[0], input[1], stop[0], stop[1]})
      if (fd >= 0) ::close(fd);
  }
}

TEST(ReadWithin, WithoutAStopEveryByteIsWaitedFor) {
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  const int fd = pipe_holding("all of it");
  const BoundedRead read = read_within(fd, 100, stop[0]);  // the stop pipe stays empty
  EXPECT_FALSE(read.stopped);
  EXPECT_EQ(read.bytes, "all of it");
  for (int f : {fd, stop[0], stop[1]}) ::close(f);
}

}  // namespace
}  // namespace quill
