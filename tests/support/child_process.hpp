// Runs a piece of a test in a forked child, the way the program runs: when
// the child stops with a platform error it ends at once, without closing
// anything, and the parent learns the error number. A child may also give up
// the superuser's rights first, for tests of file permissions.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/fatal.hpp"

namespace quill::testing {

struct ChildOutcome {
  bool finished = false;  // the body returned normally
  int error_code = 0;     // the platform error it stopped with, 0 for none
  int status = -1;        // raw wait status (a crash shows here)
};

inline ChildOutcome run_in_child(const std::function<void()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    int report[2] = {0, 0};
    try {
      body();
      report[0] = 1;
    } catch (const PlatformError& e) {
      report[1] = e.code();
    } catch (...) {
      report[1] = -1;
    }
    (void)!::write(pipe_fds[1], report, sizeof report);
    ::_exit(0);  // no destructors, no atexit: like the end after a fatal error
  }
  ::close(pipe_fds[1]);
  int report[2] = {0, 0};
  const bool got = ::read(pipe_fds[0], report, sizeof report) == ssize_t(sizeof report);
  ::close(pipe_fds[0]);
  ChildOutcome outcome;
  ::waitpid(pid, &outcome.status, 0);
  if (got) {
    outcome.finished = report[0] == 1;
    outcome.error_code = report[1];
  }
  return outcome;
}

// The superuser reads and writes whatever the modes say, so a test of
// permissions run as root would prove nothing. Called in a child process, this
// hands the folder and everything in it to `nobody` and becomes that user for
// the rest of the child's life; an ordinary user is left as it is. The folder
// must be one that user may reach (the temporary folder's are).
inline void become_plain_user(const std::string& folder) {
  if (::geteuid() != 0) return;
  constexpr uid_t nobody = 65534;
  if (::lchown(folder.c_str(), nobody, nobody) != 0) std::abort();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (::lchown(entry.path().c_str(), nobody, nobody) != 0) std::abort();
  if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
      ::setresuid(nobody, nobody, nobody) != 0)
    std::abort();
}

// run_in_child, as an ordinary user who owns the folder (become_plain_user).
inline ChildOutcome run_as_plain_user(const std::string& folder,
                                      const std::function<void()>& body) {
  return run_in_child([&] {
    become_plain_user(folder);
    body();
  });
}

}  // namespace quill::testing
