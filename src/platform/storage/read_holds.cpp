#include "platform/storage/read_holds.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace quill {

namespace {

std::atomic<int> holds{0};
std::atomic<bool> stop_asked{false};
std::atomic<bool> handler_installed{false};

// Stops the whole process (every thread) until SIGCONT. SIGSTOP, unlike
// SIGTSTP, reaches it whatever any thread's mask or handler.
void stop_now() noexcept { ::kill(::getpid(), SIGSTOP); }

void on_terminal_stop(int) {
  const int saved = errno;
  stop_asked.store(true);
  if (holds.load() == 0 && stop_asked.exchange(false)) stop_now();
  errno = saved;
}

// SQLite's lock bytes in a rollback-journal store (os_unix.c): the pending
// byte at 1 GB, the reserved byte after it, then the readers' shared range.
constexpr off_t pending_byte = 0x40000000;

}  // namespace

void read_hold_begun() noexcept { holds.fetch_add(1); }

void read_hold_ended() noexcept {
  if (holds.fetch_sub(1) == 1 && stop_asked.load() && stop_asked.exchange(false)) stop_now();
}

int read_holds_under_way() noexcept { return holds.load(); }

namespace {
std::atomic<unsigned long> given_back{0};
}  // namespace

void note_read_given_back() noexcept { given_back.fetch_add(1); }

unsigned long reads_given_back() noexcept { return given_back.load(); }

void stop_only_between_reads() {
  if (handler_installed.load()) return;
  struct sigaction now {};
  if (::sigaction(SIGTSTP, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
  struct sigaction ours {};
  ours.sa_handler = on_terminal_stop;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_RESTART;
  if (::sigaction(SIGTSTP, &ours, nullptr) == 0) handler_installed.store(true);
}

bool stop_waits() noexcept { return stop_asked.load(); }

bool writer_waits_on(int fd) noexcept {
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = pending_byte;
  probe.l_len = 1;
  // Only a write lock there conflicts with a read lock: the pending lock of
  // a writer on its way to commit. Readers take it for reading, briefly.
  if (::fcntl(fd, F_GETLK, &probe) != 0) return false;
  return probe.l_type == F_WRLCK;
}

}  // namespace quill
