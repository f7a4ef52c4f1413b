// The status line: window 83 on the last screen row, telling the user which
// keys apply. Changing it leaves the current window as it was.
#pragma once

#include <string_view>

#include "tools/fixed_layout.hpp"

namespace quill {

class Screen;

void show_status_line(Screen& screen, int attr, std::string_view text);
void set_status_text(Screen& screen, std::string_view text);
void remove_status_line(Screen& screen);

}  // namespace quill
