#include "platform/terminal/terminal_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/break_state.hpp"
#include "platform/base/input_wait.hpp"

namespace quill::terminal_signals {

namespace {

// Everything the handlers touch is a flag, the wake pipe or the bytes and
// modes prepared for an emergency reset: they call only write(2),
// tcsetattr(3) and _exit(2), which are safe inside a signal handler.
volatile sig_atomic_t resize_flag = 0;
volatile sig_atomic_t stop_request = 0;   // the signal that asked the program to end
volatile sig_atomic_t request_taken = 0;  // the normal flow is ending the program
volatile sig_atomic_t suspend_flag = 0;
int wake_pipe[2] = {-1, -1};

// Prepared for the crash handlers: nothing in them allocates.
int reset_fd = -1;
termios reset_modes{};
bool have_reset_modes = false;
char reset_bytes[512];
std::size_t reset_length = 0;

constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGQUIT, SIGBUS, SIGFPE, SIGILL};
constexpr int flag_signals[] = {SIGINT, SIGWINCH, SIGTSTP, SIGCONT};
// Signals whose default is to end the process, and which a user, a
// supervisor or a resource limit sends to ask for an end: the program ends
// on its normal flow, with the terminal restored and unsaved text kept.
constexpr int fixed_stop_signals[] = {
    SIGHUP,    SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
    SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGPWR,  SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Ignored for the whole process (install_process_policy); held back too
// while the program ends.
constexpr int write_failure_signals[] = {SIGPIPE, SIGXFSZ};

constexpr std::size_t most_stop_signals = std::size(fixed_stop_signals) + 64;
int stop_signals[most_stop_signals];
std::size_t stop_signal_count = 0;

struct sigaction saved_crash[std::size(crash_signals)];
struct sigaction saved_flag[std::size(flag_signals)];
struct sigaction saved_stop[most_stop_signals];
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
    case SIGINT: break_state::note_break(); break;
    case SIGWINCH:
    case SIGCONT:  // after a stop the terminal may show anything: draw it all
      resize_flag = 1;
      break;
    case SIGTSTP: suspend_flag = 1; break;
    default: break;
  }
  wake();
}

void on_stop_signal(int sig) {
  if (request_taken != 0) return;  // the program is ending already
  // A second request while the first is still unanswered: the program is
  // not reading keys, so end it here.
  if (stop_request != 0) {
    emergency_reset();
    ::_exit(128 + sig);
  }
  stop_request = sig;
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

void list_stop_signals() {
  stop_signal_count = 0;
  for (const int sig : fixed_stop_signals) stop_signals[stop_signal_count++] = sig;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && stop_signal_count < most_stop_signals; ++sig)
    stop_signals[stop_signal_count++] = sig;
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
  list_stop_signals();
  struct sigaction flag_action {};
  flag_action.sa_handler = on_flag_signal;
  sigemptyset(&flag_action.sa_mask);
  for (const int sig : flag_signals) sigaddset(&flag_action.sa_mask, sig);
  flag_action.sa_flags = 0;  // no SA_RESTART: a blocking read wakes up
  for (std::size_t i = 0; i < std::size(flag_signals); ++i)
    ::sigaction(flag_signals[i], &flag_action, &saved_flag[i]);

  struct sigaction stop_action {};
  stop_action.sa_handler = on_stop_signal;
  sigemptyset(&stop_action.sa_mask);
  for (std::size_t i = 0; i < stop_signal_count; ++i)
    sigaddset(&stop_action.sa_mask, stop_signals[i]);
  stop_action.sa_flags = 0;
  for (std::size_t i = 0; i < stop_signal_count; ++i)
    ::sigaction(stop_signals[i], &stop_action, &saved_stop[i]);

  struct sigaction crash_action {};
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
  for (std::size_t i = 0; i < stop_signal_count; ++i)
    ::sigaction(stop_signals[i], &saved_stop[i], nullptr);
  for (std::size_t i = 0; i < std::size(crash_signals); ++i)
    ::sigaction(crash_signals[i], &saved_crash[i], nullptr);
  for (int& fd : wake_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  reset_fd = -1;
  resize_flag = 0;
  stop_request = 0;
  request_taken = 0;
  suspend_flag = 0;
  installed = false;
}

int wake_fd() { return wake_pipe[0]; }

Pending take() {
  char drain[64];
  while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], drain, sizeof drain) > 0) {
  }
  Pending p;
  p.resize = resize_flag != 0;
  p.stop_request = stop_request;
  p.suspend = suspend_flag != 0;
  // From here the normal flow ends the program; later requests change nothing.
  if (p.stop_request != 0) request_taken = 1;
  resize_flag = 0;
  suspend_flag = 0;
  return p;
}

void note_ending() { request_taken = 1; }

void hold_for_ending() {
  request_taken = 1;
  if (stop_signal_count == 0) list_stop_signals();
  sigset_t held;
  sigemptyset(&held);
  for (std::size_t i = 0; i < stop_signal_count; ++i) sigaddset(&held, stop_signals[i]);
  for (const int sig : write_failure_signals) sigaddset(&held, sig);
  for (const int sig : {SIGINT, SIGQUIT, SIGTSTP}) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, nullptr);
}

void stop_self() {
  struct sigaction default_action {
  }, ours{};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(SIGTSTP, &default_action, &ours);
  sigset_t tstp, old;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, &old);
  // Nothing held while stopped, however long that is.
  before_waiting_for_input();
  ::raise(SIGTSTP);  // stops here until SIGCONT
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
}

void ignore_interrupts(bool ignore) {
  static struct sigaction saved_int, saved_quit;
  if (ignore) {
    struct sigaction ign {};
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
