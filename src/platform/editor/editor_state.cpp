/*
 * Keeps one memory, built on first use; a reset leaves references to it valid.
 */
#include "platform/editor/editor_state.hpp"

namespace quill {

EditorMemory& editor_memory() {
  static EditorMemory memory;
  return memory;
}

void reset_editor_memory() { editor_memory() = EditorMemory{}; }

}  // namespace quill
