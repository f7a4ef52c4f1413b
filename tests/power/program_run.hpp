// Runs the built program (or a test driver) as its own process, with the
// file recorder preloaded: from the command line with a standard input, or
// on a pseudo-terminal driven by a script of keys.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quill::power {

inline std::string build_path(const std::string& relative) {
  return std::string(QUILLERY_BINARY_DIR) + "/" + relative;
}
inline std::string quillery_program() { return build_path("quillery"); }
inline std::string recorder_library() { return build_path("tests/libquillery_fs_recorder.so"); }

struct RunResult {
  int status = -1;  // the raw wait status
  std::string out;  // standard output (on a terminal: everything it showed)
  std::string err;
  bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  bool signalled() const { return WIFSIGNALED(status); }
};

// Where and how a run happens.
struct RunPlace {
  std::string folder;                                    // the current directory
  std::vector<std::pair<std::string, std::string>> env;  // set for the run
  std::string record;                                    // the recorder's file; empty: not recorded
};

namespace detail {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

[[noreturn]] inline void become(const std::vector<std::string>& args, const RunPlace& place) {
  if (::chdir(place.folder.c_str()) != 0) ::_exit(126);
  for (const auto& [name, value] : place.env) ::setenv(name.c_str(), value.c_str(), 1);
  if (!place.record.empty()) {
    ::setenv("QUILLERY_FS_RECORD", place.record.c_str(), 1);
    ::setenv("LD_PRELOAD", recorder_library().c_str(), 1);
    // A sanitized program wants its runtime first among the libraries; the
    // recorder only passes each call on, so it may come before it.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Waits for the child; kills it after the time allowed.
inline int reap(pid_t pid, std::chrono::seconds allowed) {
  const auto end = std::chrono::steady_clock::now() + allowed;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return status;
    }
    ::usleep(2000);
  }
}

}  // namespace detail

// One run with stdin from input; output kept in files beside the record.
inline RunResult run_program(const std::vector<std::string>& args, const RunPlace& place,
                             const std::string& input, const std::string& scratch) {
  const std::string in_path = scratch + "/stdin", out_path = scratch + "/stdout",
                    err_path = scratch + "/stderr";
  {
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) {
      (void)!::write(2, "the run's files cannot be opened\n", 33);
      ::_exit(126);
    }
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    detail::become(args, place);
  }
  RunResult result;
  if (pid < 0) {
    result.err = std::string("no process for the run: ") + std::strerror(errno);
    return result;
  }
  result.status = detail::reap(pid, std::chrono::seconds(60));
  result.out = detail::slurp(out_path);
  result.err = detail::slurp(err_path);
  return result;
}

// A step of a terminal script: wait until the screen's output since the last
// step shows the text (when not empty), then send the keys.
struct KeyStep {
  std::string wait_for;
  std::string keys;
};

inline constexpr const char* key_enter = "\r";
inline constexpr const char* key_esc = "\x1b";
inline constexpr const char* key_down = "\x1b[B";
inline constexpr const char* key_f10 = "\x1b[21~";

// Runs the program on a new pseudo-terminal of 80x25 and plays the steps;
// then sends end_signal (0: none) and waits for the program to end. A wait
// that is not met within its time ends the run: the result then has
// status -1 and the output so far.
inline RunResult run_on_terminal(const std::vector<std::string>& args, const RunPlace& place,
                                 const std::vector<KeyStep>& steps, int end_signal,
                                 const std::string& scratch) {
  const std::string err_path = scratch + "/stderr";
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1, slave = -1;
  RunResult result;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(err, 2);
    ::close(slave);
    ::close(err);
    ::setenv("TERM", "xterm", 1);
    detail::become(args, place);
  }
  ::close(slave);
  if (pid < 0) {
    ::close(master);
    return result;
  }
  std::size_t mark = 0;
  const auto read_some = [&](int wait_ms) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, wait_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    result.out.append(buffer, std::size_t(n));
    return true;
  };
  bool met = true;
  for (const KeyStep& step : steps) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!step.wait_for.empty() && result.out.find(step.wait_for, mark) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) {
        met = false;
        break;
      }
      read_some(50);
    }
    if (!met) break;
    mark = result.out.size();
    if (!step.keys.empty() && ::write(master, step.keys.data(), step.keys.size()) < 0) break;
  }
  if (met && end_signal != 0) ::kill(pid, end_signal);
  if (!met) ::kill(pid, SIGKILL);
  // Keep reading, so the program never blocks on a full terminal.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  for (;;) {
    read_some(20);
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
  }
  ::close(master);
  result.status = met ? status : -1;
  result.err = detail::slurp(err_path);
  return result;
}

}  // namespace quill::power
