// Reading what is left of a damaged record database, to save it elsewhere.
//
// The file is opened for reading only, under the store lock, and read
// through SQLite alone: each table row by row in the order of its key,
// and where a page cannot be read, the walk seeks on past it (probing
// further and further ahead, then back to the nearest key that can be
// reached) instead of stopping. The rows of the records table and of the
// entries table are also read from the indexes that cover them, from both
// ends, so that one damaged page of a table or of an index loses no
// reference and no name that another page still holds. Nothing here ends
// the program over damage: what could not be read is told as a problem.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/record_db.hpp"

namespace quill {

// A record the file still knows of: from its table, or only from the
// chain-order index (then its text is most likely lost).
struct SalvageRecord {
  RecordRef ref = 0;
  std::int64_t chain = 0;
  std::int64_t position = 0;
};

struct SalvageEntry {
  std::string key;
  RecordRef ref = 0;
};

class DamagedDatabase {
 public:
  // Opens the file at path read-only. Another program holding the store is
  // error 1028, as everywhere; a file SQLite cannot read at all gives
  // nothing, with SQLite's reason in why.
  static std::unique_ptr<DamagedDatabase> open(const std::string& path, std::string& why);
  ~DamagedDatabase();
  DamagedDatabase(const DamagedDatabase&) = delete;
  DamagedDatabase& operator=(const DamagedDatabase&) = delete;

  // Every record of every chain that can still be found, in chain order
  // (chain, then position).
  std::vector<SalvageRecord> records();
  // Every entry of the named index that can still be found, in key order;
  // of every index when the list of indexes itself cannot be read.
  std::vector<SalvageEntry> entries(std::string_view index_name);
  // The records of every page of the file that SQLite reads as a table
  // page of records, each page taken as the root of a table of its own:
  // this finds the records below a damaged inner page of the records
  // table, which a walk from the table's root cannot reach. It works on a
  // copy of the file made at scratch_path (the original is never written),
  // which stays until this object goes; false when the copy could not be
  // made or set up (the reason is a problem then). Records already found
  // are not given again; read_text reads the new ones from the copy.
  bool add_records_from_every_page(const std::string& scratch_path,
                                   std::vector<SalvageRecord>& records);
  // The records that findings of check() name by the page and the cell
  // that hold them: texts that may read back wrong. Uses the copy as
  // add_records_from_every_page does, made at scratch_path when needed.
  std::set<RecordRef> records_in_findings(const std::vector<std::string>& findings,
                                          const std::string& scratch_path);
  // A record's text, or nothing when it cannot be read.
  std::optional<std::string> read_text(RecordRef ref);
  // SQLite's own check of the file, one line per finding.
  std::vector<std::string> check();
  // What got in the way so far, one line each.
  const std::vector<std::string>& problems() const { return problems_; }

  struct Impl;

 private:
  explicit DamagedDatabase(std::unique_ptr<Impl> impl);
  bool make_copy(const std::string& scratch_path);
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> problems_;
};

}  // namespace quill
