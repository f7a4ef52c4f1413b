// The signals that ask a command-line write to end.
//
// A write from the command line holds text that is nowhere else yet: what
// it read of standard input, or the whole text once read. SIGHUP, SIGTERM,
// SIGINT, SIGQUIT, SIGUSR1, SIGXCPU and the other signals the screens take
// as a request to end (SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGSYS,
// SIGTRAP, SIGPWR, SIGIO, SIGSTKFLT, the real-time signals) must not end
// such a process where it stands. While a WriteHold lives, their handlers
// only note the first signal and make a pipe readable; the reading loop
// stops on that pipe, and the write looks at the flag at its safe points
// (before it opens the store, before its transaction, after its commit), so
// a transaction always finishes or rolls back whole, and what was read goes
// to a rescue file. The handlers have no SA_RESTART: a blocking call
// returns EINTR. Without a hold the same handlers give each signal its
// default course, so a reading option ends on them as it always did.
#pragma once

#include <string>

namespace quill::write_signals {

// Keeps the signals from ending the process while it lives: main makes one
// for every request that writes, before the request runs. The handlers are
// installed by the first hold, for the rest of the process's life.
class WriteHold {
 public:
  WriteHold();
  ~WriteHold();
  WriteHold(const WriteHold&) = delete;
  WriteHold& operator=(const WriteHold&) = delete;
};

// The first signal that came while a hold lived; 0 for none.
int received();

// Readable from the moment a signal came while a hold lived (and from then
// on: it is never drained); -1 when no hold was ever made or no pipe could
// be made.
int wake_fd();

// Blocks every one of the signals for the rest of the process's life, and
// gives the signal received before that (0: none): the status a run ends
// with is then settled, and no later signal can change it.
int block_until_exit();

// "SIGTERM", "SIGRTMIN+3", ...
std::string signal_name(int sig);

// "ended by SIGTERM", the start of the message a write ends with.
std::string ended_by(int sig);

}  // namespace quill::write_signals
