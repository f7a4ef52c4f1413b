#include "platform/base/write_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace quill::write_signals {

namespace {

struct NamedSignal {
  int sig;
  const char* name;
};

constexpr NamedSignal fixed_signals[] = {
    {SIGHUP, "SIGHUP"},       {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},
    {SIGUSR1, "SIGUSR1"},     {SIGXCPU, "SIGXCPU"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGSYS, "SIGSYS"},   {SIGTRAP, "SIGTRAP"},
    {SIGPWR, "SIGPWR"},       {SIGIO, "SIGIO"},
#ifdef SIGSTKFLT
    {SIGSTKFLT, "SIGSTKFLT"},
#endif
};

// Only these are touched by the handler: a counter, a flag and the pipe.
volatile sig_atomic_t holds = 0;
volatile sig_atomic_t first_signal = 0;
int wake_pipe[2] = {-1, -1};
bool installed = false;

void on_signal(int sig) {
  const int saved_errno = errno;
  if (holds == 0) {
    // Nothing held: the signal's own course, as if no handler were there.
    // It is blocked while the handler runs, so raise() leaves it pending
    // and it takes effect on the return.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(sig, &default_action, nullptr);
    ::raise(sig);
    errno = saved_errno;
    return;
  }
  if (first_signal == 0) first_signal = sig;
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

// Every signal of the list: the fixed ones and the real-time ones.
template <class Visit>
void for_each_signal(Visit&& visit) {
  for (const NamedSignal& named : fixed_signals) visit(named.sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) visit(sig);
}

sigset_t signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_signal([&set](int sig) { sigaddset(&set, sig); });
  return set;
}

void install() {
  if (installed) return;
  installed = true;
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_mask = signal_set();  // one handler at a time
  action.sa_flags = 0;            // no SA_RESTART: a blocking read wakes up
  for_each_signal([&action](int sig) {
    struct sigaction before {};
    // A signal ignored when the program started (nohup's SIGHUP) stays so.
    if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
    ::sigaction(sig, &action, nullptr);
  });
}

}  // namespace

WriteHold::WriteHold() {
  install();
  holds = holds + 1;
}

WriteHold::~WriteHold() { holds = holds - 1; }

int received() { return first_signal; }

int wake_fd() { return wake_pipe[0]; }

int block_until_exit() {
  const sigset_t set = signal_set();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  return first_signal;
}

std::string signal_name(int sig) {
  for (const NamedSignal& named : fixed_signals)
    if (named.sig == sig) return named.name;
  if (sig >= SIGRTMIN && sig <= SIGRTMAX)
    return sig == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
  return "signal " + std::to_string(sig);
}

std::string ended_by(int sig) { return "ended by " + signal_name(sig); }

}  // namespace quill::write_signals
