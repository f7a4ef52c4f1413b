// The screen as the program sets it up at start-up (status line, shadow
// window, main window), with a scripted keyboard, for driving the dialogs
// headless.
#pragma once

#include <string>

#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "tools/status.hpp"

namespace quill::testing {

struct Desk {
  Screen screen;
  ScriptedKeyboard keys;
  Console console{screen, keys};

  explicit Desk(bool with_shadow = true) {
    show_status_line(screen, 14, " Press any key to begin");
    if (with_shadow) screen.open_window(20, 0x00, 0, "", 10, 10, 1, 1);
    screen.open_window_styled(1, 0x70, 0x71, "", 0, 0, 24, 80, true, title_centred, double_frame);
    screen.write_text("Main window text");
  }

  // Row r of the current window's interior, as shown on the screen.
  std::string shown_row(int r) const {
    const ScreenRect in = screen.interior_rect();
    return screen.row_text(in.row + r).substr(std::size_t(in.col), std::size_t(in.width));
  }
  // The attribute of a cell of the current window's interior, as shown.
  int shown_attr(int r, int c) const {
    const ScreenRect in = screen.interior_rect();
    return screen.cell(in.row + r, in.col + c).attr;
  }
};

}  // namespace quill::testing
