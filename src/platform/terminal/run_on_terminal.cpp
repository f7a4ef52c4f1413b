#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/base/fatal.hpp"
#include "platform/base/rescue.hpp"
#include "platform/base/visible_text.hpp"
#include "platform/screen/screen.hpp"
#include "platform/terminal/curses_port.hpp"
#include "platform/terminal/terminal.hpp"
#include "platform/terminal/terminal_signals.hpp"
#include "platform/terminal/tty_keyboard.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QUILL_ADDRESS_SANITIZER)
// ncurses keeps its cache of parsed terminfo strings (built with tsearch)
// until the process ends and offers no call that frees it without exiting.
extern "C" const char* __lsan_default_suppressions() { return "leak:tsearch\n"; }
#endif

namespace quill {

std::string platform_error_line(int code, const char* message) {
  char number[16];
  std::snprintf(number, sizeof number, "%04d", code);
  std::string line = std::string("quillery: error ") + number + ": " + message;
  // A damaged database: say what can still be done about it.
  if (code == error::not_a_database) line += "; " + damaged_database_advice;
  return line;
}

void report_platform_error(int code, const char* message) {
  // Messages quote paths, names and settings lines, which may hold anything.
  std::fprintf(stderr, "%s\n", visible_text(platform_error_line(code, message)).c_str());
}

int run_on_terminal(const PlatformSettings& settings,
                    const std::function<void(Console&)>& program) {
  if (::isatty(STDOUT_FILENO) == 0) {
    std::fputs("quillery: standard output is not a terminal\n", stderr);
    return 1;
  }
  const char* no_color = std::getenv("NO_COLOR");
  CursesPort port;
  // Every way out: the terminal first, then the unsaved text (when the end
  // may have cut an edit or a save short), then the one line of report.
  const auto finish = [&port](int status, std::string message, bool keep_unsaved) {
    terminal_signals::hold_for_ending();
    port.stop();
    if (keep_unsaved) {
      const std::string kept = rescue_report(write_rescue_file());
      if (!kept.empty()) message += (message.empty() ? "quillery: " : "; ") + kept;
    }
    // Messages quote paths, names and settings lines, which may hold anything.
    if (!message.empty()) std::fprintf(stderr, "%s\n", visible_text(message).c_str());
    return status;
  };
  try {
    port.start(no_color != nullptr && *no_color != '\0', settings.mouse,
               settings.colours == ColourChoice::pc);
    TtyKeyboard keyboard(STDIN_FILENO, port.terminal_keys(), ::isatty(STDIN_FILENO) != 0,
                         {[&port] { port.resized(); }, [&port] { port.hung_up(); },
                          [&port] {
                            port.suspend();
                            terminal_signals::stop_self();
                            port.resume();
                          }});
    keyboard.take_mouse_reports(settings.mouse);
    Screen screen;
    Console console(screen, keyboard, &port);
    program(console);
    return finish(0, {}, false);
  } catch (const ProgramExit& end) {
    return finish(end.status, end.message, end.keep_unsaved);
  } catch (const PlatformError& e) {
    return finish(1, platform_error_line(e.code(), e.what()), true);
  } catch (const InputExhausted&) {
    return finish(1, "quillery: the input ended", true);
  } catch (const std::exception& e) {
    return finish(70, std::string("quillery: internal error: ") + e.what(), true);
  } catch (...) {
    return finish(70, "quillery: internal error", true);
  }
}

}  // namespace quill
