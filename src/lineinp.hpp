// A one-line input box in window 81: a prompt and a field in which the user
// edits a text. Gives the text after Enter or F10, nothing after Esc; the
// window is closed again either way.
#pragma once

#include <optional>
#include <string>

namespace quill {

class Console;

std::optional<std::string> line_input(Console& console, int row, int col, int width, int text_attr,
                                      int frame_attr, const std::string& prompt,
                                      const std::string& initial);

// Whether the input is in insert mode; kept for the whole run. For tests.
bool line_input_insert_mode();
// The text and first shown index of the last input, left behind after it
// ended. For tests.
struct LineInputState {
  std::string text;
  int first = 0;
  bool operator==(const LineInputState&) const = default;
};
LineInputState line_input_last_state();
void reset_line_input_state();  // back to the state at program start

}  // namespace quill
