// Inside the record database: the file format and the state of an open
// database, shared by the files that implement RecordDatabase.
//
// The file is an SQLite 3 database in rollback-journal form, marked with
// application id "QULL" and user version 1 (see database_header.hpp):
//
//   chains(id INTEGER PRIMARY KEY, name BLOB UNIQUE, last_position)
//     one row per chain, created by the first append to it; last_position
//     is the position given to its latest record, never given again.
//   records(ref INTEGER PRIMARY KEY, chain, position, text BLOB)
//     ref is the record's reference (1 .. 2^32-1); position orders the
//     records of a chain and grows with every append, so a chain lists its
//     records in insertion order, a replaced text keeps its place, and an
//     enumeration resumed after a deletion misses no later record. The
//     index records_in_chain_order on (chain, position) serves the
//     enumerations; a walk reads the table itself in reference order
//     when that is the chain's order, and checks that against the index.
//   indexes(id INTEGER PRIMARY KEY, name BLOB UNIQUE, key_length, node_order)
//     the named indexes; the order is kept as given (SQLite lays out the
//     nodes itself).
//   entries(index_id, key BLOB, ref)
//     the entries of every index, keys already cut to the key length. The
//     covering index entries_in_key_order on (index_id, key, ref) keeps them
//     in key order: BLOBs compare as unsigned bytes, a shorter key before its
//     longer extensions, equal keys by reference, then by row id.
//
// Names, keys and texts are byte strings stored as BLOBs, never as SQL text.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/base/input_wait.hpp"
#include "platform/storage/btree_pages.hpp"
#include "platform/storage/damage_check.hpp"
#include "platform/storage/open_files.hpp"
#include "platform/storage/read_ahead.hpp"
#include "platform/storage/record_db.hpp"
#include "platform/storage/sql_connection.hpp"
#include "platform/storage/store_lock.hpp"

namespace quill {

inline constexpr std::int64_t largest_reference = 0xFFFFFFFF;
inline constexpr int largest_selector = 32767;

// One entry of an index, with its row id to tell equal entries apart.
struct IndexEntry {
  std::int64_t row = 0;
  std::string key;
  RecordRef ref = 0;
};

// An index opened through a selector: its current position, and the entries
// that follow the position, read ahead in one query. The read-ahead is good
// only while the database has not changed since it was read.
struct OpenIndex {
  std::int64_t id = 0;
  int key_length = 0;
  std::optional<IndexEntry> at;
  std::vector<IndexEntry> ahead;
  std::size_t ahead_next = 0;
  std::uint64_t ahead_generation = 0;
  std::int64_t batch = 8;
};

struct Statements {
  explicit Statements(SqlConnection& sql);

  SqlStatement begin, commit, rollback;
  SqlStatement find_chain, add_chain, first_chain, next_chain;
  SqlStatement last_position, set_last_position, largest_ref, smallest_ref, free_ref;
  SqlStatement insert_record, read_record, replace_record, record_chain, delete_record;
  SqlStatement walk_by_ref, walk_records, records_between;
  SqlStatement find_index, add_index;
  SqlStatement entries_from_start, entries_after, all_entries, find_entry, insert_entry,
      delete_entry;
  SqlStatement count_records;
  SqlStatement data_version;
};

struct RecordDatabase::Impl {
  Impl() = default;
  ~Impl() {
    if (wait_release != 0) remove_input_wait_release(wait_release);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  std::string path;
  FileIdentity file;
  bool read_only = false;
  bool opened_empty = false;
  // Declared first, so that its descriptor is closed only after SQLite has
  // closed the file. A writer takes the lock for each write transaction
  // (start_write) and gives it back with the commit or the rollback; a
  // reader only keeps the descriptor, to see a writer wait (read_holds.hpp).
  StoreLock lock;
  // How long a write waits for the store lock and for readers to let it
  // commit (store_write_wait, or set_write_wait).
  std::chrono::milliseconds write_wait{0};
  // The release run before the program waits for the user (input_wait.hpp).
  int wait_release = 0;
  // Declared before the statements, so the statements are finalised first.
  std::unique_ptr<SqlConnection> sql;
  std::unique_ptr<Statements> statements;
  std::shared_ptr<void> version_statements;  // record_versions.cpp's, finalised first
  std::map<int, OpenIndex> indexes;
  // Counts changes, this connection's own and those it has seen committed
  // by others, so read-ahead from before a change is not used after it.
  std::uint64_t generation = 0;
  // SQLite's data version when this connection last began to read: it
  // moves when another connection commits.
  std::int64_t seen_data_version = -1;
  // Reads the data version at the start of a read transaction; when another
  // connection has committed since the last one, everything read ahead
  // from the old state is dropped.
  void notice_other_commits();
  // The record walk's query, left open between two records while nothing
  // changes, so the next record is one step away instead of a new search.
  // An open query holds SQLite's read lock, which a writer elsewhere waits
  // for: reading only, it stays open only inside a read view.
  struct WalkCursor {
    SqlStatement* query = nullptr;  // the query left open, or none
    std::int64_t chain = -1, after = 0, after_ref = 0;
    std::uint64_t generation = 0;
  } walk;
  // The same walk read from the table's pages themselves (btree_pages.hpp),
  // left open on the same terms.
  struct PageWalk {
    std::unique_ptr<TableScan> scan;
    std::int64_t chain = -1, after_ref = 0;
    std::uint64_t generation = 0;
  } page_walk;
  void close_walk() {
    if (walk.query) walk.query->reset();
    walk.query = nullptr;
    page_walk.scan.reset();
  }
  bool keeps_walk_open() const { return !read_only || views > 0; }
  // Read views under way (ReadView); the outermost owns the transaction.
  int views = 0;
  bool view_owns_transaction = false;
  // The outermost view of a reader gives way to a writer that waits (see
  // ReadView), and whether it has; the walks that look it up do so every
  // few hundred rows.
  bool view_gives_way = false;
  bool view_gave_way = false;
  int rows_since_look = 0;
  bool give_way_now();
  // The read-ahead of the walk under way, stopped before any change so
  // that no other connection is reading when this one writes.
  std::weak_ptr<ReadAhead> reading_ahead;
  void stop_reading_ahead() {
    if (auto ahead = reading_ahead.lock()) ahead->stop();
  }
  // Whether the file is known to be sound in this run: checked for damage
  // once, before the first change is written into it, or found at open with
  // a mark that vouches for it (sound_mark.hpp).
  bool checked = false;
  bool marked_sound = false;
  // Whether this run has written a change (or laid out a new store): only
  // then does its close renew the mark, so a run that only read leaves
  // the folder as it found it.
  bool changed_file = false;
  // Platform errors raised in this process when the file was opened: one
  // raised while it is open, here or anywhere, means no mark at the close.
  std::uint64_t errors_at_open = 0;
  // The check of every page running beside the user's work, when started
  // (start_damage_check), on a connection of its own; the first change
  // waits for what it finds, and closing stops it first.
  std::unique_ptr<DamageCheck> background_check;
  int check_holds = 0;  // hold_damage_check's, also before the check starts
  // Waits for what the background check finds; ends the program when it
  // found damage. False when there is none, or it could not finish.
  bool take_background_check();

  // A writer keeps SQLite's read lock from one request to the next, in a
  // transaction that has read but changed nothing, while the program works
  // without waiting for the user: a request then needs neither the taking
  // of the lock nor the look at the file's change counter. The first
  // change ends it (see change), as does every flush, and so does every
  // wait for input (release_reading), so that another writer is kept out
  // for no longer than the program works. Each new hold notices what other
  // writers committed. Readers never hold it.
  bool read_held = false;
  void hold_reading() {
    if (read_only || sql->in_transaction()) return;
    sql->execute("BEGIN");
    read_held = true;
    notice_other_commits();
  }
  // Gives back whatever holds SQLite's read lock between requests: the
  // held read, the walk's open query, a read-ahead's workers. Nothing to
  // do inside a read view, or with changes waiting for a flush.
  void release_reading() noexcept;
  // Whether changes wait for a flush.
  bool has_changes() const { return sql->in_transaction() && !read_held; }
  // Whether the file holds all this connection sees, so that its pages may
  // be read straight from it (btree_pages.hpp): a reader's view has no
  // changes of its own, a writer's only when none wait.
  bool file_is_current() const { return read_only || !has_changes(); }

  Statements& st() { return *statements; }
  [[noreturn]] void fail(int code, const std::string& what) const;

  // Runs one change inside the transaction of the changes since the last
  // flush, beginning it if needed. A change that fails takes the database
  // back to the last flush, so nothing half done can be committed later.
  template <class Change>
  auto change(Change&& apply) {
    stop_reading_ahead();
    ++generation;
    if (!has_changes()) start_write();
    changed_file = true;
    try {
      return apply();
    } catch (...) {
      roll_back();
      throw;
    }
  }
  // Ends the program with "not a valid database" unless SQLite's check of
  // every page of the file finds it sound. Opening does not check, so that a
  // large store opens at once; writing into a damaged file could spread the
  // damage, so the first change of a run waits for it.
  void check_for_damage();
  // Begins a write transaction: gives back the held read, takes the store
  // lock (waiting for another writer up to write_wait: 1028 after that, the
  // database as it was), begins SQLite's write, notices what others
  // committed, and checks the file for damage before the run's first
  // change. A failure on the way leaves nothing begun and the lock free.
  void start_write();
  // Both end the transaction and give the store lock back.
  void roll_back() noexcept;
  void commit();

  std::optional<std::int64_t> chain_id(std::string_view name);
  // Whether the chain holds a record with a position strictly between the two.
  bool has_records_between(std::int64_t chain, std::int64_t after, std::int64_t before);
  // The text of a record; a reference that names none is a damaged one.
  std::string read_text(std::int64_t ref);
  // The same, or nothing when there is no such record.
  std::optional<std::string> read_text_if_there(std::int64_t ref);
  OpenIndex& index_at(int selector);
};

// The open database behind a request; a request with no database open is
// the caller's error.
inline RecordDatabase::Impl& open_impl(std::unique_ptr<RecordDatabase::Impl>& impl,
                                       const char* what) {
  if (!impl) fatal_error(error::bad_parameters, std::string(what) + ": no database is open");
  impl->hold_reading();
  return *impl;
}

}  // namespace quill
