// What changed in a record database since a copy kept elsewhere last took
// it: the database itself notes, in tables of its own beside the records
// and the indexes (which it leaves as they are), the reference of every
// record written or deleted and every key put into or taken out of an
// index, whichever program makes the change. A copier then reads only what
// the log names, never every record.
//
// The log is started once (start_change_log), inside a write; from then on
// every change anyone commits is noted in the same transaction. It also
// keeps a few named marks for its copier (what it copied last).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/record_db.hpp"

namespace quill {

struct LoggedChanges {
  std::vector<std::int64_t> refs;  // records written or deleted, in reference order
  std::vector<std::string> keys;   // keys of the index asked for, in key order
};

class ChangeLog {
 public:
  // Whether the database keeps the log already.
  static bool started(RecordDatabase& db);
  // Makes the log's tables and the triggers that fill them, as a change of
  // the write under way (begin_write first); nothing when they are there.
  static void start(RecordDatabase& db);
  // What the log holds for the records and for one index (a selector of
  // open_index); nothing before start.
  static LoggedChanges read(RecordDatabase& db, int index);
  // Empties the log, inside the write under way.
  static void clear(RecordDatabase& db);
  // Notes a key of an index as changed, inside the write under way.
  static void note_key(RecordDatabase& db, int index, std::string_view key);
  // Notes a record as changed, inside the write under way.
  static void note_ref(RecordDatabase& db, std::int64_t ref);
  // A mark by name, or nothing; and setting one, inside the write under way.
  static std::optional<std::string> mark(RecordDatabase& db, std::string_view name);
  static void set_mark(RecordDatabase& db, std::string_view name, std::string_view value);
};

}  // namespace quill
