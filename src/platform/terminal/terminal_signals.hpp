// The signals the program takes while it runs on a terminal.
//
// Handlers only set flags and wake the keyboard's wait through a pipe; the
// keyboard then acts on them in the program's normal flow. SIGINT is noted
// as a Ctrl-Break; SIGTSTP stops the program once the terminal is given
// back. The signals that ask the program to end (SIGHUP, SIGTERM, SIGUSR1,
// SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP, SIGPWR,
// SIGIO, SIGSTKFLT and the real-time signals) are answered on the normal
// flow too: terminal restored, unsaved text kept, exit status 128 + the
// signal; a second one before the first is answered ends the program from
// the handler, with the terminal restored. SIGPIPE and SIGXFSZ are not
// the terminal's: the process ignores them from main on (process_policy.hpp).
// The crash signals (SIGSEGV,
// SIGABRT, SIGQUIT, SIGBUS, SIGFPE, SIGILL) restore the terminal from
// within the handler, with bytes and modes prepared beforehand, and then
// take their default course.
#pragma once

#include <termios.h>

#include <string_view>

namespace quill::terminal_signals {

struct Pending {
  bool resize = false;
  int stop_request = 0;  // the signal that asked the program to end; 0: none
  bool suspend = false;  // SIGTSTP: the user's shell wants the terminal
};

// The state the terminal is put back into when the program crashes.
void prepare_emergency_reset(int tty_fd, const termios& modes, std::string_view reset_bytes);

void install();
void uninstall();

// Readable whenever a signal came since the last take().
int wake_fd();
// The signals that came since the last call; drains the wake pipe. Once a
// stop request has been taken, further requests are ignored.
Pending take();

// The program is ending on its normal flow: later requests to end are
// ignored by the handlers.
void note_ending();

// The same, and from now until the process exits the signals that ask for
// an end, SIGINT, SIGQUIT, SIGTSTP, SIGPIPE and SIGXFSZ stay blocked, even
// after uninstall() has put the old handlers back: the last steps (the
// rescue file, the report) are not cut short, and their writes fail with
// an error instead of a signal.
void hold_for_ending();

// While a shell runs, SIGINT and SIGQUIT belong to it.
void ignore_interrupts(bool ignore);

// Stops the program as SIGTSTP would have, until SIGCONT.
void stop_self();

// Puts the terminal back as prepared; async-signal-safe.
void emergency_reset();

}  // namespace quill::terminal_signals
