/*
 * Keeps a change log inside the database file itself and gives a copier the calls to read and
 * empty it. No state is held here: start makes three tables, the triggers and the note calls fill
 * changed_records and changed_keys, read lists them and clear empties them, while change_marks is
 * filled by set_mark alone. The calls that write check for a read-only database first and run
 * their SQL through the database's change. Since clear, note_key, note_ref and set_mark do not ask
 * whether the tables exist, start must have come before them.
 */
#include "platform/storage/change_log.hpp"

#include <sqlite3.h>

#include "platform/storage/record_db_impl.hpp"

namespace quill {

namespace {

// The log's tables and triggers. The triggers fire for every program that
// writes the file, so no change escapes the log, and they cost one small
// insert beside each change.
const char* const log_schema_sql =
    "CREATE TABLE IF NOT EXISTS changed_records(ref INTEGER PRIMARY KEY);"
    "CREATE TABLE IF NOT EXISTS changed_keys(index_id INTEGER NOT NULL, key BLOB NOT NULL,"
    " PRIMARY KEY(index_id, key)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS change_marks(name BLOB PRIMARY KEY, value BLOB NOT NULL)"
    " WITHOUT ROWID;"
    "CREATE TRIGGER IF NOT EXISTS log_record_insert AFTER INSERT ON records BEGIN"
    " INSERT OR IGNORE INTO changed_records VALUES (new.ref); END;"
    "CREATE TRIGGER IF NOT EXISTS log_record_update AFTER UPDATE OF text ON records BEGIN"
    " INSERT OR IGNORE INTO changed_records VALUES (new.ref); END;"
    "CREATE TRIGGER IF NOT EXISTS log_record_delete AFTER DELETE ON records BEGIN"
    " INSERT OR IGNORE INTO changed_records VALUES (old.ref); END;"
    "CREATE TRIGGER IF NOT EXISTS log_entry_insert AFTER INSERT ON entries BEGIN"
    " INSERT OR IGNORE INTO changed_keys VALUES (new.index_id, new.key); END;"
    "CREATE TRIGGER IF NOT EXISTS log_entry_delete AFTER DELETE ON entries BEGIN"
    " INSERT OR IGNORE INTO changed_keys VALUES (old.index_id, old.key); END;";

// Stops with a fatal error naming the file and the calling method when the database was opened
// read-only, so no write statement is attempted on it.
RecordDatabase::Impl& writing(std::unique_ptr<RecordDatabase::Impl>& impl, const char* what) {
  RecordDatabase::Impl& db = open_impl(impl, what);
  if (db.read_only) fatal_error(error::bad_parameters, db.path + ": " + what + ": opened read-only");
  return db;
}

}  // namespace

bool ChangeLog::started(RecordDatabase& db) {
  RecordDatabase::Impl& open = open_impl(db.impl_, "ChangeLog::started");
  // All three tables must be there: with two of them the count is 2, the log counts as not
  // started, and start adds what is missing through IF NOT EXISTS.
  return open.sql->query_integer(
             "SELECT count(*) FROM sqlite_schema WHERE name IN ('changed_records',"
             " 'changed_keys', 'change_marks')") == 3;
}

void ChangeLog::start(RecordDatabase& db) {
  RecordDatabase::Impl& open = writing(db.impl_, "ChangeLog::start");
  // This comes after the read-only check, so start refuses a read-only database even when its log
  // exists.
  if (started(db)) return;
  open.change([&] { open.sql->execute(log_schema_sql); });
}

LoggedChanges ChangeLog::read(RecordDatabase& db, int index) {
  LoggedChanges changes;
  // Without the tables the SELECTs below could not be prepared, so the result stays empty.
  if (!started(db)) return changes;
  RecordDatabase::Impl& open = open_impl(db.impl_, "ChangeLog::read");
  const std::int64_t index_id = open.index_at(index).id;
  {
    // ref is the primary key, so a record written five times is listed once.
    SqlStatement refs(*open.sql, "SELECT ref FROM changed_records ORDER BY ref");
    while (refs.step()) changes.refs.push_back(refs.integer(0));
    refs.reset();
  }
  SqlStatement keys(*open.sql, "SELECT key FROM changed_keys WHERE index_id = ?1 ORDER BY key");
  keys.bind(1, index_id);
  while (keys.step()) changes.keys.push_back(keys.bytes(0));
  keys.reset();
  return changes;
}

void ChangeLog::clear(RecordDatabase& db) {
  RecordDatabase::Impl& open = writing(db.impl_, "ChangeLog::clear");
  // Keys of every index go, though read returns those of one, so read each index needed before
  // this. The marks stay.
  open.change([&] { open.sql->execute("DELETE FROM changed_records; DELETE FROM changed_keys;"); });
}

void ChangeLog::note_key(RecordDatabase& db, int index, std::string_view key) {
  RecordDatabase::Impl& open = writing(db.impl_, "ChangeLog::note_key");
  const std::int64_t index_id = open.index_at(index).id;
  open.change([&] {
    // A pair already noted, by a trigger or an earlier call, is left as it is.
    SqlStatement insert(*open.sql, "INSERT OR IGNORE INTO changed_keys VALUES (?1, ?2)");
    insert.bind(1, index_id).bind_bytes(2, key);
    insert.run();
  });
}

void ChangeLog::note_ref(RecordDatabase& db, std::int64_t ref) {
  RecordDatabase::Impl& open = writing(db.impl_, "ChangeLog::note_ref");
  open.change([&] {
    SqlStatement insert(*open.sql, "INSERT OR IGNORE INTO changed_records VALUES (?1)");
    insert.bind(1, ref);
    insert.run();
  });
}

std::optional<std::string> ChangeLog::mark(RecordDatabase& db, std::string_view name) {
  if (!started(db)) return std::nullopt;
  RecordDatabase::Impl& open = open_impl(db.impl_, "ChangeLog::mark");
  SqlStatement find(*open.sql, "SELECT value FROM change_marks WHERE name = ?1");
  find.bind_bytes(1, name);
  std::optional<std::string> value;
  // The value is copied into its own string before the reset ends the row.
  if (find.step()) value = find.bytes(0);
  find.reset();
  return value;
}

void ChangeLog::set_mark(RecordDatabase& db, std::string_view name, std::string_view value) {
  RecordDatabase::Impl& open = writing(db.impl_, "ChangeLog::set_mark");
  open.change([&] {
    // Setting a name again replaces its value: after "5" and then "9", mark gives "9".
    SqlStatement put(*open.sql, "INSERT OR REPLACE INTO change_marks VALUES (?1, ?2)");
    put.bind_bytes(1, name).bind_bytes(2, value);
    put.run();
  });
}

}  // namespace quill
