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

}  // namespace
}  // namespace quill
