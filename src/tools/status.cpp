#include "tools/status.hpp"

#include "platform/screen/screen.hpp"

namespace quill {

namespace {

constexpr int status_row = 24;

// Puts text into the one 80-cell field of the status window, which must be
// the current window: cut after 80 characters, padded with blanks.
void write_status_field(Screen& screen, std::string_view text) {
  screen.write_field(0, 0, screen_cols, text);
}

}  // namespace

void show_status_line(Screen& screen, int attr, std::string_view text) {
  const int saved = screen.current_window();
  screen.open_window(status_window, attr, 0, "", status_row, 0, 1, screen_cols);
  write_status_field(screen, text);
  screen.select_window(saved);
}

void set_status_text(Screen& screen, std::string_view text) {
  const int saved = screen.current_window();
  screen.select_window(status_window);
  write_status_field(screen, text);
  screen.select_window(saved);
}

void remove_status_line(Screen& screen) {
  const int saved = screen.current_window();
  screen.select_window(status_window);
  screen.close_window();
  screen.select_window(saved);
}

}  // namespace quill
