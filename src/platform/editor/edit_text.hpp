// The full-screen editor. It works in the current window (normally the main
// window, 22 rows of 78 columns inside its frame) and returns when the user
// presses F10 (status 0) or Esc (status 1, at once, with no question asked),
// or, where the caller asks for it, Alt-X (status 2: stop what called the
// editor). Where the caller can store the text, F2 and Ctrl-S store it and
// editing goes on; elsewhere they say that changes are not kept.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace quill {

class Console;
struct EditorMemory;

// The longest text the editor takes or builds; beyond it, error 2008. Window
// strings have their own, much smaller limit (Screen::max_string): the editor
// draws row by row and never hands a whole text to a window.
inline constexpr std::size_t max_edit_text = 64u * 1024u * 1024u;

// What a save the editor asked for came to.
enum class SaveResult {
  stored,      // the text is kept: the changed mark clears, the top row says "Saved"
  empty,       // nothing to keep (a new note still empty): the top row says so
  not_stored,  // the caller could not store it now and has said why: the text stays
               // changed, and F10 leaves the editor open
};

struct EditRequest {
  std::string text;
  std::string header1;
  std::string header2;  // the document name
  std::string message;
  std::size_t start_pos = 0;  // byte offset where the cursor starts
  std::string help_file;      // looked up in the current directory, then the data folder
  int edit_mode = 1;          // 1 edit, 0 view only
  int auto_indent = 1;
  int insert_mode = 1;
  int text_mode = 1;  // 1 wraps long lines at words on screen, 0 scrolls sideways
  // When not empty, the text to find (a search's word): it becomes the last
  // search, so the find prompt starts with it and F3 finds it. Nothing is
  // marked or moved until the user asks.
  std::string find_text;
  // F2 hands the text to save, which stores it as F10 would have. Without it
  // F2 does nothing.
  std::function<SaveResult(const std::string& text)> save;
  // With save: F10 stores the text through save before the editor ends, and
  // when save answers not_stored the editor stays as it is, text, cursor and
  // undo history included. Without it the caller stores what F10 returns.
  bool saves_on_f10 = false;
  // Called as each key reaches the editor, before it is handled: what the
  // caller shows outside the editor until the next key (the status line)
  // goes with it.
  std::function<void()> on_key;
  // Alt-X ends the editor with status 2, so that the caller stops a run of
  // editors (a search's matches). Without it Alt-X does nothing.
  bool offers_stop = false;
  // What the editor keeps for the whole run: the clipboard, the aux text and
  // the last search. Without it, nothing is kept from one call to the next.
  EditorMemory* memory = nullptr;
};

struct EditResult {
  std::string new_text;     // after Esc, the text last stored (by F2), else the one given
  std::size_t end_pos = 0;  // the cursor's byte offset
  int status = 1;           // 0 after F10, 1 after Esc, 2 after Alt-X (offers_stop)
  // After Esc or Alt-X, the text the editor held when it differed from the
  // one last stored (or given): the changes thrown away.
  std::optional<std::string> dropped;
};

EditResult edit_text(Console& console, const EditRequest& request);

}  // namespace quill
