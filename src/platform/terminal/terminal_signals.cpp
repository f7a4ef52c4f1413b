#include "platform/terminal/terminal_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/break_state.hpp"

namespace quill::terminal_signals {

namespace {

volatile sig_atomic_t resize_flag = 0;
volatile sig_atomic_t terminate_flag = 0;
volatile sig_atomic_t hangup_flag = 0;
volatile sig_atomic_t stop_flag = 0;
int wake_pipe[2] = {-1, -1};

// Prepared for the crash handlers: nothing in them allocates.
int reset_fd = -1;
termios reset_modes{};
bool have_reset_modes = false;
char reset_bytes[512];
std::size_t reset_length = 0;

constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGQUIT, SIGBUS, SIGFPE, SIGILL};
constexpr int flag_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};

struct sigaction saved_crash[std::size(crash_signals)];
struct sigaction saved_flag[std::size(flag_signals)];
bool installed = false;

void wake() {
  const int saved_errno = errno;
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

void on_flag_signal(int sig) {
  switch (sig) {
    case SIGINT:
      break_state::note_break();
      break;
    case SIGWINCH:
    case SIGCONT:  // after a stop the terminal may show anything: draw it all
      resize_flag = 1;
      break;
    case SIGHUP:
      hangup_flag = 1;
      break;
    case SIGTSTP:
      stop_flag = 1;
      break;
    case SIGTERM:
      // A second request while the first is still unanswered: the program
      // is not reading keys, so end it here.
      if (terminate_flag != 0) {
        emergency_reset();
        ::_exit(128 + SIGTERM);
      }
      terminate_flag = 1;
      break;
    default:
      break;
  }
  wake();
}

void on_crash_signal(int sig) {
  emergency_reset();
  // SA_RESETHAND has put back the default action.
  ::raise(sig);
}

void set_nonblocking_cloexec(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

void prepare_emergency_reset(int tty_fd, const termios& modes, std::string_view bytes) {
  reset_fd = tty_fd;
  reset_modes = modes;
  have_reset_modes = true;
  reset_length = std::min(bytes.size(), sizeof reset_bytes);
  std::memcpy(reset_bytes, bytes.data(), reset_length);
}

void emergency_reset() {
  if (reset_fd < 0) return;
  std::size_t done = 0;
  while (done < reset_length) {
    const ssize_t n = ::write(reset_fd, reset_bytes + done, reset_length - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  if (have_reset_modes) ::tcsetattr(reset_fd, TCSANOW, &reset_modes);
}

void install() {
  if (installed) return;
  if (::pipe(wake_pipe) == 0) {
    set_nonblocking_cloexec(wake_pipe[0]);
    set_nonblocking_cloexec(wake_pipe[1]);
  }
  struct sigaction flag_action{};
  flag_action.sa_handler = on_flag_signal;
  sigemptyset(&flag_action.sa_mask);
  for (const int sig : flag_signals) sigaddset(&flag_action.sa_mask, sig);
  flag_action.sa_flags = 0;  // no SA_RESTART: a blocking read wakes up
  for (std::size_t i = 0; i < std::size(flag_signals); ++i)
    ::sigaction(flag_signals[i], &flag_action, &saved_flag[i]);

  struct sigaction crash_action{};
  crash_action.sa_handler = on_crash_signal;
  sigemptyset(&crash_action.sa_mask);
  crash_action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (std::size_t i = 0; i < std::size(crash_signals); ++i)
    ::sigaction(crash_signals[i], &crash_action, &saved_crash[i]);
  installed = true;
}

void uninstall() {
  if (!installed) return;
  for (std::size_t i = 0; i < std::size(flag_signals); ++i)
    ::sigaction(flag_signals[i], &saved_flag[i], nullptr);
  for (std::size_t i = 0; i < std::size(crash_signals); ++i)
    ::sigaction(crash_signals[i], &saved_crash[i], nullptr);
  for (int& fd : wake_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  reset_fd = -1;
  resize_flag = 0;
  terminate_flag = 0;
  hangup_flag = 0;
  stop_flag = 0;
  installed = false;
}

int wake_fd() { return wake_pipe[0]; }

Pending take() {
  char drain[64];
  while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], drain, sizeof drain) > 0) {
  }
  Pending p;
  p.resize = resize_flag != 0;
  p.terminate = terminate_flag != 0;
  p.hangup = hangup_flag != 0;
  p.stop = stop_flag != 0;
  resize_flag = 0;
  stop_flag = 0;
  return p;
}

void stop_self() {
  struct sigaction default_action{}, ours{};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(SIGTSTP, &default_action, &ours);
  sigset_t tstp, old;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, &old);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
}

void ignore_interrupts(bool ignore) {
  static struct sigaction saved_int, saved_quit;
  if (ignore) {
    struct sigaction ign{};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGINT, &ign, &saved_int);
    ::sigaction(SIGQUIT, &ign, &saved_quit);
  } else {
    ::sigaction(SIGINT, &saved_int, nullptr);
    ::sigaction(SIGQUIT, &saved_quit, nullptr);
  }
}

}  // namespace quill::terminal_signals
