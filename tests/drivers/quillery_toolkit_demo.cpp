// A small program on the real terminal for the end-to-end tests of the
// toolkit: the title box, then a centred menu whose items open a scrolling
// list of names, a one-line input box, or leave. What was chosen or typed is
// written into the main window.
#include <cstdio>
#include <string>
#include <vector>

#include "lineinp.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/process_policy.hpp"
#include "platform/base/settings.hpp"
#include "platform/screen/console.hpp"
#include "platform/terminal/terminal.hpp"
#include "tools/bios.hpp"
#include "tools/status.hpp"
#include "utilpred.hpp"

namespace {

std::vector<std::string> names(int count) {
  std::vector<std::string> out;
  char buffer[16];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(buffer, sizeof buffer, "Name %02d", i);
    out.emplace_back(buffer);
  }
  return out;
}

void demo(quill::Console& console) {
  quill::Screen& screen = console.screen();
  quill::set_border_colour(console, 9);
  quill::show_status_line(screen, 14, " Press any key to begin");
  screen.open_window(20, 0x00, 0, "", 10, 10, 1, 1);
  screen.open_window_styled(1, 0x70, 0x71, "", 0, 0, 24, 80, true, quill::title_centred,
                            quill::double_frame);
  quill::show_title_screen(console);
  std::string message;
  for (;;) {
    screen.select_window(1);
    screen.clear_window();
    screen.write_text(message);
    quill::set_status_text(screen, " Use cursor keys and <Enter>");
    const auto choice = quill::centred_menu(
        console, 20, 30, 30, {" Pick a name ", " Type a name ", " Leave "}, "Toolkit demo");
    if (choice == 1) {
      quill::set_status_text(screen, " Select a name");
      const auto picked = quill::centred_menu(console, 20, 30, 25, names(30), " Select File Name ");
      const auto name = quill::nth_item(picked.value_or(0), names(30));
      message = name ? "Chosen: " + *name : "No name chosen";
    } else if (choice == 2) {
      quill::set_status_text(screen, " Type a name and press <Enter>");
      const auto typed = quill::prompt_box(console, "What File do you want to edit? ");
      message = typed ? "Typed: [" + *typed + "]" : "Cancelled";
    } else if (choice == 3) {
      return;
    } else {
      message = "Menu left with Escape";
    }
  }
}

}  // namespace

int main() {
  quill::install_process_policy();
  return quill::run_on_terminal(quill::PlatformSettings{}, [](quill::Console& console) {
    demo(console);
    quill::exit_program();
  });
}
