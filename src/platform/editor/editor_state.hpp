// What the editor keeps from one call to the next for the whole run: the
// auxiliary scratch text (F7/F8), the clipboard shared by every editor
// window, and the last search and replacement.
#pragma once

#include <string>

namespace quill {

struct EditorMemory {
  std::string aux_text;
  std::string clipboard;
  std::string last_search;
  std::string last_replacement;
};

EditorMemory& editor_memory();
// Forgets everything (a fresh run; used by tests).
void reset_editor_memory();

}  // namespace quill
