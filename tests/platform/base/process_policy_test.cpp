/*
 * Forks a child for a test, so that signal handling can change and the process can die without
 * taking the test runner along. ending_of installs the policy in the child, runs the given lambda
 * there and folds the child's ending into one integer. The tests then check that SIGPIPE and
 * SIGXFSZ leave the child running and that the failed writes report EPIPE and EFBIG instead.
 */
#include "platform/base/process_policy.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace quill {
namespace {

// What a child that installed the policy and then did `act` ended with:
// its exit status, or 128 + the signal that ended it.
template <typename Act>
int ending_of(Act act) {
  const pid_t child = ::fork();
  if (child == 0) {
    install_process_policy();
    ::_exit(act());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ProcessPolicy, SignalsOfFailedWritesEndNothing) {
  EXPECT_EQ(ending_of([] {
              std::raise(SIGPIPE);
              std::raise(SIGXFSZ);
              return 7;
            }),
            7);
}

TEST(ProcessPolicy, WriteIntoAPipeNobodyReadsIsEpipe) {
  EXPECT_EQ(ending_of([] {
              int p[2];
              if (::pipe(p) != 0) return 1;
              ::close(p[0]);
              errno = 0;
              const bool refused = ::write(p[1], "x", 1) == -1 && errno == EPIPE;
              return refused ? 0 : 2;
            }),
            0);
}

TEST(ProcessPolicy, WritePastTheFileSizeLimitIsEfbig) {
  EXPECT_EQ(ending_of([] {
              std::FILE* file = std::tmpfile();
              if (file == nullptr) return 1;
              // The first write fills the file exactly to 4096 bytes, so the second has no room
              // for even a partial write and must fail.
              rlimit limit{4096, 4096};
              if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
              static char block[8192] = {};
              const int fd = ::fileno(file);
              const bool first = ::write(fd, block, 4096) == 4096;
              errno = 0;
              const bool refused = ::write(fd, block, 4096) == -1 && errno == EFBIG;
              return first && refused ? 0 : 2;
            }),
            0);
}

}  // namespace
}  // namespace quill
