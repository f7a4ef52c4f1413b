#include "note_store.hpp"

#include "note_versions.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"
#include "platform/storage/record_versions.hpp"

namespace quill {

namespace {

constexpr int name_index_order = 4;

}  // namespace

int open_note_store(RecordDatabase& dba, const std::string& host_path) {
  if (RecordDatabase::file_exists(host_path)) {
    dba.open_database(host_path);
    // A file that already has content is done here; an empty one goes on to get its index, just as
    // a created file does.
    if (!dba.opened_empty()) return dba.open_index(name_index);
  } else {
    dba.create_database(host_path);
  }
  // A new store: its empty index goes to the disk in the same commit as the
  // file's layout, so a store is never found without its index.
  const int index = dba.create_index(name_index, note_name_length, name_index_order);
  dba.flush_database();
  return index;
}

int open_note_store_for_reading(RecordDatabase& dba, const std::string& host_path) {
  if (!RecordDatabase::file_exists(host_path))
    fatal_error(
        error::cannot_open_database,
        host_path + ": no notes are stored yet (quillery makes the database at its first start)");
  dba.open_database(host_path, DatabaseAccess::read_only);
  return dba.open_index(name_index);
}

void close_note_store(NoteStore& store) {
  store.dba.close_index(store.note_index);
  store.dba.close_database();
}

std::optional<RecordRef> find_note(NoteStore& store, std::string_view name) {
  return store.dba.find_key(store.note_index, name);
}

std::string read_note_text(NoteStore& store, RecordRef ref) { return store.dba.read_record(ref); }

void replace_note_text(NoteStore& store, RecordRef ref, std::string_view text) {
  const auto name = RecordVersions::key_of(store.dba, store.note_index, ref);
  if (!name) {
    // A text without a name has no versions to keep.
    store.dba.replace_record(ref, text);
    store.dba.flush_database();
    return;
  }
  replace_note_text(store, *name, ref, text, VersionEvent::saved);
}

void add_note(NoteStore& store, std::string_view name, std::string_view text) {
  add_note(store, name, text, VersionEvent::saved);
}

bool remove_note(NoteStore& store, std::string_view name) {
  return remove_note(store, name, VersionEvent::deleted);
}

std::optional<std::pair<std::string, RecordRef>> IndexWalk::next() {
  if (finished_) return std::nullopt;
  // This object holds no position of its own: next_key is given nothing but the index number.
  const auto ref =
      started_ ? store_.dba.next_key(store_.note_index) : store_.dba.first_key(store_.note_index);
  started_ = true;
  if (!ref) {
    // From here on, further calls return nothing without asking the database again.
    finished_ = true;
    return std::nullopt;
  }
  return store_.dba.current_key(store_.note_index);
}

IndexWalk walk_index(NoteStore& store) { return IndexWalk(store); }

std::string quoted_name(std::string_view stored) {
  return "\"" + cp437::line_to_utf8(stored) + "\"";
}

// The keys walk_index would give, in its order, read from the index in one
// pass instead of one step per name.
std::vector<std::string> collect_note_names(NoteStore& store) {
  return store.dba.all_keys(store.note_index);
}

TextList collect_distinct_note_names(NoteStore& store) {
  return store.dba.distinct_keys(store.note_index);
}

}  // namespace quill
