// What the editor keeps from one call to the next: the auxiliary scratch
// text (F7/F8), the clipboard shared by every editor window, and the last
// search and replacement. The program holds one for its whole run and hands
// it to every edit_text (EditRequest::memory).
#pragma once

#include <string>

namespace quill {

struct EditorMemory {
  std::string aux_text;
  std::string clipboard;
  std::string last_search;
  std::string last_replacement;
};

}  // namespace quill
