#include "platform/storage/printer_pipe.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quill {

namespace {

void close_both(int fds[2]) {
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace

PrinterPipe start_printer(const std::string& command, std::string* reason) {
  int data[2];
  int status[2];  // carries errno back when exec fails; closed by a good exec
  if (::pipe2(data, O_CLOEXEC) != 0) {
    *reason = std::strerror(errno);
    return {};
  }
  if (::pipe2(status, O_CLOEXEC) != 0) {
    *reason = std::strerror(errno);
    close_both(data);
    return {};
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    *reason = std::strerror(errno);
    close_both(data);
    close_both(status);
    return {};
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec. The command starts
    // with no signal blocked and SIGPIPE and SIGXFSZ at their defaults,
    // whatever the terminal layer has set for the program.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    ::dup2(data[0], STDIN_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    char* const argv[] = {const_cast<char*>(command.c_str()), nullptr};
    ::execvp(command.c_str(), argv);
    const int failure = errno;
    [[maybe_unused]] ssize_t ignored = ::write(status[1], &failure, sizeof failure);
    ::_exit(127);
  }
  ::close(data[0]);
  ::close(status[1]);
  int failure = 0;
  ssize_t got;
  do {
    got = ::read(status[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(status[0]);
  if (got == sizeof failure) {
    *reason = command + ": " + std::strerror(failure);
    ::close(data[1]);
    ::waitpid(pid, nullptr, 0);
    return {};
  }
  return PrinterPipe{data[1], pid};
}

int finish_printer(PrinterPipe& printer) {
  if (printer.fd >= 0) ::close(printer.fd);
  printer.fd = -1;
  if (printer.pid < 0) return -1;
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(printer.pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  printer.pid = -1;
  if (done < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace quill
