// Running the program on a real terminal through ncursesw.
#pragma once

#include <functional>

#include "platform/screen/console.hpp"
#include "platform/base/settings.hpp"

namespace quill {

// Sets up the locale, the terminal (ncurses for output, the terminal's bytes
// decoded into PC keystrokes for input) and the signal handlers, runs
// program(console), and leaves the terminal as it was found on every way out.
// A PlatformError becomes "quillery: error NNNN: message" on standard error
// and status 1; a ProgramExit becomes its status (and its message, if any).
// Other ends: SIGTERM 143 and SIGHUP 129 (unsaved editor text rescued
// first), an exhausted redirected input 1, an uncaught exception 70; crash
// signals reset the terminal and take their default course.
// Only the character type follows the user's locale (UTF-8, else C.UTF-8);
// numbers keep the C format. Returns the exit status for main.
int run_on_terminal(const PlatformSettings& settings,
                    const std::function<void(Console&)>& program);

// Prints "quillery: error NNNN: message" on standard error.
void report_platform_error(int code, const char* message);

}  // namespace quill
