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
#include "platform/base/settings.hpp"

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

// Keeps a text that is not stored as a version of the name with its event
// (a sync's other side: conflict); nothing stored changes. Nothing is kept
// for an empty text or one equal to the stored text. One write.
void keep_version_text(NoteStore& store, std::string_view name, std::string_view text,
                       VersionEvent event);

// The writes of replace_note_text and add_note without the flush, for a
// write of several changes in one transaction (--import-all).
void change_note_text(NoteStore& store, std::string_view name, RecordRef ref, std::string_view text,
                      VersionEvent event);
RecordRef make_note(NoteStore& store, std::string_view name, std::string_view text,
                    VersionEvent event);
// The removal of remove_note without the flush (--sync); its last text stays
// as versions of the name.
void unmake_note(NoteStore& store, std::string_view name, RecordRef ref, VersionEvent event);

// The limits of the settings file (history_days, history_versions).
HistoryLimits history_limits(const PlatformSettings& settings);

// One version of a note.
struct NoteVersion {
  std::int64_t number = 0;  // never changes, never given to another version
  std::int64_t time = 0;    // when it was written, seconds since 1970
  std::int64_t size = 0;    // bytes as stored
  VersionEvent event = VersionEvent::saved;
  bool current = false;  // the note's text now
};

// Every version of the name, oldest first, the note's current text last;
// empty when the name has neither a note nor versions. A read, in one view.
std::vector<NoteVersion> note_history(NoteStore& store, std::string_view name);

// The text of one version of the name; nothing when it has no such version.
std::optional<std::string> note_version_text(NoteStore& store, std::string_view name,
                                             std::int64_t number);

enum class RestoreOutcome {
  restored,   // the version's text is the note's now, a new version itself
  unchanged,  // the note held that text already; nothing was written
  missing,    // the name has no such version; nothing was written
};
// Makes a version's text the note's current text (event restored); a name
// with no note (a deleted one) gets a new note at the end of the chain. One
// write.
RestoreOutcome restore_note_version(NoteStore& store, std::string_view name, std::int64_t number);

// A deleted note whose versions are kept: its name and when it was deleted.
struct DeletedNote {
  std::string name;
  std::int64_t time = 0;
};
// In name order; a name that is a note again is not one.
std::vector<DeletedNote> deleted_notes(NoteStore& store);

// Erases every earlier version of the name (every version of a name with no
// note), their bytes zeroed in the file; how many. One write.
std::int64_t forget_note_versions(NoteStore& store, std::string_view name);

enum class RenameOutcome { renamed, missing, taken };
// The note under a new name, in its place, with every version of the old
// name; refused (nothing changed) when there is no such note or the new
// name is a note already. One write.
RenameOutcome rename_note(NoteStore& store, std::string_view from, std::string_view to);

// A time as --history shows it: ISO 8601 in local time with the offset,
// "2027-01-02T21:05:09+01:00".
std::string version_time_text(std::int64_t time);

}  // namespace quill
