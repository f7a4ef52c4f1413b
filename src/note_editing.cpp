#include "note_editing.hpp"

#include <optional>
#include <string>
#include <utility>

#include "note_versions.hpp"
#include "platform/base/rescue.hpp"
#include "platform/editor/edit_text.hpp"
#include "platform/screen/console.hpp"
#include "tools/status.hpp"
#include "utilpred.hpp"

namespace quill {

std::optional<std::string> choose_note_name(Console& console, NoteStore& store) {
  const TextList names = collect_distinct_note_names(store);
  set_status_text(console.screen(), " Use arrow keys and <Enter> to make selection ");
  const auto chosen =
      centred_menu(console, menu_rows, menu_attr, prompt_frame_attr, names, " Select File Name ");
  if (!chosen) return std::nullopt;
  return nth_item(*chosen, names);
}

namespace {

constexpr std::string_view name_prompt_status =
    " Enter RUNO File Name or <Enter> for menu, F10 to execute, <Esc> for main menu";
constexpr std::string_view editor_status =
    " F1-Help, F7-Aux.Edit(copy), F8-Aux.Edit, F10-Save & Exit, <Esc>-Exit";

// A name as one word of a shell command line: bare when it is plain, in
// single quotes otherwise.
std::string shell_word(std::string_view name) {
  const bool plain = !name.empty() && name.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789._-+/:@%,") == std::string_view::npos;
  if (plain) return std::string(name);
  std::string word = "'";
  for (const char c : name) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// A stored text the editor cannot take (an earlier version stored it): it
// is left as it is, and the user learns where to get it.
void say_too_long_to_edit(Console& console, const std::string& name) {
  message_box(console, " Too long to edit ",
              {"This note is over 64 MiB, too long to edit; it stays as it is.",
               "From the shell its text is given by", "  quillery --print " + shell_word(name)});
}

// While a save runs, its text is the one to keep if the save fails: after
// F10 the editor has returned and holds it no more.
RescueSource text_being_saved(const std::string& name, const std::string& text) {
  return [&name, &text] { return std::optional<RescueText>(RescueText{name, text}); };
}

// The note being edited as the store holds it, and the one way its text is
// written, for F2 and F10 alike: an existing note only when its text changed,
// a new one only when its text is not empty (after which it exists).
class NoteWriter {
 public:
  NoteWriter(NoteStore& store, std::string name, std::optional<RecordRef> ref, std::string stored)
      : store_(store), name_(std::move(name)), ref_(ref), stored_(std::move(stored)) {}

  // False when nothing is stored: a new note still empty.
  bool store(const std::string& text) {
    const RescueGuard keep(text_being_saved(name_, text));
    if (ref_) {
      if (text != stored_) {
        replace_note_text(store_, name_, *ref_, text, VersionEvent::saved);
        stored_ = text;
        wrote_ = true;
      }
      return true;
    }
    if (text.empty()) return false;
    add_note(store_, name_, text);
    ref_ = find_note(store_, name_);
    stored_ = text;
    wrote_ = true;
    return true;
  }
  bool wrote() const { return wrote_; }

 private:
  NoteStore& store_;
  std::string name_;
  std::optional<RecordRef> ref_;
  std::string stored_;
  bool wrote_ = false;
};

// Runs the editor over one note's text in the current window (the main
// window), storing it on F2 and F10, and clears the window when the user
// leaves it. True when the note was written.
bool edit_in_main_window(Console& console, NoteWriter& writer, const std::string& name,
                         const std::string& text, EditorMemory& editor) {
  set_status_text(console.screen(), editor_status);
  EditRequest request;
  request.text = text;
  request.header2 = name;
  request.help_file = help_file_name;
  request.save = [&writer](const std::string& now) { return writer.store(now); };
  request.memory = &editor;
  const EditResult result = edit_text(console, request);
  console.screen().clear_window();
  if (result.status == 0) writer.store(result.new_text);
  return writer.wrote();
}

}  // namespace

bool edit_notes_loop(Console& console, NoteStore& store, EditorMemory& editor) {
  Screen& screen = console.screen();
  for (;;) {
    set_status_text(screen, name_prompt_status);
    const auto name = prompt_box(console, "What File do you want to edit? ");
    if (!name) return false;  // Esc: back to the main menu, the shadow current
    set_status_text(screen, " ");
    screen.select_window(main_window);
    set_status_text(screen, " Use cursor keys & <Enter>");
    try_edit_note(console, store, *name, editor);
  }
}

bool edit_note(Console& console, NoteStore& store, const std::string& name, EditorMemory& editor) {
  // An empty name: pick one of the stored names from the list.
  if (name.empty()) {
    if (!store.dba.first_key(store.note_index)) return false;
    const auto chosen = choose_note_name(console, store);
    if (!chosen) return false;
    try_edit_note(console, store, *chosen, editor);
    return true;
  }

  // An existing note: its text is stored only when it was changed and saved.
  if (const auto ref = find_note(store, name)) {
    std::string text = read_note_text(store, *ref);
    if (text.size() > max_edit_text) {
      say_too_long_to_edit(console, name);
      return false;
    }
    NoteWriter writer(store, name, ref, text);
    return edit_in_main_window(console, writer, name, text, editor);
  }

  // A new name: a note comes into being only with a saved, non-empty text.
  NoteWriter writer(store, name, std::nullopt, "");
  return edit_in_main_window(console, writer, name, "", editor);
}

void try_edit_note(Console& console, NoteStore& store, const std::string& name,
                   EditorMemory& editor) {
  (void)edit_note(console, store, name, editor);
}

}  // namespace quill
