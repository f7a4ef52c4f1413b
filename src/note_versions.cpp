/*
 * Writes, removes, restores and lists the texts of notes, with each text replaced or deleted going
 * to RecordVersions under the note's cut name. A write carries a stamp (event code and time) and
 * the thinning limits, both worked out from store.history at that moment. The functions that look
 * a note up before changing it call begin_write first, so that the ref they find still holds when
 * it is used. Each of their paths then ends in one flush_database, either their own or the one
 * inside replace_note_text or add_note. Reads hold a ReadView across the lookup and the listing
 * instead.
 */
#include "note_versions.hpp"

#include <ctime>

#include "import_names.hpp"
#include "platform/storage/record_versions.hpp"

namespace quill {

namespace {

// The numbers the store keeps for the events; they stay as they are, also
// when the events are listed in another order.
struct EventCode {
  VersionEvent event;
  int code;
};
constexpr EventCode event_codes[] = {
    {VersionEvent::saved, 1},     {VersionEvent::imported, 2}, {VersionEvent::replaced, 3},
    {VersionEvent::appended, 4},  {VersionEvent::restored, 5}, {VersionEvent::deleted, 6},
    {VersionEvent::discarded, 7}, {VersionEvent::synced, 8},   {VersionEvent::conflict, 9},
};

int code_of(VersionEvent event) {
  for (const EventCode& known : event_codes)
    if (known.event == event) return known.code;
  // Reached only by an event that has no row in the table; it is stored as saved, the same
  // fallback event_of uses.
  return 1;
}

// A number from a later program is shown as a save: a text written.
VersionEvent event_of(int code) {
  for (const EventCode& known : event_codes)
    if (known.code == code) return known.event;
  return VersionEvent::saved;
}

constexpr std::int64_t seconds_a_day = 24 * 60 * 60;

// The store's own clock when one is set, else the system's time in whole seconds since 1970.
std::int64_t now(const NoteStore& store) {
  return store.history.clock ? store.history.clock() : std::int64_t(std::time(nullptr));
}

VersionStamp stamp(const NoteStore& store, VersionEvent event) {
  return VersionStamp{code_of(event), now(store)};
}

// The oldest time to keep, then the number of versions to keep. With 10 days and a clock at
// 1,000,000, the first is 1,000,000 - 864,000 = 136,000.
VersionThinning thinning(const NoteStore& store) {
  return VersionThinning{now(store) - std::int64_t(store.history.days) * seconds_a_day,
                         std::int64_t(store.history.versions)};
}

// The versions are kept under the name as the index keeps it.
std::string_view key_of(std::string_view name) { return name.substr(0, note_name_length); }

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// new event without a word. The return after it serves values outside the enumeration.
std::string_view version_event_name(VersionEvent event) {
  switch (event) {
    case VersionEvent::saved: return "saved";
    case VersionEvent::imported: return "imported";
    case VersionEvent::replaced: return "replaced";
    case VersionEvent::appended: return "appended";
    case VersionEvent::restored: return "restored";
    case VersionEvent::deleted: return "deleted";
    case VersionEvent::discarded: return "discarded";
    case VersionEvent::synced: return "synced";
    case VersionEvent::conflict: return "conflict";
  }
  return "saved";
}

// Sets the two limits and leaves whatever else HistoryLimits holds at its default.
HistoryLimits history_limits(const PlatformSettings& settings) {
  HistoryLimits limits;
  limits.days = settings.history_days;
  limits.versions = settings.history_versions;
  return limits;
}

// --- The writes of note_store.hpp ------------------------------------------

void change_note_text(NoteStore& store, std::string_view name, RecordRef ref, std::string_view text,
                      VersionEvent event) {
  // The index is not touched: the note stays under the same ref, which must be the one the name
  // has now.
  RecordVersions::replace(store.dba, key_of(name), ref, text, stamp(store, event), thinning(store));
}

RecordRef make_note(NoteStore& store, std::string_view name, std::string_view text,
                    VersionEvent event) {
  // The text goes in first because the index entry needs the ref that append returns. Nothing is
  // flushed here, so the caller must do it.
  const RecordRef ref = RecordVersions::append(store.dba, text_chain, key_of(name), text,
                                               stamp(store, event), thinning(store));
  store.dba.insert_key(store.note_index, name, ref);
  return ref;
}

void replace_note_text(NoteStore& store, std::string_view name, RecordRef ref,
                       std::string_view text, VersionEvent event) {
  // The flush that follows finishes the write, also one the caller began before its lookup; such a
  // caller returns without a flush of its own.
  change_note_text(store, name, ref, text, event);
  store.dba.flush_database();
}

void add_note(NoteStore& store, std::string_view name, std::string_view text, VersionEvent event) {
  make_note(store, name, text, event);
  store.dba.flush_database();
}

bool remove_note(NoteStore& store, std::string_view name, VersionEvent event) {
  // Looked up inside the write: a note another writer deleted meanwhile is
  // not deleted twice.
  store.dba.begin_write();
  const auto ref = find_note(store, name);
  if (!ref) {
    // The write was begun before the lookup, so it is finished even when there was nothing to
    // delete.
    store.dba.flush_database();
    return false;
  }
  unmake_note(store, name, *ref, event);
  store.dba.flush_database();
  return true;
}

void unmake_note(NoteStore& store, std::string_view name, RecordRef ref, VersionEvent event) {
  // The index entry and the imported names, both tied to the ref, go before the record itself, so
  // neither is left pointing at a record that is gone.
  store.dba.delete_key(store.note_index, name, ref);
  forget_imported_names(store.dba, ref);
  RecordVersions::remove(store.dba, text_chain, key_of(name), ref, stamp(store, event),
                         thinning(store));
}

// --- Saving beside other writers ----------------------------------------------

SaveOutcome save_note_text(NoteStore& store, std::string_view name,
                           const std::optional<std::string>& started_from, std::string_view text,
                           VersionEvent event) {
  SaveOutcome outcome;
  // What is stored now is read inside the write, so no writer can change
  // it between the look and the change.
  store.dba.begin_write();
  const auto ref = find_note(store, name);
  if (!ref) {
    // No note now, though the writer began with one, means that another writer deleted it. A text
    // that is not empty then makes the note anew.
    outcome.changed_elsewhere = started_from.has_value();
    if (text.empty()) {
      store.dba.flush_database();
      return outcome;
    }
    add_note(store, name, text, event);
    outcome.stored = true;
    return outcome;
  }
  const std::string current = read_note_text(store, *ref);
  // A writer that began with no note but finds one was also overtaken. Say it began with "a" and
  // "b" is stored now: this is true, saving "a" writes nothing and "b" stays, while saving "c"
  // replaces "b", which becomes a version.
  outcome.changed_elsewhere = !started_from || current != *started_from;
  // Nothing new from this writer: the other writer's text stays.
  if (current == text || (started_from && text == *started_from)) {
    store.dba.flush_database();
    return outcome;
  }
  // The other writer's text, if any, is the one replaced: it stays as a
  // version with its own event.
  replace_note_text(store, name, *ref, text, event);
  // No flush here, as replace_note_text has done it.
  outcome.stored = true;
  return outcome;
}

void keep_version_text(NoteStore& store, std::string_view name, std::string_view text,
                       VersionEvent event) {
  if (text.empty()) return;
  store.dba.begin_write();
  const auto ref = find_note(store, name);
  // A text equal to the current one is in the store already, so a version of it would only be a
  // double.
  if (ref && read_note_text(store, *ref) == text) {
    store.dba.flush_database();
    return;
  }
  // ref may be empty here: the text is then kept for a name that has no note.
  RecordVersions::keep(store.dba, key_of(name), ref, text, stamp(store, event), thinning(store));
  store.dba.flush_database();
}

void keep_discarded_text(NoteStore& store, std::string_view name, std::string_view text) {
  keep_version_text(store, name, text, VersionEvent::discarded);
}

// --- The history ------------------------------------------------------------

std::vector<NoteVersion> note_history(NoteStore& store, std::string_view name) {
  std::vector<NoteVersion> history;
  // Opened before the lookup, so that the ref and the list of versions come from the same state of
  // the store.
  ReadView view(store.dba);
  const auto ref = find_note(store, name);
  for (const KeptVersion& kept : RecordVersions::list(store.dba, key_of(name), ref))
    history.push_back(
        NoteVersion{kept.number, kept.time, kept.size, event_of(kept.event), kept.current});
  return history;
}

std::optional<std::string> note_version_text(NoteStore& store, std::string_view name,
                                             std::int64_t number) {
  ReadView view(store.dba);
  const auto ref = find_note(store, name);
  return RecordVersions::text(store.dba, key_of(name), number, ref);
}

RestoreOutcome restore_note_version(NoteStore& store, std::string_view name, std::int64_t number) {
  store.dba.begin_write();
  const auto ref = find_note(store, name);
  const auto text = RecordVersions::text(store.dba, key_of(name), number, ref);
  // Two cases end here without a change: no such version, or a note that holds this very text. The
  // one flush closes the write for both, and the text's presence tells them apart.
  if (!text || (ref && read_note_text(store, *ref) == *text)) {
    store.dba.flush_database();
    return text ? RestoreOutcome::unchanged : RestoreOutcome::missing;
  }
  // Either branch flushes, so nothing is left to finish. A name without a note gets a new one, and
  // an existing note keeps its ref.
  if (ref)
    replace_note_text(store, name, *ref, *text, VersionEvent::restored);
  else
    add_note(store, name, *text, VersionEvent::restored);
  return RestoreOutcome::restored;
}

std::vector<DeletedNote> deleted_notes(NoteStore& store) {
  std::vector<DeletedNote> deleted;
  ReadView view(store.dba);
  // Asks for the code of deleted alone (6), so a note removed with another event, such as synced,
  // is not asked for. The key is moved out only after find_note has read it.
  for (auto& [key, time] :
       RecordVersions::keys_ended_by(store.dba, code_of(VersionEvent::deleted))) {
    // A note stored without versions under that name since is no deleted one.
    if (!find_note(store, key)) deleted.push_back(DeletedNote{std::move(key), time});
  }
  return deleted;
}

std::int64_t forget_note_versions(NoteStore& store, std::string_view name) {
  store.dba.begin_write();
  const std::int64_t forgotten = RecordVersions::forget(store.dba, key_of(name));
  store.dba.flush_database();
  return forgotten;
}

RenameOutcome rename_note(NoteStore& store, std::string_view from, std::string_view to) {
  store.dba.begin_write();
  const auto ref = find_note(store, from);
  // A missing source is reported before a taken target. A note renamed to its own name is found
  // under the target too, and so comes out as taken.
  const RenameOutcome outcome = !ref                   ? RenameOutcome::missing
                                : find_note(store, to) ? RenameOutcome::taken
                                                       : RenameOutcome::renamed;
  if (outcome == RenameOutcome::renamed) {
    // Only the index entry changes its name; the ref, and with it the text's record, stays. The
    // versions must follow to the new key, or the history would remain under the old name.
    store.dba.delete_key(store.note_index, from, *ref);
    store.dba.insert_key(store.note_index, to, *ref);
    RecordVersions::rename(store.dba, key_of(from), ref, key_of(to));
  }
  store.dba.flush_database();
  return outcome;
}

std::string version_time_text(std::int64_t time) {
  const std::time_t when = std::time_t(time);
  std::tm local{};
  // A time that cannot be split into a local date is shown as its plain number.
  if (!::localtime_r(&when, &local)) return std::to_string(time);
  char text[40];
  // Zero means that the text did not fit, and the buffer's content is then unspecified, so it must
  // not be used.
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0)
    return std::to_string(time);
  // %z gives +0100; ISO 8601 as it is mostly written has +01:00.
  std::string shown(text);
  // Two characters from the end is between hours and minutes of the offset: "+0100" becomes
  // "+01:00". The length check keeps the position inside a short text.
  if (shown.size() >= 5) shown.insert(shown.size() - 2, ":");
  return shown;
}

}  // namespace quill
