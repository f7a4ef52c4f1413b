// A headless editor run: the main window (22x78 inside its frame) on a
// screen model, keys from a script, and what edit_text gave back.
#pragma once

#include <string>
#include <string_view>

#include "platform/editor/edit_text.hpp"
#include "platform/editor/editor_state.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"

namespace quill::testing {

inline constexpr int main_attr = 0x70;
inline constexpr int main_frame_attr = 0x71;

struct EditorHarness {
  Screen screen;
  ScriptedKeyboard keys;
  Console console;
  EditorMemory memory;  // what the editor keeps from one edit to the next

  EditorHarness() : console(screen, keys) {
    screen.open_window(1, main_attr, main_frame_attr, "", 0, 0, 24, 80);
  }

  // Screen rows of the editor in the main window: the header row and the
  // first text row.
  static constexpr int header_row = 1;
  static constexpr int first_text_row = 2;

  std::string text_row(int i) const { return screen.row_text(first_text_row + i).substr(1, 78); }
  std::string header() const { return screen.row_text(header_row).substr(1, 78); }

  EditResult edit(EditRequest request, std::string_view script) {
    keys.type(script);
    if (!request.memory) request.memory = &memory;
    return edit_text(console, request);
  }
};

inline EditRequest request_for(std::string text, std::size_t start = 0) {
  EditRequest r;
  r.text = std::move(text);
  r.start_pos = start;
  r.header2 = "notes";
  r.help_file = "NO-SUCH-HELP.HLP";
  return r;
}

}  // namespace quill::testing
