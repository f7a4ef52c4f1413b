#include "platform/base/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>

namespace quill {
namespace {

// Runs a shell line as a child and gives its exit status (-1 when it did not
// exit normally).
int exit_status_of(ChildCommand command) {
  const StartedChild child = start_child(command);
  EXPECT_EQ(child.error, 0) << command.argv[0];
  if (child.error != 0) return -1;
  const auto status = wait_child(child.pid);
  if (!status || !WIFEXITED(*status)) return -1;
  return WEXITSTATUS(*status);
}

ChildCommand shell_line(const std::string& line) { return {{"sh", "-c", line}}; }

// A mask of /proc/<pid>/status ("SigIgn", "SigBlk") of a child that is
// still running, for the ordinary signals 1 to 31 (bit n-1 for signal n).
// posix_spawn has finished the exec when it returns, so the mask read is the
// one the program started with.
std::uint32_t ordinary_signal_mask(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0)
      return std::uint32_t(std::stoull(line.substr(field.size() + 1), nullptr, 16) & 0x7fffffffu);
  ADD_FAILURE() << "no " << field << " for " << pid;
  return 0xffffffffu;
}

// Starts a child that waits, reads one of its masks and ends it.
std::uint32_t mask_of_started_child(ChildCommand command, const std::string& field) {
  command.argv = {"sleep", "30"};
  const StartedChild child = start_child(command);
  EXPECT_EQ(child.error, 0);
  if (child.error != 0) return 0xffffffffu;
  const std::uint32_t mask = ordinary_signal_mask(child.pid, field);
  ::kill(child.pid, SIGKILL);
  wait_child(child.pid);
  return mask;
}

constexpr std::uint32_t bit_of(int sig) { return 1u << (sig - 1); }

// Sets a signal's disposition for the test and puts it back afterwards.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int sig) : sig_(sig) { old_ = ::signal(sig, SIG_IGN); }
  ~IgnoredSignal() { ::signal(sig_, old_); }

 private:
  int sig_;
  sighandler_t old_;
};

TEST(ChildProcess, ExitStatusComesBack) {
  EXPECT_EQ(exit_status_of(shell_line("exit 0")), 0);
  EXPECT_EQ(exit_status_of(shell_line("exit 7")), 7);
}

TEST(ChildProcess, ProgramThatDoesNotExistIsAnError) {
  const StartedChild child = start_child({{"quillery-no-such-program"}});
  EXPECT_EQ(child.error, ENOENT);
  EXPECT_EQ(child.pid, -1);
}

TEST(ChildProcess, BareNameIsNotLookedUpWhenPathSearchIsOff) {
  ChildCommand command = shell_line("exit 0");
  command.search_path = false;
  EXPECT_EQ(start_child(command).error, ENOENT);
  command.argv[0] = "/bin/sh";
  EXPECT_EQ(exit_status_of(command), 0);
}

TEST(ChildProcess, EmptyCommandIsRefused) { EXPECT_EQ(start_child({}).error, EINVAL); }

TEST(ChildProcess, InputComesFromTheGivenDescriptor) {
  int data[2];
  ASSERT_EQ(::pipe2(data, O_CLOEXEC), 0);
  ChildCommand command = shell_line("read line && [ \"$line\" = hello ] && ! read more");
  command.input_fd = data[0];
  const StartedChild child = start_child(command);
  ASSERT_EQ(child.error, 0);
  ::close(data[0]);
  ASSERT_EQ(::write(data[1], "hello\n", 6), 6);
  ::close(data[1]);  // the child sees the end of its input: our copy was not inherited
  const auto status = wait_child(child.pid);
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(ChildProcess, DiscardedOutputGoesToDevNull) {
  const std::string both_null =
      "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && [ \"$(readlink /proc/$$/fd/2)\" = "
      "/dev/null ]";
  ChildCommand command = shell_line(both_null);
  command.discard_output = true;
  EXPECT_EQ(exit_status_of(command), 0);
  command.discard_output = false;
  EXPECT_NE(exit_status_of(command), 0);
}

TEST(ChildProcess, SigpipeIsAlwaysAtItsDefaultOtherSignalsOnRequest) {
  IgnoredSignal pipe(SIGPIPE);
  IgnoredSignal interrupt(SIGINT);
  EXPECT_EQ(mask_of_started_child({}, "SigIgn"), bit_of(SIGINT));
  ChildCommand all_default;
  all_default.reset_all_signals = true;
  EXPECT_EQ(mask_of_started_child(all_default, "SigIgn"), 0u);
}

TEST(ChildProcess, ChildStartsWithNoSignalBlocked) {
  sigset_t blocked, old;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old), 0);
  const std::uint32_t mask = mask_of_started_child({}, "SigBlk");
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_EQ(mask, 0u);
}

TEST(ChildProcess, WaitingForNoChildGivesNothing) {
  EXPECT_EQ(wait_child(::getpid()), std::nullopt);
}

}  // namespace
}  // namespace quill
