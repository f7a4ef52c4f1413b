// The note store: every note in one database file, each note a text record
// in the chain "file_chain" and an entry name -> reference in the index
// "ndx" (key length 20, order 4). Every change is flushed at once, and
// every write of a note's text keeps the text it replaces as an earlier
// version of the note in the same transaction (note_versions.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/record_db.hpp"

namespace quill {

inline constexpr std::string_view text_chain = "file_chain";
inline constexpr std::string_view name_index = "ndx";
// Only this many bytes of a name count: the index keeps no more.
inline constexpr int note_name_length = 20;

// How long a write keeps a note's earlier versions: those older than days
// that are not among its versions newest earlier versions go (runo.sys
// history_days and history_versions). clock gives the time in seconds
// since 1970; none is the system's clock.
struct HistoryLimits {
  int days = 90;
  int versions = 50;
  std::int64_t (*clock)() = nullptr;
};

struct NoteStore {
  RecordDatabase& dba;
  int note_index = 0;
  HistoryLimits history{};
};

// How a version came to be (note_versions.hpp).
enum class VersionEvent;

// Opens the store at the host path of the database, or creates it (also
// over an empty file a first start stopped half-way left behind).
int open_note_store(RecordDatabase& dba, const std::string& host_path);
// Opens an existing store only for reading, beside the program that may be
// writing it (see DatabaseAccess::read_only); a store that is not there is
// error 1020, and nothing is created.
int open_note_store_for_reading(RecordDatabase& dba, const std::string& host_path);
void close_note_store(NoteStore& store);
// A stored name as a message quotes it: in double quotes, each byte as its
// glyph in UTF-8 (so the name stays on one line).
std::string quoted_name(std::string_view stored);
std::optional<RecordRef> find_note(NoteStore& store, std::string_view name);
std::string read_note_text(NoteStore& store, RecordRef ref);
// The writes, each flushed. Without an event, a replace and an add are
// "saved" and a removal "deleted". A replace given only the reference looks
// its name up in the whole index; the writes of the program give the name.
void replace_note_text(NoteStore& store, RecordRef ref, std::string_view text);
void replace_note_text(NoteStore& store, std::string_view name, RecordRef ref,
                       std::string_view text, VersionEvent event);
void add_note(NoteStore& store, std::string_view name, std::string_view text);
void add_note(NoteStore& store, std::string_view name, std::string_view text, VersionEvent event);
// False when there is no such note. Its last text stays as versions of the
// name until they are forgotten.
bool remove_note(NoteStore& store, std::string_view name);
bool remove_note(NoteStore& store, std::string_view name, VersionEvent event);

// The index walk, one (key, reference) pair after another.
class IndexWalk {
 public:
  explicit IndexWalk(NoteStore& store) : store_(store) {}
  std::optional<std::pair<std::string, RecordRef>> next();

 private:
  NoteStore& store_;
  bool started_ = false;
  bool finished_ = false;
};
IndexWalk walk_index(NoteStore& store);
// Every key of the index, in index order.
std::vector<std::string> collect_note_names(NoteStore& store);
// The same with each name once: the list a name is chosen from.
TextList collect_distinct_note_names(NoteStore& store);

}  // namespace quill
