// What the editor keeps from one call to the next: the auxiliary scratch
// text (F7/F8), the clipboard shared by every editor window, and the last
// search and replacement; and the user's settings for the editor, set once
// when the program starts. The program holds one for its whole run and
// hands it to every edit_text (EditRequest::memory).
#pragma once

#include <string>

namespace quill {

struct EditorMemory {
  std::string aux_text;
  std::string clipboard;
  std::string last_search;
  std::string last_replacement;
  int tab_width = 8;                // columns between tab stops
  bool terminal_clipboard = false;  // copy and cut also reach the terminal's clipboard
};

}  // namespace quill
