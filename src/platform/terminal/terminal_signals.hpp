// The signals the program takes while it runs on a terminal.
//
// Handlers only set flags and wake the keyboard's wait through a pipe; the
// keyboard then acts on them in the program's normal flow. SIGINT is noted as
// a Ctrl-Break; SIGTSTP stops the program once the terminal is given back. The crash signals (SIGSEGV, SIGABRT, SIGQUIT, SIGBUS, SIGFPE,
// SIGILL) restore the terminal from within the handler, with bytes and modes
// prepared beforehand, and then take their default course.
#pragma once

#include <termios.h>

#include <string_view>

namespace quill::terminal_signals {

struct Pending {
  bool resize = false;
  bool terminate = false;  // SIGTERM
  bool hangup = false;     // SIGHUP
  bool stop = false;       // SIGTSTP: the user's shell wants the terminal
};

// The state the terminal is put back into when the program crashes.
void prepare_emergency_reset(int tty_fd, const termios& modes, std::string_view reset_bytes);

void install();
void uninstall();

// Readable whenever a signal came since the last take().
int wake_fd();
// The signals that came since the last call; drains the wake pipe.
Pending take();

// While a shell runs, SIGINT and SIGQUIT belong to it.
void ignore_interrupts(bool ignore);

// Stops the program as SIGTSTP would have, until SIGCONT.
void stop_self();

// Puts the terminal back as prepared; async-signal-safe.
void emergency_reset();

}  // namespace quill::terminal_signals
