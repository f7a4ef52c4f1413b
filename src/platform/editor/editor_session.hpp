// One editor in one window: reads keystrokes, turns them into commands on
// the EditorCore, asks for find, replace and line numbers in its header row,
// opens the help popup and the auxiliary editor, and redraws after each key.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/editor/edit_text.hpp"
#include "platform/editor/editor_core.hpp"
#include "platform/editor/editor_state.hpp"
#include "platform/editor/editor_view.hpp"
#include "platform/keys/keyboard.hpp"

namespace quill {

class Console;

// stopped: Alt-X, where the request offers it; the text is dropped as after Esc.
enum class EditorOutcome { going, saved, abandoned, stopped };

class EditorSession;

// One row of the editor's key table: the key, its name as the help and the
// manual give it, whether it changes the text (refused in a view-only
// editor), what it does, and whether the editor ends after it. A key with
// Shift held that has no row of its own runs the row of the key without
// Shift (Shift + movement selects). Printable characters and pastes are
// typed; they change the text too.
struct EditorKeyBinding {
  KeyEvent key;
  const char* name;
  bool edits;
  void (*run)(EditorSession& session, const KeyEvent& key);
  EditorOutcome ends = EditorOutcome::going;
};
const std::vector<EditorKeyBinding>& editor_key_table();

// The header's notice after typed or pasted characters that code page 437
// lacks: how many, then the first few as "character, arrow, what stands for
// it", in code page 437 bytes: "2 characters replaced: U+00F8\x1Ao
// U+0141\x1AL" (\x1A is the code page's arrow). A letter or sign the code
// page has from 128 up stands as itself.
std::string replacement_notice(std::size_t replaced,
                               const std::vector<cp437::Replacement>& examples);

// Window numbers of the editor's own windows.
inline constexpr int aux_window_number = 90;

class EditorSession {
 public:
  // nested: an auxiliary editor, which opens no auxiliary editor of its own.
  EditorSession(Console& console, const EditRequest& request, bool nested = false);

  // Runs until F10 or Esc; throws InputExhausted when scripted keys run out.
  EditorOutcome run();
  // One keystroke.
  EditorOutcome handle(const KeyEvent& key);
  void draw();

  EditorCore& core() { return core_; }
  // The text F2 last stored, if it stored any.
  const std::optional<std::string>& stored_text() const { return stored_text_; }
  bool view_only() const { return labels_.view_only; }

 private:
  friend struct EditorKeyCommands;
  void handle_mouse(const KeyEvent& key);
  KeyEvent next_key();
  std::optional<std::string> prompt(const std::string& label, std::string input);
  void find(bool again);
  void replace();
  void go_to_line();
  bool take_block();
  void copy_block();
  void cut_block();
  void paste_clipboard();
  void share_clipboard();
  void cut_line();
  void auxiliary_edit(bool copy_back);
  void refuse_in_view();
  void save_and_go_on();
  // The text through save_, and what the top row says of it.
  SaveResult store_text();

  Console& console_;
  std::string help_file_;
  std::function<SaveResult(const std::string&)> save_;
  bool saves_on_f10_;
  std::function<void()> on_key_;
  bool offers_stop_;
  std::optional<std::string> stored_text_;
  bool nested_;
  EditorLabels labels_;
  EditorGeometry geometry_;
  std::uint8_t text_attr_;
  EditorMemory own_memory_;  // used when the request brings none
  EditorMemory& memory_;
  EditorCore core_;
  std::string notice_;          // shown in the header until the next key
  bool cutting_lines_ = false;  // the last command was Ctrl-K: the next one adds to the clipboard
  bool was_cutting_ = false;    // cutting_lines_ as it was before this key
  bool dragging_ = false;       // the left button went down on the text and is held
};

}  // namespace quill
