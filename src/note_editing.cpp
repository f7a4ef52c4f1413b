#include "note_editing.hpp"

#include "platform/editor/edit_text.hpp"
#include "platform/screen/console.hpp"
#include "platform/base/rescue.hpp"
#include "runo.hpp"
#include "tools/status.hpp"
#include "utilpred.hpp"

namespace quill {

namespace {

constexpr std::string_view name_prompt_status =
    " Enter RUNO File Name or <Enter> for menu, F10 to execute, <Esc> for main menu";
constexpr std::string_view editor_status =
    " F1-Help, F7-Aux.Edit(copy), F8-Aux.Edit, F10-Save & Exit, <Esc>-Exit";

// Runs the editor over one note's text in the current window (the main
// window) and clears the window when the user leaves it.
EditResult edit_in_main_window(Console& console, const std::string& name, const std::string& text) {
  set_status_text(console.screen(), editor_status);
  EditRequest request;
  request.text = text;
  request.header2 = name;
  request.help_file = help_file_name;
  EditResult result = edit_text(console, request);
  console.screen().clear_window();
  return result;
}

// While a save runs, its text is the one to keep if the save fails: the
// editor has returned and holds it no more.
RescueSource text_being_saved(const std::string& name, const std::string& text) {
  return [&name, &text] { return std::optional<RescueText>(RescueText{name, text}); };
}

}  // namespace

bool edit_notes_loop(Console& console, NoteStore& store) {
  Screen& screen = console.screen();
  for (;;) {
    set_status_text(screen, name_prompt_status);
    const auto name = prompt_box(console, "What File do you want to edit? ");
    if (!name) return false;  // Esc: back to the main menu, the shadow current
    set_status_text(screen, " ");
    screen.select_window(main_window);
    set_status_text(screen, " Use cursor keys & <Enter>");
    try_edit_note(console, store, *name);
  }
}

bool edit_note(Console& console, NoteStore& store, const std::string& name) {
  // An empty name: pick one of the stored names from the list.
  if (name.empty()) {
    if (!store.dba.first_key(store.note_index)) return false;
    const auto chosen = choose_note_name(console, store);
    if (!chosen) return false;
    try_edit_note(console, store, *chosen);
    return true;
  }

  // An existing note: store the text only when it was changed and saved.
  if (const auto ref = find_note(store, name)) {
    const std::string text = read_note_text(store, *ref);
    const EditResult result = edit_in_main_window(console, name, text);
    if (result.new_text == text) return false;
    if (result.status != 0) return false;
    const RescueGuard keep(text_being_saved(name, result.new_text));
    replace_note_text(store, *ref, result.new_text);
    return true;
  }

  // A new name: a note comes into being only with a saved, non-empty text.
  const EditResult result = edit_in_main_window(console, name, "");
  if (result.new_text.empty()) return false;
  if (result.status != 0) return false;
  const RescueGuard keep(text_being_saved(name, result.new_text));
  add_note(store, name, result.new_text);
  return true;
}

void try_edit_note(Console& console, NoteStore& store, const std::string& name) {
  (void)edit_note(console, store, name);
}

}  // namespace quill
