#include "note_editing.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "note_versions.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/rescue.hpp"
#include "platform/editor/edit_text.hpp"
#include "platform/screen/console.hpp"
#include "save_notices.hpp"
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

// A stored text the editor cannot take (an earlier version stored it): it
// is left as it is, and the user learns where to get it.
void say_too_long_to_edit(Console& console, const std::string& name) {
  message_box(console, " Too long to edit ",
              {"This note is over 64 MiB, too long to edit; it stays as it is.",
               "From the shell its text is given by", "  quillery --print " + shell_word(name)});
}

// While a save runs, its text is the one to keep if the save fails, and
// so is the text Esc left while it is on its way to the store.
RescueSource text_being_saved(const std::string& name, const std::string& text) {
  return [&name, &text] { return std::optional<RescueText>(RescueText{name, text}); };
}

// A store held by another writer for longer than a save waits: the one
// failure a save in the screens outlives.
bool store_was_held(const PlatformError& e) { return e.code() == error::database_in_use; }

// The one way the note being edited is written, for F2 and F10 alike. It
// saves by name, from the text the editor started from (after each of its
// own saves, the text it stored), so that a text another writer stored
// meanwhile is never overwritten unseen. An unchanged text writes nothing,
// nor does an empty one for a note that is not there.
class NoteWriter {
 public:
  NoteWriter(NoteStore& store, std::string name, std::optional<std::string> started_from)
      : store_(store), name_(std::move(name)), started_from_(std::move(started_from)) {}

  SaveResult store(const std::string& text) {
    notice_.clear();
    if (started_from_ ? text == *started_from_ : text.empty())
      return started_from_ ? SaveResult::stored : SaveResult::empty;
    const RescueGuard keep(text_being_saved(name_, text));
    SaveOutcome outcome;
    try {
      outcome = save_note_text(store_, name_, started_from_, text, VersionEvent::saved);
    } catch (const PlatformError& e) {
      if (!store_was_held(e)) throw;
      store_.dba.drop_changes();
      notice_ = store_held_status(e.what());
      return SaveResult::not_stored;
    }
    // Stored over a text this editor never saw: that text is kept, and the
    // user learns where.
    if (outcome.stored && outcome.changed_elsewhere)
      notice_ = changed_elsewhere_status(stored_name());
    if (outcome.stored) wrote_ = true;
    // Not stored: the note holds this text already, or it was deleted
    // meanwhile and this text is empty, which makes no note.
    if (!outcome.stored && text.empty()) {
      started_from_.reset();
      return SaveResult::empty;
    }
    started_from_ = text;
    return SaveResult::stored;
  }

  // The text the editor held when it was left with Esc: kept beside the
  // note when it differs from the one last stored. When the store is held,
  // it goes to a rescue file instead.
  void keep_dropped(const std::string& text) {
    notice_.clear();
    if (started_from_ ? text == *started_from_ : text.empty()) return;
    const RescueGuard keep(text_being_saved(name_, text));
    try {
      keep_discarded_text(store_, name_, text);
    } catch (const PlatformError& e) {
      if (!store_was_held(e)) throw;
      store_.dba.drop_changes();
      const RescueOutcome rescued = write_rescue_file();
      notice_ = dropped_text_rescued_status(rescued.path.has_value());
    }
  }

  bool wrote() const { return wrote_; }
  // What the last save or keep_dropped has to say on the status line; empty
  // when nothing.
  const std::string& notice() const { return notice_; }

 private:
  std::string stored_name() const {
    return name_.substr(0, std::min(name_.size(), std::size_t(note_name_length)));
  }

  NoteStore& store_;
  std::string name_;
  std::optional<std::string> started_from_;
  bool wrote_ = false;
  std::string notice_;
};

// How an edit ended: whether the note was written, and what the status line
// says at the name prompt that comes back (empty: its usual text).
struct EditEnd {
  bool wrote = false;
  std::string notice;
};

// Runs the editor over one note's text in the current window (the main
// window), storing it on F2 and F10, and clears the window when the user
// leaves it. A save's notice stands on the status line until the next key;
// one of the save that ends the editor is for the name prompt.
EditEnd edit_in_main_window(Console& console, NoteWriter& writer, const std::string& name,
                            const std::string& text, EditorMemory& editor) {
  Screen& screen = console.screen();
  set_status_text(screen, editor_status);
  bool notice_shown = false;
  EditRequest request;
  request.text = text;
  request.header2 = name;
  request.help_file = help_file_name;
  request.save = [&](const std::string& now) {
    const SaveResult result = writer.store(now);
    if (!writer.notice().empty()) {
      set_status_text(screen, writer.notice());
      notice_shown = true;
    }
    return result;
  };
  request.saves_on_f10 = true;
  request.on_key = [&] {
    if (notice_shown) set_status_text(screen, editor_status);
    notice_shown = false;
  };
  request.memory = &editor;
  const EditResult result = edit_text(console, request);
  screen.clear_window();
  if (result.status == 0) return {writer.wrote(), writer.notice()};
  if (result.dropped) writer.keep_dropped(*result.dropped);
  return {writer.wrote(), writer.notice()};
}

EditEnd edit_named_note(Console& console, NoteStore& store, const std::string& name,
                        EditorMemory& editor) {
  // An empty name: pick one of the stored names from the list.
  if (name.empty()) {
    if (!store.dba.first_key(store.note_index)) return {};
    const auto chosen = choose_note_name(console, store);
    if (!chosen) return {};
    const EditEnd end = edit_named_note(console, store, *chosen, editor);
    return {true, end.notice};
  }

  // An existing note: its text is stored only when it was changed and saved.
  if (const auto ref = find_note(store, name)) {
    std::string text = read_note_text(store, *ref);
    if (text.size() > max_edit_text) {
      say_too_long_to_edit(console, name);
      return {};
    }
    NoteWriter writer(store, name, text);
    return edit_in_main_window(console, writer, name, text, editor);
  }

  // A new name: a note comes into being only with a saved, non-empty text.
  NoteWriter writer(store, name, std::nullopt);
  return edit_in_main_window(console, writer, name, "", editor);
}

}  // namespace

bool edit_notes_loop(Console& console, NoteStore& store, EditorMemory& editor) {
  Screen& screen = console.screen();
  std::string notice;
  for (;;) {
    // What the last edit's save had to say stands in for the prompt's own
    // text while this prompt is up.
    set_status_text(screen, notice.empty() ? name_prompt_status : std::string_view(notice));
    const auto name = prompt_box(console, "What File do you want to edit? ");
    if (!name) return false;  // Esc: back to the main menu, the shadow current
    set_status_text(screen, " ");
    screen.select_window(main_window);
    set_status_text(screen, " Use cursor keys & <Enter>");
    notice = edit_named_note(console, store, *name, editor).notice;
  }
}

bool edit_note(Console& console, NoteStore& store, const std::string& name, EditorMemory& editor) {
  return edit_named_note(console, store, name, editor).wrote;
}

void try_edit_note(Console& console, NoteStore& store, const std::string& name,
                   EditorMemory& editor) {
  (void)edit_note(console, store, name, editor);
}

}  // namespace quill
