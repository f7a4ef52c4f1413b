#include "note_versions.hpp"

namespace quill {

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

SaveOutcome save_note_text(NoteStore& store, std::string_view name,
                           const std::optional<std::string>& started_from, std::string_view text,
                           VersionEvent /*event*/) {
  SaveOutcome outcome;
  // What is stored now is read inside the write, so no writer can change
  // it between the look and the change.
  store.dba.begin_write();
  const auto ref = find_note(store, name);
  if (!ref) {
    outcome.changed_elsewhere = started_from.has_value();
    if (text.empty()) {
      store.dba.flush_database();
      return outcome;
    }
    add_note(store, name, text);
    outcome.stored = true;
    return outcome;
  }
  const std::string current = read_note_text(store, *ref);
  outcome.changed_elsewhere = !started_from || current != *started_from;
  // Nothing new from this writer: the other writer's text stays.
  if (current == text || (started_from && text == *started_from)) {
    store.dba.flush_database();
    return outcome;
  }
  replace_note_text(store, *ref, text);
  outcome.stored = true;
  return outcome;
}

void keep_discarded_text(NoteStore& /*store*/, std::string_view /*name*/,
                         std::string_view /*text*/) {
  // The table of versions comes with the history; until then nothing is kept.
}

}  // namespace quill
