// The earlier texts of keyed records, in the record database's own file,
// in tables beside the chains and indexes (which they never change):
//
//   versions(version INTEGER PRIMARY KEY, key BLOB NOT NULL,
//            time INTEGER NOT NULL, event INTEGER NOT NULL,
//            size INTEGER NOT NULL, text BLOB)
//     one row per text a key has had: when it was written (seconds since
//     1970), how (a small number the caller gives), its length in bytes,
//     and the text itself, or NULL while it is the current text of a record
//     (then the record holds it). version is the row's number; it never
//     changes, and a new row takes the one after the largest: when the row
//     with the largest number is erased, a placeholder row (an empty key
//     and an empty text) keeps that number until a later row is made, so
//     no number is given twice.
//     versions_by_key on (key, version) lists a key's rows in order; the
//     current text is the newest row of its key with a NULL text (only
//     texts kept beside it, such as an editor's text left unsaved, come
//     after it). A key has at most one such row.
//   versions_begun(time INTEGER NOT NULL)
//     one row: the file's modification time when the tables were made,
//     the time shown for a current text stored before them.
//
// A record stored before the tables were made (or by a program that does
// not keep them) has no row: its text is shown with the record's reference
// as its number, which its row takes when a write first touches it. Numbers
// given by the tables start above the largest reference in use when they
// were made, so the two never meet.
//
// Every write here is one change of the database (the transaction since the
// last flush, as RecordDatabase's own changes are): the replaced text is
// copied inside SQL in the same transaction as the change that replaces it,
// so a crash leaves both or neither. The tables are made by the first write
// that needs them. Reads never write: on a file without the tables every
// record simply has its one current text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/storage/record_db.hpp"

namespace quill {

// How and when a text came to be.
struct VersionStamp {
  int event = 0;
  std::int64_t time = 0;  // seconds since 1970
};

// Which of a key's earlier versions a write removes: those made before
// older_than that are not among the key's keep_newest newest earlier
// versions. The current text is never removed.
struct VersionThinning {
  std::int64_t older_than = 0;
  std::int64_t keep_newest = 50;
};

// One version of a key, as listed.
struct KeptVersion {
  std::int64_t number = 0;
  std::int64_t time = 0;
  int event = 0;
  std::int64_t size = 0;
  bool current = false;  // the text is the record's own
};

class RecordVersions {
 public:
  // The record's text becomes text; the text it held is kept as an
  // earlier version, the new one is the key's current version.
  static void replace(RecordDatabase& db, std::string_view key, RecordRef ref,
                      std::string_view text, VersionStamp stamp, const VersionThinning& thinning);
  // A new record at the end of the chain, as append_to_chain, with its text
  // as the key's current version (after whatever earlier versions the key
  // has). The caller puts the key in its index.
  static RecordRef append(RecordDatabase& db, std::string_view chain, std::string_view key,
                          std::string_view text, VersionStamp stamp,
                          const VersionThinning& thinning);
  // Deletes the record of the chain. Its text stays as an earlier version,
  // and once more as the version that marks the removal (stamp).
  static void remove(RecordDatabase& db, std::string_view chain, std::string_view key,
                     RecordRef ref, VersionStamp stamp, const VersionThinning& thinning);
  // Keeps a text that was never the record's as an earlier version of the
  // key; live is the key's record, if it has one.
  static void keep(RecordDatabase& db, std::string_view key, std::optional<RecordRef> live,
                   std::string_view text, VersionStamp stamp, const VersionThinning& thinning);
  // Every version of from becomes a version of to (after those to has
  // already, if any); live is from's record.
  static void rename(RecordDatabase& db, std::string_view from, std::optional<RecordRef> live,
                     std::string_view to);
  // Erases every earlier version of the key (every version of a key with
  // no record); how many were erased. The freed space is zeroed as every
  // deletion's is (secure_delete).
  static std::int64_t forget(RecordDatabase& db, std::string_view key);

  // Reads, which work on a read-only database too, with or without the
  // tables. live is the key's record, if it has one.
  // The key's versions, oldest first, the current one last.
  static std::vector<KeptVersion> list(RecordDatabase& db, std::string_view key,
                                       std::optional<RecordRef> live);
  // The text of one version of the key; nothing when the key has no such
  // version.
  static std::optional<std::string> text(RecordDatabase& db, std::string_view key,
                                         std::int64_t number, std::optional<RecordRef> live);
  // The keys with a version of the given event and no current version,
  // with the time of the latest such version, in key order.
  static std::vector<std::pair<std::string, std::int64_t>> keys_ended_by(RecordDatabase& db,
                                                                         int event);
  // The first key of the index that points at the record, if any (a
  // search of the whole index: for callers that know only the reference).
  static std::optional<std::string> key_of(RecordDatabase& db, int index, RecordRef ref);
  // Whether the file holds the tables.
  static bool has_tables(RecordDatabase& db);
};

}  // namespace quill
