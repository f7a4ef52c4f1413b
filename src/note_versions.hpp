// Saving a note beside other writers, and the earlier texts of each note.
//
// Every write of a note's text keeps the text it replaces as a version of
// that note, in the same transaction; a delete keeps the note's last text.
// A version's number never changes. A save knows the text it started from,
// so a text stored meanwhile by another writer (the command line, another
// terminal) is never overwritten unseen: it stays as a version, and the
// save says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "note_store.hpp"

namespace quill {

// How a version came to be.
enum class VersionEvent {
  saved,      // the screens' F10 or F2, --edit
  imported,   // --import, --import-all
  replaced,   // --replace
  appended,   // --append
  restored,   // --restore, --recover
  deleted,    // the note was deleted: its last text
  discarded,  // the editor was left with Esc after a change: that text
  synced,     // a sync brought it
  conflict,   // the other side's text when two writers met
};

// The word --history shows for it ("saved", "imported", ...).
std::string_view version_event_name(VersionEvent event);

// What a save found and did.
struct SaveOutcome {
  // The text is the note's current one now because this save wrote it;
  // false when nothing was written (the text was stored already, or a new
  // note's text is empty).
  bool stored = false;
  // The stored text was not the one the save started from: another writer
  // changed (or deleted) the note meanwhile. Its text is kept as a version.
  bool changed_elsewhere = false;
};

// Stores text as the note's text in one write, as F10 and F2 in the screens
// and --edit do. started_from is the text the writer began with, nothing
// when the note was not there. An empty text makes no new note; a text
// equal to started_from is never written over another writer's text.
SaveOutcome save_note_text(NoteStore& store, std::string_view name,
                           const std::optional<std::string>& started_from, std::string_view text,
                           VersionEvent event = VersionEvent::saved);

// Keeps the text the editor held when it was left without saving as a
// version marked discarded; nothing stored changes. Nothing is kept for an
// empty text or one equal to the stored text.
void keep_discarded_text(NoteStore& store, std::string_view name, std::string_view text);

}  // namespace quill
