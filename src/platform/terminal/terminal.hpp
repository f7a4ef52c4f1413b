// Running the program on a real terminal through ncursesw.
#pragma once

#include <functional>
#include <string>

#include "platform/base/settings.hpp"
#include "platform/screen/console.hpp"

namespace quill {

// Sets up the locale, the terminal (ncurses for output, the terminal's bytes
// decoded into PC keystrokes for input) and the signal handlers, runs
// program(console), and leaves the terminal as it was found on every way out.
// A PlatformError becomes "quillery: error NNNN: message" on standard error
// and status 1; a ProgramExit becomes its status (and its message, if any).
// Other ends: a signal that asks for an end 128 + its number (SIGHUP 129,
// SIGTERM 143), an exhausted redirected input 1, an uncaught exception 70;
// crash signals reset the terminal and take their default course. On every
// end but a normal one the editor's unsaved text, or the text a failed save
// was storing, goes to a rescue file once the terminal is restored, and the
// report line names it. From the end of program(console) until the process
// exits, the signals that would end it are held (terminal_signals).
// Only the character type follows the user's locale (UTF-8, else C.UTF-8);
// numbers keep the C format. Returns the exit status for main.
int run_on_terminal(const PlatformSettings& settings, const std::function<void(Console&)>& program);

// "quillery: error NNNN: message", and the same printed on standard error.
std::string platform_error_line(int code, const char* message);
void report_platform_error(int code, const char* message);

}  // namespace quill
