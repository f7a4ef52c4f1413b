// The tables of earlier versions: made by the first write that needs them,
// written in the transaction of the change they keep a text for, read
// without them as well.
#include "platform/storage/record_versions.hpp"

#include <sys/stat.h>

#include "platform/base/fatal.hpp"
#include "platform/storage/record_db_impl.hpp"

namespace quill {

namespace {

// The event of the current text of a record stored before the tables: the
// caller's first event number, which the note layer gives to a save.
constexpr int event_before_the_tables = 1;

const char* const version_tables_sql =
    "CREATE TABLE versions(version INTEGER PRIMARY KEY AUTOINCREMENT, key BLOB NOT NULL,"
    " time INTEGER NOT NULL, event INTEGER NOT NULL, size INTEGER NOT NULL, text BLOB);"
    "CREATE INDEX versions_by_key ON versions(key, version);"
    "CREATE UNIQUE INDEX versions_current ON versions(key) WHERE text IS NULL;"
    "CREATE TABLE versions_begun(time INTEGER NOT NULL);";

using Impl = RecordDatabase::Impl;

Impl& writing(std::unique_ptr<Impl>& impl, const char* what) {
  Impl& db = open_impl(impl, what);
  if (db.read_only) db.fail(error::bad_parameters, std::string(what) + ": opened read-only");
  return db;
}

bool tables_exist(Impl& db) {
  SqlStatement find(*db.sql,
                    "SELECT count(*) FROM sqlite_schema WHERE type = 'table'"
                    " AND name IN ('versions', 'versions_begun')");
  return find.step() && find.integer(0) == 2;
}

std::int64_t file_time(const Impl& db) {
  struct stat st {};
  if (::stat(db.path.c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtim.tv_sec);
}

// Inside a change: the tables, made when the file has none yet. Their
// numbers start after the largest reference, which a record without a row
// lends its current text.
void make_tables(Impl& db) {
  if (tables_exist(db)) return;
  const std::int64_t since = file_time(db);
  db.sql->execute(version_tables_sql);
  SqlStatement begun(*db.sql, "INSERT INTO versions_begun(time) VALUES (?1)");
  begun.bind(1, since).run();
  db.sql->execute(
      "INSERT INTO sqlite_sequence(name, seq) SELECT 'versions', coalesce(max(ref), 0)"
      " FROM records");
}

// The time shown for a current text from before the tables.
std::int64_t time_before_the_tables(Impl& db, bool tables) {
  if (!tables) return file_time(db);
  SqlStatement begun(*db.sql, "SELECT time FROM versions_begun LIMIT 1");
  return begun.step() ? begun.integer(0) : file_time(db);
}

std::optional<std::int64_t> current_row(Impl& db, std::string_view key) {
  SqlStatement find(*db.sql, "SELECT version FROM versions WHERE key = ?1 AND text IS NULL");
  find.bind_bytes(1, key);
  if (!find.step()) return std::nullopt;
  return find.integer(0);
}

// Inside a change, the tables made: the number of the key's current
// version, the record's text. A record from before the tables gets its row
// now, under its reference when that number is free.
std::int64_t current_version(Impl& db, std::string_view key, RecordRef ref) {
  if (const auto row = current_row(db, key)) return *row;
  bool free = true;
  {
    SqlStatement taken(*db.sql, "SELECT 1 FROM versions WHERE version = ?1");
    taken.bind(1, ref);
    free = !taken.step();
  }
  SqlStatement add(*db.sql,
                   "INSERT INTO versions(version, key, time, event, size, text)"
                   " SELECT ?1, ?2, (SELECT time FROM versions_begun LIMIT 1), ?3, length(text),"
                   " NULL FROM records WHERE ref = ?4");
  if (free) add.bind(1, ref);
  add.bind_bytes(2, key).bind(3, event_before_the_tables).bind(4, ref).run();
  if (db.sql->changes() == 0) db.fail(error::damaged_reference, "no record " + std::to_string(ref));
  return db.sql->last_insert_rowid();
}

// The current row takes its text from the record, in SQL: it becomes an
// earlier version.
void keep_record_text(Impl& db, std::int64_t version, RecordRef ref) {
  SqlStatement keep(*db.sql,
                    "UPDATE versions SET text = (SELECT text FROM records WHERE ref = ?2)"
                    " WHERE version = ?1");
  keep.bind(1, version).bind(2, ref).run();
}

void add_current(Impl& db, std::string_view key, std::int64_t size, VersionStamp stamp) {
  SqlStatement add(
      *db.sql, "INSERT INTO versions(key, time, event, size, text) VALUES (?1, ?2, ?3, ?4, NULL)");
  add.bind_bytes(1, key).bind(2, stamp.time).bind(3, stamp.event).bind(4, size).run();
}

void thin(Impl& db, std::string_view key, const VersionThinning& thinning) {
  if (thinning.keep_newest <= 0) {
    SqlStatement remove(*db.sql,
                        "DELETE FROM versions WHERE key = ?1 AND text IS NOT NULL AND time < ?2");
    remove.bind_bytes(1, key).bind(2, thinning.older_than).run();
    return;
  }
  // The newest keep_newest earlier versions are those from the one at that
  // place on; with fewer, the bound is NULL and nothing goes.
  SqlStatement remove(*db.sql,
                      "DELETE FROM versions WHERE key = ?1 AND text IS NOT NULL AND time < ?2"
                      " AND version < (SELECT version FROM versions WHERE key = ?1"
                      " AND text IS NOT NULL ORDER BY version DESC LIMIT 1 OFFSET ?3)");
  remove.bind_bytes(1, key).bind(2, thinning.older_than).bind(3, thinning.keep_newest - 1).run();
}

// Rows of the key left with a NULL text while no record holds it (a
// program that keeps no versions removed it): nothing to keep of them.
void drop_stale_current(Impl& db, std::string_view key) {
  SqlStatement drop(*db.sql, "DELETE FROM versions WHERE key = ?1 AND text IS NULL");
  drop.bind_bytes(1, key).run();
}

}  // namespace

void RecordVersions::replace(RecordDatabase& db, std::string_view key, RecordRef ref,
                             std::string_view text, VersionStamp stamp,
                             const VersionThinning& thinning) {
  Impl& d = writing(db.impl_, "replace_record");
  d.change([&] {
    make_tables(d);
    keep_record_text(d, current_version(d, key, ref), ref);
    db.replace_record(ref, text);
    add_current(d, key, std::int64_t(text.size()), stamp);
    thin(d, key, thinning);
  });
}

RecordRef RecordVersions::append(RecordDatabase& db, std::string_view chain, std::string_view key,
                                 std::string_view text, VersionStamp stamp,
                                 const VersionThinning& thinning) {
  Impl& d = writing(db.impl_, "append_to_chain");
  return d.change([&] {
    make_tables(d);
    drop_stale_current(d, key);
    const RecordRef ref = db.append_to_chain(chain, text);
    add_current(d, key, std::int64_t(text.size()), stamp);
    thin(d, key, thinning);
    return ref;
  });
}

void RecordVersions::remove(RecordDatabase& db, std::string_view chain, std::string_view key,
                            RecordRef ref, VersionStamp stamp, const VersionThinning& thinning) {
  Impl& d = writing(db.impl_, "delete_record");
  d.change([&] {
    make_tables(d);
    keep_record_text(d, current_version(d, key, ref), ref);
    SqlStatement mark(*d.sql,
                      "INSERT INTO versions(key, time, event, size, text)"
                      " SELECT ?1, ?2, ?3, length(text), text FROM records WHERE ref = ?4");
    mark.bind_bytes(1, key).bind(2, stamp.time).bind(3, stamp.event).bind(4, ref).run();
    db.delete_record(chain, ref);
    thin(d, key, thinning);
  });
}

void RecordVersions::keep(RecordDatabase& db, std::string_view key, std::optional<RecordRef> live,
                          std::string_view text, VersionStamp stamp,
                          const VersionThinning& thinning) {
  Impl& d = writing(db.impl_, "keep_version");
  d.change([&] {
    make_tables(d);
    // The current text keeps its number before this one takes the next.
    if (live) (void)current_version(d, key, *live);
    SqlStatement add(
        *d.sql, "INSERT INTO versions(key, time, event, size, text) VALUES (?1, ?2, ?3, ?4, ?5)");
    add.bind_bytes(1, key).bind(2, stamp.time).bind(3, stamp.event);
    add.bind(4, std::int64_t(text.size())).bind_bytes(5, text).run();
    thin(d, key, thinning);
  });
}

void RecordVersions::rename(RecordDatabase& db, std::string_view from,
                            std::optional<RecordRef> live, std::string_view to) {
  Impl& d = writing(db.impl_, "rename_versions");
  d.change([&] {
    make_tables(d);
    if (live) (void)current_version(d, from, *live);
    drop_stale_current(d, to);
    SqlStatement move(*d.sql, "UPDATE versions SET key = ?2 WHERE key = ?1");
    move.bind_bytes(1, from).bind_bytes(2, to).run();
  });
}

std::int64_t RecordVersions::forget(RecordDatabase& db, std::string_view key) {
  Impl& d = writing(db.impl_, "forget_versions");
  return d.change([&]() -> std::int64_t {
    if (!tables_exist(d)) return 0;
    SqlStatement erase(*d.sql, "DELETE FROM versions WHERE key = ?1 AND text IS NOT NULL");
    erase.bind_bytes(1, key).run();
    return d.sql->changes();
  });
}

bool RecordVersions::has_tables(RecordDatabase& db) {
  return tables_exist(open_impl(db.impl_, "has_tables"));
}

std::vector<KeptVersion> RecordVersions::list(RecordDatabase& db, std::string_view key,
                                              std::optional<RecordRef> live) {
  Impl& d = open_impl(db.impl_, "list_versions");
  std::vector<KeptVersion> versions;
  std::optional<KeptVersion> current;
  const bool tables = tables_exist(d);
  if (tables) {
    SqlStatement rows(*d.sql,
                      "SELECT version, time, event, size, text IS NULL FROM versions"
                      " WHERE key = ?1 ORDER BY version");
    rows.bind_bytes(1, key);
    while (rows.step()) {
      KeptVersion version{rows.integer(0), rows.integer(1), int(rows.integer(2)), rows.integer(3),
                          rows.integer(4) != 0};
      if (version.current && live)
        current = version;
      else if (!version.current)
        versions.push_back(version);
    }
  }
  if (!current && live) {
    SqlStatement size(*d.sql, "SELECT length(text) FROM records WHERE ref = ?1");
    size.bind(1, *live);
    if (!size.step()) d.fail(error::damaged_reference, "no record " + std::to_string(*live));
    current = KeptVersion{std::int64_t(*live), time_before_the_tables(d, tables),
                          event_before_the_tables, size.integer(0), true};
  }
  if (current) versions.push_back(*current);
  return versions;
}

std::optional<std::string> RecordVersions::text(RecordDatabase& db, std::string_view key,
                                                std::int64_t number,
                                                std::optional<RecordRef> live) {
  Impl& d = open_impl(db.impl_, "read_version");
  bool has_current_row = false;
  if (tables_exist(d)) {
    SqlStatement row(*d.sql,
                     "SELECT text IS NULL, text FROM versions WHERE key = ?1 AND version = ?2");
    row.bind_bytes(1, key).bind(2, number);
    if (row.step()) {
      if (row.integer(0) == 0) return row.bytes(1);
      if (!live) return std::nullopt;
      return d.read_text(*live);
    }
    has_current_row = current_row(d, key).has_value();
  }
  if (live && !has_current_row && number == std::int64_t(*live)) return d.read_text(*live);
  return std::nullopt;
}

std::vector<std::pair<std::string, std::int64_t>> RecordVersions::keys_ended_by(RecordDatabase& db,
                                                                                int event) {
  Impl& d = open_impl(db.impl_, "removed_keys");
  std::vector<std::pair<std::string, std::int64_t>> keys;
  if (!tables_exist(d)) return keys;
  SqlStatement rows(*d.sql,
                    "SELECT key, max(time) FROM versions WHERE event = ?1 AND key NOT IN"
                    " (SELECT key FROM versions WHERE text IS NULL) GROUP BY key ORDER BY key");
  rows.bind(1, event);
  while (rows.step()) keys.emplace_back(rows.bytes(0), rows.integer(1));
  return keys;
}

std::optional<std::string> RecordVersions::key_of(RecordDatabase& db, int index, RecordRef ref) {
  Impl& d = open_impl(db.impl_, "key_of");
  SqlStatement find(
      *d.sql, "SELECT key FROM entries WHERE index_id = ?1 AND ref = ?2 ORDER BY key LIMIT 1");
  find.bind(1, d.index_at(index).id).bind(2, ref);
  if (!find.step()) return std::nullopt;
  return find.bytes(0);
}

}  // namespace quill
