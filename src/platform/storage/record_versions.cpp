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
    "CREATE TABLE versions(version INTEGER PRIMARY KEY, key BLOB NOT NULL,"
    " time INTEGER NOT NULL, event INTEGER NOT NULL, size INTEGER NOT NULL, text BLOB);"
    "CREATE INDEX versions_by_key ON versions(key, version);"
    "CREATE TABLE versions_begun(time INTEGER NOT NULL);";

using Impl = RecordDatabase::Impl;

// The statements of the writes and of the lookups they make, prepared once
// the tables are there and kept with the connection (finalised before it).
struct VersionStatements {
  explicit VersionStatements(SqlConnection& sql)
      : current(sql,
                "SELECT version FROM versions WHERE key = ?1 AND text IS NULL"
                " ORDER BY version DESC LIMIT 1"),
        taken(sql, "SELECT 1 FROM versions WHERE version = ?1 AND key != X''"),
        free_placeholder(sql, "DELETE FROM versions WHERE version = ?1 AND key = X''"),
        add_first(sql,
                  "INSERT INTO versions(version, key, time, event, size, text)"
                  " SELECT ?1, ?2, (SELECT time FROM versions_begun LIMIT 1), ?3, length(text),"
                  " NULL FROM records WHERE ref = ?4"),
        keep_record_text(sql,
                         "UPDATE versions SET text = (SELECT text FROM records WHERE ref = ?2)"
                         " WHERE version = ?1"),
        add_current(sql,
                    "INSERT INTO versions(key, time, event, size, text)"
                    " VALUES (?1, ?2, ?3, ?4, NULL)"),
        add_text(sql,
                 "INSERT INTO versions(key, time, event, size, text) VALUES (?1, ?2, ?3, ?4, ?5)"),
        mark_removal(sql,
                     "INSERT INTO versions(key, time, event, size, text)"
                     " SELECT ?1, ?2, ?3, length(text), text FROM records WHERE ref = ?4"),
        count(sql, "SELECT count(*) FROM versions WHERE key = ?1"),
        thin_by_age(sql, "DELETE FROM versions WHERE key = ?1 AND text IS NOT NULL AND time < ?2"),
        // The newest keep_newest earlier versions are those from the one at
        // that place on; with fewer, the bound is NULL and nothing goes.
        thin(sql,
             "DELETE FROM versions WHERE key = ?1 AND text IS NOT NULL AND time < ?2"
             " AND version < (SELECT version FROM versions WHERE key = ?1"
             " AND text IS NOT NULL ORDER BY version DESC LIMIT 1 OFFSET ?3)"),
        drop_stale(sql, "DELETE FROM versions WHERE key = ?1 AND text IS NULL"),
        largest(sql, "SELECT max(version) FROM versions"),
        hold_largest(sql,
                     "INSERT INTO versions(version, key, time, event, size, text)"
                     " VALUES (?1, X'', 0, 0, 0, X'')"),
        drop_placeholders(sql,
                          "DELETE FROM versions WHERE key = X'' AND version <"
                          " (SELECT max(version) FROM versions)") {}

  SqlStatement current, taken, free_placeholder, add_first, keep_record_text, add_current, add_text,
      mark_removal, count, thin_by_age, thin, drop_stale, largest, hold_largest, drop_placeholders;
};

Impl& writing(std::unique_ptr<Impl>& impl, const char* what) {
  Impl& db = open_impl(impl, what);
  if (db.read_only) db.fail(error::bad_parameters, std::string(what) + ": opened read-only");
  return db;
}

// Asked of the file each time: a change that made them may have been
// rolled back, and another program may have made them since.
bool tables_exist(Impl& db) {
  SqlStatement find(*db.sql,
                    "SELECT count(*) FROM sqlite_schema WHERE type = 'table'"
                    " AND name IN ('versions', 'versions_begun')");
  const bool there = find.step() && find.integer(0) == 2;
  if (!there) db.version_statements.reset();
  return there;
}

VersionStatements& statements(Impl& db) {
  if (!db.version_statements) db.version_statements = std::make_shared<VersionStatements>(*db.sql);
  return *static_cast<VersionStatements*>(db.version_statements.get());
}

std::int64_t file_time(const Impl& db) {
  struct stat st {};
  if (::stat(db.path.c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtim.tv_sec);
}

// Inside a change: the tables, made when the file has none yet. Their
// numbers start after the largest reference, which a record without a row
// lends its current text.
VersionStatements& make_tables(Impl& db) {
  if (tables_exist(db)) return statements(db);
  const std::int64_t since = file_time(db);
  db.sql->execute(version_tables_sql);
  SqlStatement begun(*db.sql, "INSERT INTO versions_begun(time) VALUES (?1)");
  begun.bind(1, since).run();
  // New numbers go on from the largest row's: here the largest reference.
  std::int64_t largest = 0;
  {
    // Asked on its own: inside the insert, SQLite would walk every record.
    StatementUse find(db.st().largest_ref);
    if (find->step() && !find->is_null(0)) largest = find->integer(0);
  }
  VersionStatements& st = statements(db);
  if (largest > 0) StatementUse(st.hold_largest)->bind(1, largest).run();
  return st;
}

std::int64_t largest_number(VersionStatements& st) {
  StatementUse largest(st.largest);
  return largest->step() && !largest->is_null(0) ? largest->integer(0) : 0;
}

// A removal that takes the row with the largest number leaves a
// placeholder with that number (an empty key, an empty text), so that no
// later row is given it again; placeholders below a later row go.
template <class Removal>
void removing(VersionStatements& st, Removal&& removal) {
  const std::int64_t largest = largest_number(st);
  removal();
  if (largest > 0 && largest_number(st) < largest) {
    StatementUse hold(st.hold_largest);
    hold->bind(1, largest).run();
  }
  StatementUse(st.drop_placeholders)->run();
}

// The time shown for a current text from before the tables.
std::int64_t time_before_the_tables(Impl& db, bool tables) {
  if (!tables) return file_time(db);
  SqlStatement begun(*db.sql, "SELECT time FROM versions_begun LIMIT 1");
  return begun.step() ? begun.integer(0) : file_time(db);
}

// The current text is the newest row of the key with no text of its own;
// only texts kept beside it (discarded, conflict) come after it.
std::optional<std::int64_t> current_row(VersionStatements& st, std::string_view key) {
  StatementUse find(st.current);
  find->bind_bytes(1, key);
  if (!find->step()) return std::nullopt;
  return find->integer(0);
}

// Inside a change, the tables made: the number of the key's current
// version, the record's text. A record from before the tables gets its row
// now, under its reference when no other version has that number (the
// placeholder of the largest reference gives it up).
std::int64_t current_version(Impl& db, VersionStatements& st, std::string_view key, RecordRef ref) {
  if (const auto row = current_row(st, key)) return *row;
  bool free = true;
  {
    StatementUse taken(st.taken);
    taken->bind(1, ref);
    free = !taken->step();
  }
  if (free) StatementUse(st.free_placeholder)->bind(1, ref).run();
  StatementUse add(st.add_first);
  if (free) add->bind(1, ref);
  add->bind_bytes(2, key).bind(3, event_before_the_tables).bind(4, ref).run();
  if (db.sql->changes() == 0) db.fail(error::damaged_reference, "no record " + std::to_string(ref));
  return db.sql->last_insert_rowid();
}

// The current row takes its text from the record, in SQL: it becomes an
// earlier version.
void keep_record_text(VersionStatements& st, std::int64_t version, RecordRef ref) {
  StatementUse keep(st.keep_record_text);
  keep->bind(1, version).bind(2, ref).run();
}

void add_current(VersionStatements& st, std::string_view key, std::int64_t size,
                 VersionStamp stamp) {
  StatementUse add(st.add_current);
  add->bind_bytes(1, key).bind(2, stamp.time).bind(3, stamp.event).bind(4, size).run();
}

// A write's own row is the newest of its key and was made now: thinning
// never takes it, nor so the largest number.
void thin(VersionStatements& st, std::string_view key, const VersionThinning& thinning) {
  if (thinning.keep_newest > 0) {
    // With no more rows than are kept whatever their age (and the current
    // one), nothing can go: the count reads the key's index alone.
    StatementUse count(st.count);
    count->bind_bytes(1, key);
    if (count->step() && count->integer(0) <= thinning.keep_newest + 1) return;
  }
  if (thinning.keep_newest <= 0) {
    StatementUse remove(st.thin_by_age);
    remove->bind_bytes(1, key).bind(2, thinning.older_than).run();
    return;
  }
  StatementUse remove(st.thin);
  remove->bind_bytes(1, key).bind(2, thinning.older_than).bind(3, thinning.keep_newest - 1).run();
}

// Rows of the key left with a NULL text while no record holds it (a
// program that keeps no versions removed it): nothing to keep of them.
void drop_stale_current(VersionStatements& st, std::string_view key) {
  removing(st, [&] {
    StatementUse drop(st.drop_stale);
    drop->bind_bytes(1, key).run();
  });
}

}  // namespace

void RecordVersions::replace(RecordDatabase& db, std::string_view key, RecordRef ref,
                             std::string_view text, VersionStamp stamp,
                             const VersionThinning& thinning) {
  Impl& d = writing(db.impl_, "replace_record");
  d.change([&] {
    VersionStatements& st = make_tables(d);
    keep_record_text(st, current_version(d, st, key, ref), ref);
    db.replace_record(ref, text);
    add_current(st, key, std::int64_t(text.size()), stamp);
    thin(st, key, thinning);
  });
}

RecordRef RecordVersions::append(RecordDatabase& db, std::string_view chain, std::string_view key,
                                 std::string_view text, VersionStamp stamp,
                                 const VersionThinning& thinning) {
  Impl& d = writing(db.impl_, "append_to_chain");
  return d.change([&] {
    VersionStatements& st = make_tables(d);
    drop_stale_current(st, key);
    const RecordRef ref = db.append_to_chain(chain, text);
    add_current(st, key, std::int64_t(text.size()), stamp);
    thin(st, key, thinning);
    return ref;
  });
}

void RecordVersions::remove(RecordDatabase& db, std::string_view chain, std::string_view key,
                            RecordRef ref, VersionStamp stamp, const VersionThinning& thinning) {
  Impl& d = writing(db.impl_, "delete_record");
  d.change([&] {
    VersionStatements& st = make_tables(d);
    keep_record_text(st, current_version(d, st, key, ref), ref);
    {
      StatementUse mark(st.mark_removal);
      mark->bind_bytes(1, key).bind(2, stamp.time).bind(3, stamp.event).bind(4, ref).run();
    }
    db.delete_record(chain, ref);
    thin(st, key, thinning);
  });
}

void RecordVersions::keep(RecordDatabase& db, std::string_view key, std::optional<RecordRef> live,
                          std::string_view text, VersionStamp stamp,
                          const VersionThinning& thinning) {
  Impl& d = writing(db.impl_, "keep_version");
  d.change([&] {
    VersionStatements& st = make_tables(d);
    // The current text keeps its number before this one takes the next.
    if (live) (void)current_version(d, st, key, *live);
    {
      StatementUse add(st.add_text);
      add->bind_bytes(1, key).bind(2, stamp.time).bind(3, stamp.event);
      add->bind(4, std::int64_t(text.size())).bind_bytes(5, text).run();
    }
    thin(st, key, thinning);
  });
}

void RecordVersions::rename(RecordDatabase& db, std::string_view from,
                            std::optional<RecordRef> live, std::string_view to) {
  Impl& d = writing(db.impl_, "rename_versions");
  d.change([&] {
    VersionStatements& st = make_tables(d);
    if (live) (void)current_version(d, st, from, *live);
    drop_stale_current(st, to);
    SqlStatement move(*d.sql, "UPDATE versions SET key = ?2 WHERE key = ?1");
    move.bind_bytes(1, from).bind_bytes(2, to).run();
  });
}

std::int64_t RecordVersions::forget(RecordDatabase& db, std::string_view key) {
  Impl& d = writing(db.impl_, "forget_versions");
  return d.change([&]() -> std::int64_t {
    if (!tables_exist(d)) return 0;
    std::int64_t erased = 0;
    removing(statements(d), [&] {
      SqlStatement erase(*d.sql, "DELETE FROM versions WHERE key = ?1 AND text IS NOT NULL");
      erase.bind_bytes(1, key).run();
      erased = d.sql->changes();
    });
    return erased;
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
    has_current_row = current_row(statements(d), key).has_value();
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
