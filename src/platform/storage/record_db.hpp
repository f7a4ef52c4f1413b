// The record database: one file holding named chains of string records and
// named indexes from short keys to record references.
//
// A reference is a 32-bit number that stays valid until its record is
// deleted. A chain lists its records in insertion order; replacing a record
// keeps its reference and its place. An index keeps keys cut to its key
// length, compared as unsigned bytes, equal keys ordered by reference, and has
// one current position for first_key / next_key / current_key.
//
// Every change between two flush_database calls is one transaction; flushing
// commits it durably, and a crash or a failed change takes the database back
// to the last flush. Writers take turns for each transaction (store_lock.hpp),
// so several may have the file open; readers read beside them. Ordinary
// outcomes (an empty
// index, a key not found, the end of an enumeration) are empty optionals;
// everything else is a fatal PlatformError with its number.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/text_list.hpp"

namespace quill {

using RecordRef = std::uint32_t;

struct DatabaseStatistics {
  double records = 0;         // records stored in all chains
  double memory_bytes = 0;    // memory the open database uses
  double database_bytes = 0;  // size of the database file
  double free_bytes = 0;      // free bytes on the disk holding the file
};

struct ChainRecord {
  std::string text;
  RecordRef ref = 0;
  int passes = 1;  // what the walk's record test said of it (1 without a test)
};

// A test a record walk applies to each text where it lies, before copying
// it: the number of times the record passes, 0 to pass over it. Several
// threads may run it at once, so it must not change shared state.
using RecordTest = std::function<int(std::string_view text)>;

class RecordDatabase;
class ReadAhead;

// How open_database holds the file. read_write takes the store lock for
// each write transaction, so other writers take their turns between them;
// read_only never writes to the file and takes no store lock, so it opens
// beside writers and sees what they last committed (see ReadView).
enum class DatabaseAccess { read_write, read_only };

// An enumeration of chain names; may be left suspended and resumed later.
class ChainList {
 public:
  std::optional<std::string> next();

 private:
  friend class RecordDatabase;
  explicit ChainList(RecordDatabase& db) : db_(&db) {}
  RecordDatabase* db_;
  std::optional<std::string> last_;  // the name given last
};

// An enumeration of the records of one chain, in chain order; one record's
// text is in memory at a time. May be suspended and resumed, also across
// changes to the database. With a record test, only the records that pass
// are given, each with its count; the others are never copied.
class ChainRecords {
 public:
  std::optional<ChainRecord> next();

  ChainRecords(ChainRecords&&) = default;
  ChainRecords& operator=(ChainRecords&&) = default;
  ChainRecords(const ChainRecords&) = delete;
  ChainRecords& operator=(const ChainRecords&) = delete;

 private:
  friend class RecordDatabase;
  ChainRecords(RecordDatabase& db, std::int64_t chain, RecordTest test)
      : db_(&db), chain_(chain), test_(std::move(test)) {}
  std::optional<ChainRecord> next_read_ahead();
  // What the walk over the table's own pages came to: a record, the end of
  // the walk, or the walk to go on through SQL from where it stands.
  // yielded: a reader gave the file back to a writer that waited for it,
  // and the scan goes on from where it was.
  enum class PagesGave { record, end, go_on, yielded };
  PagesGave next_from_pages(std::optional<ChainRecord>& record);
  PagesGave scan_pages(std::optional<ChainRecord>& record);
  int rows_since_look_ = 0;
  bool pages_unsure_ = false;  // the pages could not be read: SQL only
  RecordDatabase* db_;
  std::int64_t chain_;
  RecordTest test_;
  // Every record of the chain up to position after_ has been looked at;
  // after_ref_ is the reference of the one at after_.
  std::int64_t after_ = -1;
  std::int64_t after_ref_ = std::numeric_limits<std::int64_t>::min();
  // Records are read in reference order, which is chain order in a store
  // whose references were never reused; once that is seen not to hold, the
  // rest is read through the chain's order index.
  bool in_chain_order_ = false;
  // With a test, other threads may read the chain ahead of the walk (see
  // read_ahead.hpp); the walk gives their ranges in order, checking each
  // range's start against the chain order, and reads on itself from where
  // they leave off or stop.
  std::shared_ptr<ReadAhead> read_ahead_;
  std::uint64_t read_ahead_generation_ = 0;
  // The read-ahead was stopped under the walk (a wait for input, a change):
  // the walk's next record starts it again from there. Starts it for the
  // references after after_ref.
  bool ahead_stopped_ = false;
  void start_read_ahead(std::int64_t after_ref);
  std::size_t range_ = 0;   // the range being given
  std::size_t passed_ = 0;  // its next passed record
  bool range_start_checked_ = false;
};

class RecordDatabase {
 public:
  RecordDatabase();
  ~RecordDatabase();  // closes (and commits) an open database
  RecordDatabase(const RecordDatabase&) = delete;
  RecordDatabase& operator=(const RecordDatabase&) = delete;

  // Paths here are host paths; the DOS path mapping happens above.
  static bool file_exists(const std::string& path);
  // Creates a new database file (owner-only), or takes over an existing
  // empty one; any other existing file is refused.
  void create_database(const std::string& path);
  // Opens an existing database file. An empty file, which a first start
  // stopped half-way can leave, becomes a new empty database; read-only, an
  // empty file is refused (error 1020), since nothing may be laid out in it.
  void open_database(const std::string& path, DatabaseAccess access = DatabaseAccess::read_write);
  void close_database();
  void flush_database();
  // How long a write waits for the store lock another writer holds, and for
  // readers to let it commit, before it fails with 1028 naming the holder:
  // store_write_wait() (store_lock.hpp) unless set here, before or after
  // opening.
  void set_write_wait(std::chrono::milliseconds wait);
  // Starts a write: every read and change from here to the next
  // flush_database (or drop_changes) sees and makes one state of the file,
  // which no other writer changes meanwhile, so a write may look at what is
  // stored before it decides what to change. Nothing to do when changes
  // already wait for a flush.
  void begin_write();
  // Drops every change since the last flush, as a crash would.
  void drop_changes();
  bool is_open() const;
  // True after create_database, or after open_database found no database
  // in the file: the database has no chain and no index yet.
  bool opened_empty() const;
  // True when open_database, writing, found the file marked sound by the
  // writer that closed it last (sound_mark.hpp), so that its first change
  // is written without reading the whole file for damage first.
  bool opened_marked_sound() const;
  // Starts reading the whole file for damage beside the user's work, on a
  // thread and a read-only connection of its own at the lowest priority, so
  // that the first change of the run need not wait for all of it; that
  // change waits for what it finds (damage ends the program with 1021, as
  // the check at the first change does). Nothing to do for a file known
  // sound or opened only for reading. Closing stops it; it never writes.
  void start_damage_check();
  // Whether that check is still reading.
  bool damage_check_under_way();
  // Holds that check back before it begins to read, or lets it begin
  // (holds nest, and count also when made before the start); the first
  // change lets it go on whatever the holds.
  void hold_damage_check(bool held);

  int create_index(std::string_view name, int key_length, int order);
  int open_index(std::string_view name);
  // Whether the database holds an index of that name.
  bool has_index(std::string_view name);
  void close_index(int index);

  // The position: first_key puts it on the smallest entry; next_key moves
  // it on (from before the first when there is none yet) and, past the
  // last, fails and leaves it there; find_key puts it on the entry found.
  // It holds the entry's values, so it stays good when the entry goes and
  // next_key then gives the entry after it. current_key without a position
  // is a bad parameter.
  std::optional<RecordRef> first_key(int index);
  std::optional<RecordRef> next_key(int index);
  std::pair<std::string, RecordRef> current_key(int index);
  std::optional<RecordRef> find_key(int index, std::string_view key);  // smallest ref
  // Every key of the index in the order first_key and next_key give them,
  // read in one pass; the position ends on the last entry, as after such a
  // walk to its end.
  std::vector<std::string> all_keys(int index);
  // Every entry of the index in that order, read in one pass without
  // moving the position. The reference is as stored, which in a damaged
  // file may lie outside what a RecordRef holds; visit must not change the
  // database.
  // Every different key of the index once, in index order, read in one pass
  // without moving the position, in one block.
  TextList distinct_keys(int index);
  void visit_keys(int index,
                  const std::function<void(std::string_view key, std::int64_t ref)>& visit);
  // The keys alone, in the same order (equal keys in any order among them).
  void visit_keys(int index, const std::function<void(std::string_view key)>& visit);
  void insert_key(int index, std::string_view key, RecordRef ref);
  void delete_key(int index, std::string_view key, RecordRef ref);

  RecordRef append_to_chain(std::string_view chain, std::string_view text);
  std::string read_record(RecordRef ref);
  // The same, or nothing when no record has that reference (any more: a
  // reference held across a wait may have been deleted by another writer).
  std::optional<std::string> try_read_record(RecordRef ref);
  void replace_record(RecordRef ref, std::string_view text);
  void delete_record(std::string_view chain, RecordRef ref);

  ChainList list_chains();
  // None when there is no such chain.
  std::optional<ChainRecords> list_chain_records(std::string_view chain, RecordTest test = {});
  // The reference of every record of the chain, in no set order, read from
  // the chain's order index alone: no text is read. False when there is no
  // such chain. visit must not change the database.
  bool visit_chain_refs(std::string_view chain, const std::function<void(std::int64_t ref)>& visit);

  DatabaseStatistics database_statistics();

  // For tests and checks: every index entry refers to a live record and
  // every record has exactly one entry in the named index.
  bool check_index_invariant(std::string_view index_name);
  // SQLite's own check of the whole file: one line per problem found,
  // nothing when the file is sound.
  std::vector<std::string> integrity_problems();
  // A consistent copy of the open database in a new file at copy_path,
  // created owner-only; an existing copy_path is refused (error 1027). The
  // copy is made under a hidden name beside copy_path, a few megabytes at a
  // time so that a writer elsewhere waits at most for one step (a commit
  // meanwhile starts the copy again), and takes its name only once it is
  // whole and on disk; a copy that fails, or is killed, never has it.
  void backup_database(const std::string& copy_path);

  // A number that changes whenever another connection (another program, or
  // another RecordDatabase) has committed a change to the file since it was
  // last asked; this connection's own changes leave it as it is. A reader
  // that works in several views compares it to learn whether to start again.
  std::uint64_t change_counter();

  // The open database's state; only the storage library sees inside it.
  struct Impl;

 private:
  friend class ChainList;
  friend class ChainRecords;
  friend class ReadView;
  friend class ChangeLog;
  friend class RecordVersions;  // record_versions.hpp
  std::unique_ptr<Impl> impl_;
  std::optional<std::chrono::milliseconds> write_wait_;
};

// One consistent view of an open database for a short piece of work: every
// read while it lives sees the file as one commit left it. A reader holds
// SQLite's read lock for as long, and a writer in another program waits
// that long to commit, so a view is for a bounded task (a page of names, one
// note), never for waiting on the user or on a pipe. Views nest; the
// outermost one counts. On a database with changes waiting for a flush the
// view is the transaction already under way. A view ends before its
// database is closed.
//
// A reader's outermost view may give way: when another program waits to
// commit (or a stop, Ctrl-Z, waits for the store to be given back), the
// walks over a whole index or chain in it (visit_keys, visit_chain_refs)
// stop early, and gave_way() says so. What they gave is then not the whole;
// the caller ends the view, which lets the writer in, and reads again in a
// new one (a few times, then in a view that does not give way).
class ReadView {
 public:
  enum class Gives { never, way_to_writers };
  explicit ReadView(RecordDatabase& db, Gives gives = Gives::never);
  ~ReadView();
  ReadView(const ReadView&) = delete;
  ReadView& operator=(const ReadView&) = delete;

  bool gave_way() const;

 private:
  RecordDatabase::Impl* impl_;
};

}  // namespace quill
