// Opening, closing and flushing the record database, its statistics and its
// consistency check.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/base/fatal.hpp"
#include "platform/base/whole_file.hpp"
#include "platform/storage/database_header.hpp"
#include "platform/storage/read_holds.hpp"
#include "platform/storage/record_db_impl.hpp"
#include "platform/base/input_wait.hpp"
#include "platform/storage/sound_mark.hpp"

namespace quill {

namespace {

// The tables and indexes of a new database, and its marks. Run inside the
// transaction that the first flush commits, so a new store and whatever is
// created with it reach the disk together or not at all.
const char* const schema_sql =
    "CREATE TABLE chains(id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE,"
    " last_position INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE records(ref INTEGER PRIMARY KEY, chain INTEGER NOT NULL,"
    " position INTEGER NOT NULL, text BLOB NOT NULL);"
    "CREATE UNIQUE INDEX records_in_chain_order ON records(chain, position);"
    "CREATE TABLE indexes(id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE,"
    " key_length INTEGER NOT NULL, node_order INTEGER NOT NULL);"
    "CREATE TABLE entries(index_id INTEGER NOT NULL, key BLOB NOT NULL, ref INTEGER NOT NULL);"
    "CREATE INDEX entries_in_key_order ON entries(index_id, key, ref);"
    "PRAGMA application_id = 1364544588;"  // quillery_application_id
    "PRAGMA user_version = 1;";            // quillery_schema_version
static_assert(quillery_application_id == 1364544588);
static_assert(quillery_schema_version == 1);

const char* const schema_names_sql =
    "SELECT count(*) FROM sqlite_schema WHERE name IN"
    " ('chains', 'records', 'records_in_chain_order', 'indexes', 'entries',"
    " 'entries_in_key_order')";
constexpr std::int64_t schema_name_count = 6;

std::string system_reason() { return std::strerror(errno); }

std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::uint64_t(st.st_size);
}

// A journal left by a commit that did not finish; SQLite plays it back at
// the first read, which may change the header, so the header is judged
// after that. As SQLite has it, a journal whose first byte is zero is no
// such journal: its change never reached the database file (the header is
// written only once the journal is synced), and it is overwritten by the
// next change.
bool has_hot_journal(const std::string& path) {
  const int fd =
      ::open((path + "-journal").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char first = 0;
  const bool begun = ::pread(fd, &first, 1, 0) == 1 && first != 0;
  ::close(fd);
  return begun;
}

// Makes the file for a new database: owner-only, never over an existing file
// that holds anything. Its name is synced into its folder at once: SQLite
// syncs the folder of a journal it makes, never that of the database.
void create_empty_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) fatal_error(error::cannot_create_file, path + ": not a file");
    if (st.st_size > 0) fatal_error(error::cannot_create_file, path + ": the file exists");
    return;
  }
  // A link whose file is gone: the database is somewhere the user chose and
  // cannot be reached, which is not a reason to make a new one.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    fatal_error(error::cannot_open_database, path + ": a link to a file that does not exist");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) fatal_error(error::cannot_create_file, path + ": " + system_reason());
  ::close(fd);
  const std::string folder = folder_of(path);
  if (const int synced = sync_folder(folder); synced != 0) fail_write(folder, synced);
}

// Whether this process may write the file, as its effective user; the
// reason in errno when not.
bool writable(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Plays back the journal of a change cut short, as the next writer's start
// would: under the store lock (so no writer is under way), through a
// connection that may write, which SQLite plays the journal back on at its
// first read and deletes it after. A file, journal or folder that may not
// be written cannot be brought back; SQLite would refuse every read.
void play_back_journal(const std::string& path) {
  const std::string journal = path + "-journal";
  const std::string folder = folder_of(path);
  for (const std::string& needed : {path, journal, folder}) {
    if (!writable(needed))
      fatal_error(error::cannot_open_database,
                  path + ": a change cut short left its journal " + journal +
                      ", which must be played back before the notes can be read, and " + needed +
                      " cannot be written (" + system_reason() + ")");
  }
  SqlConnection writer(path);
  (void)writer.query_integer("SELECT count(*) FROM sqlite_schema");
}

// A read-only connection to the store, with a journal left by a change cut
// short played back first. A journal that a writer holding the store lock
// is filling is its change under way: SQLite's locks keep this connection
// out until the change is committed. One that SQLite still finds to play
// back is another reader's, playing it back this moment: the opening waits
// for that as it would for a lock.
std::unique_ptr<SqlConnection> open_for_reading(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms);
  for (;;) {
    if (has_hot_journal(path)) {
      if (auto lock = try_lock_store_file(path)) {
        if (has_hot_journal(path)) play_back_journal(path);
      }
    }
    if (!has_hot_journal(path)) {
      if (auto reason = foreign_file_reason(path))
        fatal_error(error::not_a_database, path + ": " + *reason);
    }
    auto sql = std::make_unique<SqlConnection>(path, /*read_only=*/true);
    const int rc = sql->try_execute("SELECT count(*) FROM sqlite_schema");
    if (rc == SQLITE_OK) return sql;
    if ((rc & 0xff) != SQLITE_READONLY || std::chrono::steady_clock::now() > deadline)
      sql->fail(rc);
    sql.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

Statements::Statements(SqlConnection& sql)
    : begin(sql, "BEGIN IMMEDIATE"), commit(sql, "COMMIT"), rollback(sql, "ROLLBACK"),
      find_chain(sql, "SELECT id FROM chains WHERE name = ?1"),
      add_chain(sql, "INSERT INTO chains(name) VALUES (?1)"),
      first_chain(sql, "SELECT name FROM chains ORDER BY name LIMIT 1"),
      next_chain(sql, "SELECT name FROM chains WHERE name > ?1 ORDER BY name LIMIT 1"),
      last_position(sql, "SELECT last_position FROM chains WHERE id = ?1"),
      set_last_position(sql, "UPDATE chains SET last_position = ?2 WHERE id = ?1"),
      largest_ref(sql, "SELECT max(ref) FROM records"),
      smallest_ref(sql, "SELECT min(ref) FROM records"),
      free_ref(sql,
               "SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM records WHERE ref = 1)"
               " UNION ALL SELECT r.ref + 1 FROM records AS r WHERE r.ref < 4294967295"
               " AND NOT EXISTS (SELECT 1 FROM records AS s WHERE s.ref = r.ref + 1) LIMIT 1"),
      insert_record(sql, "INSERT INTO records(ref, chain, position, text) VALUES (?1, ?2, ?3, ?4)"),
      read_record(sql, "SELECT text FROM records WHERE ref = ?1"),
      replace_record(sql, "UPDATE records SET text = ?2 WHERE ref = ?1"),
      record_chain(sql, "SELECT chain FROM records WHERE ref = ?1"),
      delete_record(sql, "DELETE FROM records WHERE ref = ?1"),
      walk_by_ref(sql,
                  "SELECT ref, position, text FROM records NOT INDEXED WHERE ref > ?2"
                  " AND chain = ?1 ORDER BY ref"),
      walk_records(sql,
                   "SELECT ref, position, text FROM records WHERE chain = ?1 AND position > ?2"
                   " ORDER BY position"),
      records_between(sql,
                      "SELECT 1 FROM records WHERE chain = ?1 AND position > ?2 AND position < ?3"
                      " LIMIT 1"),
      find_index(sql, "SELECT id, key_length FROM indexes WHERE name = ?1"),
      add_index(sql, "INSERT INTO indexes(name, key_length, node_order) VALUES (?1, ?2, ?3)"),
      entries_from_start(sql,
                         "SELECT rowid, key, ref FROM entries WHERE index_id = ?1"
                         " ORDER BY key, ref, rowid LIMIT ?2"),
      entries_after(sql,
                    "SELECT rowid, key, ref FROM entries WHERE index_id = ?1"
                    " AND (key, ref, rowid) > (?2, ?3, ?4) ORDER BY key, ref, rowid LIMIT ?5"),
      all_entries(
          sql, "SELECT rowid, key, ref FROM entries WHERE index_id = ?1 ORDER BY key, ref, rowid"),
      find_entry(sql,
                 "SELECT rowid, ref FROM entries WHERE index_id = ?1 AND key = ?2"
                 " ORDER BY ref, rowid LIMIT 1"),
      insert_entry(sql, "INSERT INTO entries(index_id, key, ref) VALUES (?1, ?2, ?3)"),
      delete_entry(sql,
                   "DELETE FROM entries WHERE rowid = (SELECT rowid FROM entries"
                   " WHERE index_id = ?1 AND key = ?2 AND ref = ?3 LIMIT 1)"),
      count_records(sql, "SELECT count(*) FROM records"),
      data_version(sql, "PRAGMA data_version") {}

void RecordDatabase::Impl::fail(int code, const std::string& what) const {
  // Damage found, by a reader too: the next writer checks every page.
  if (code == error::not_a_database || code == error::damaged_reference) remove_sound_mark(path);
  fatal_error(code, path + ": " + what);
}

bool RecordDatabase::Impl::take_background_check() {
  if (!background_check) return false;
  const auto finding = background_check->wait();
  background_check.reset();
  if (!finding) return false;
  if (!finding->sound)
    fail(error::not_a_database, "not a valid database (damaged: " + finding->problem + ")");
  checked = true;
  return true;
}

void RecordDatabase::Impl::check_for_damage() {
  // A check under way beside the user's work has read part of the file
  // already; one that could not finish leaves it to be done here.
  if (take_background_check()) return;
  // quick_check reads every page: the structure of each table and index,
  // the cells and overflow chains, the free list. It leaves out only the
  // slow cross-check of index entries against their rows.
  SqlStatement check(*sql, "PRAGMA quick_check(1)");
  const bool sound = check.step() && !check.is_null(0) && check.bytes(0) == "ok";
  const std::string finding = sound ? std::string() : check.bytes(0);
  check.reset();
  if (!sound) fail(error::not_a_database, "not a valid database (damaged: " + finding + ")");
  checked = true;
}

void RecordDatabase::Impl::notice_other_commits() {
  std::int64_t now = 0;
  {
    StatementUse version(st().data_version);
    if (version->step()) now = version->integer(0);
  }
  if (now == seen_data_version) return;
  const bool first = seen_data_version < 0;
  seen_data_version = now;
  if (first) return;
  // Another writer committed: nothing read ahead of the old state holds.
  ++generation;
  stop_reading_ahead();
  close_walk();
  for (auto& [selector, index] : indexes) {
    index.ahead.clear();
    index.ahead_next = 0;
  }
}

void RecordDatabase::Impl::release_reading() noexcept {
  stop_reading_ahead();
  if (views > 0 || has_changes()) return;
  close_walk();
  if (read_held) {
    read_held = false;
    if (sql->try_execute("COMMIT") != SQLITE_OK) (void)sql->try_execute("ROLLBACK");
  }
}

void RecordDatabase::Impl::start_write() {
  close_walk();
  if (read_held) commit();  // the read lock, given back for the write lock
  lock.take(path, write_wait);
  try {
    StatementUse(st().begin)->run();
    notice_other_commits();
    if (!checked) check_for_damage();
  } catch (...) {
    roll_back();
    throw;
  }
}

void RecordDatabase::Impl::roll_back() noexcept {
  ++generation;
  read_held = false;
  if (sql->in_transaction()) (void)sql->try_execute("ROLLBACK");
  lock.give_back();
}

void RecordDatabase::Impl::commit() {
  if (!sql->in_transaction()) {
    lock.give_back();
    return;
  }
  try {
    StatementUse(st().commit)->run();
    read_held = false;
  } catch (...) {
    roll_back();
    throw;
  }
  lock.give_back();
}

RecordDatabase::RecordDatabase() = default;

RecordDatabase::~RecordDatabase() {
  try {
    close_database();
  } catch (const PlatformError&) {
    // The last commit failed and was rolled back: the file stays as it was
    // at the last flush, as after a crash.
    if (impl_) forget_open_database(impl_->file);
    impl_.reset();
  }
}

bool RecordDatabase::file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool RecordDatabase::is_open() const { return impl_ != nullptr; }

bool RecordDatabase::opened_empty() const { return impl_ && impl_->opened_empty; }

void RecordDatabase::create_database(const std::string& path) {
  if (impl_) fatal_error(error::bad_parameters, path + ": a database is open already");
  create_empty_file(path);
  open_database(path);
}

void RecordDatabase::open_database(const std::string& path, DatabaseAccess access) {
  const bool read_only = access == DatabaseAccess::read_only;
  if (impl_) fatal_error(error::bad_parameters, path + ": a database is open already");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    fatal_error(error::cannot_open_database, path + ": " + system_reason());
  if (!S_ISREG(st.st_mode)) fatal_error(error::cannot_open_database, path + ": not a file");
  const FileIdentity file{st.st_dev, st.st_ino};
  if (is_open_database(file))
    fatal_error(error::database_in_use, path + ": the database is open already in this program");
  // A file that is there but may not be read (or, to write, written) is a
  // file that cannot be opened, not a damaged one.
  if (::faccessat(AT_FDCWD, path.c_str(), read_only ? R_OK : R_OK | W_OK, AT_EACCESS) != 0)
    fatal_error(error::cannot_open_database, path + ": " + system_reason());
  // SQLite writes the journal wherever its name leads: into a pipe (where
  // the first save would wait for good), a device, or through a link.
  const std::string journal = path + "-journal";
  struct stat journal_st {};
  if (::lstat(journal.c_str(), &journal_st) == 0 && !S_ISREG(journal_st.st_mode))
    fatal_error(error::cannot_open_database, journal + ": the journal is not a regular file");

  auto impl = std::make_unique<Impl>();
  impl->errors_at_open = platform_errors_raised.load();
  impl->path = path;
  impl->file = file;
  impl->read_only = read_only;
  impl->write_wait = write_wait_.value_or(store_write_wait());
  if (read_only) {
    // Readers take no store lock; one that finds a journal left by a change
    // cut short plays it back first, as the next writer would. The lock's
    // descriptor shows a writer waiting for the readers.
    // A reader stopped (Ctrl-Z) gives its read locks back first, from its
    // first read on.
    stop_only_between_reads();
    impl->sql = open_for_reading(path);
    impl->lock = StoreLock::open_for(path);
  } else {
    if (!has_hot_journal(path)) {
      if (auto reason = foreign_file_reason(path))
        fatal_error(error::not_a_database, path + ": " + *reason);
    }
    // The opening needs no other writer under way: it may play a journal
    // back, lay out a new store, or look at the mark of a sound one. The
    // lock is given back at the end of the opening (a new store keeps it
    // until its first flush).
    impl->lock = StoreLock::open_for(path);
    impl->lock.take(path, impl->write_wait);
    impl->sql = std::make_unique<SqlConnection>(path);
    impl->sql->set_lock_wait(int(impl->write_wait.count()));
    if (impl->sql->read_only())
      fatal_error(error::cannot_open_database, path + ": the file is read-only");
  }
  SqlConnection& sql = *impl->sql;
  // SQLite's locks are those of its normal locking mode: the write lock
  // lasts for one transaction, and readers share the read lock between
  // them (a writer keeps it from one request to the next: hold_reading).
  // The first read: plays back a hot journal, and fails at once when a
  // program that does not take the store lock is using the file.
  const std::int64_t pages = sql.query_integer("PRAGMA page_count");
  if (pages == 0) {
    if (read_only)
      fatal_error(error::cannot_open_database, path + ": the file holds no database yet");
    impl->opened_empty = true;
    impl->checked = true;  // nothing in it to damage
    impl->changed_file = true;
  } else {
    // After a played-back journal, judge the header again, now through
    // SQLite. Reading, all of it is one view of the file, so that a commit
    // elsewhere cannot fall between the parts.
    const bool in_view = read_only && sql.try_execute("BEGIN") == 0;
    const std::int64_t counted_pages = sql.query_integer("PRAGMA page_count");
    const std::int64_t page_size = sql.query_integer("PRAGMA page_size");
    const auto size = file_size(path);
    const bool marked =
        sql.query_integer("PRAGMA application_id") == std::int64_t(quillery_application_id) &&
        sql.query_integer("PRAGMA user_version") == std::int64_t(quillery_schema_version);
    const bool whole = size && std::uint64_t(counted_pages * page_size) == *size;
    const bool tables = marked && whole && sql.query_integer(schema_names_sql) == schema_name_count;
    if (in_view) sql.try_execute("COMMIT");
    if (!marked || !whole) fatal_error(error::not_a_database, path + ": not a valid database");
    if (!tables)
      fatal_error(error::not_a_database, path + ": not a valid database (tables missing)");
  }
  // Reading only, nothing below applies.
  if (!read_only) {
    // A deleted or replaced text leaves no copy behind: SQLite overwrites
    // what it frees with zeros, and the journal, which holds the old pages of
    // the change under way, is cut to nothing by every commit (a journal that
    // is only marked done would keep them).
    sql.execute("PRAGMA secure_delete = ON");
    sql.execute("PRAGMA journal_mode = TRUNCATE");
    sql.execute("PRAGMA synchronous = FULL");
  }
  if (impl->opened_empty) {
    // The write lock comes with the transaction that lays out the new
    // database; the first flush commits both.
    // 16 KB pages: a whole-store walk reads a quarter of the pages it would
    // at SQLite's default, about a third faster, for a few tenths of a
    // millisecond more per durable save. Larger pages gain no more speed.
    sql.execute("PRAGMA page_size = 16384");
    sql.execute("BEGIN IMMEDIATE");
    sql.execute(schema_sql);
  } else if (!read_only) {
    // This program must be able to save: the write lock is taken once and
    // given back at once. A reader in its view may keep the commit of even
    // an empty write waiting; that is no refusal, so the opening does not
    // wait for it.
    sql.set_lock_wait(0);
    const int rc = sql.try_execute("BEGIN IMMEDIATE; COMMIT");
    if (rc != SQLITE_OK) (void)sql.try_execute("ROLLBACK");
    sql.set_lock_wait(int(impl->write_wait.count()));
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) sql.fail(rc);
    // A mark left by the writer before, still matching the file (after any
    // journal was played back), saves the first change its check.
    impl->marked_sound = has_sound_mark(path);
    impl->checked = impl->marked_sound;
    impl->lock.give_back();
  }
  impl->statements = std::make_unique<Statements>(sql);
  Impl* const open = impl.get();
  impl->wait_release = add_input_wait_release([open] { open->release_reading(); });
  remember_open_database(file, path);
  impl_ = std::move(impl);
}

void RecordDatabase::close_database() {
  if (!impl_) return;
  // A check that has finished and found the file sound counts for the
  // mark (of a run that saved); one under way is stopped: it only reads.
  if (impl_->background_check && impl_->background_check->finished()) {
    const auto finding = impl_->background_check->wait();
    if (finding && finding->sound) impl_->checked = true;
  }
  impl_->background_check.reset();
  impl_->stop_reading_ahead();
  impl_->indexes.clear();
  impl_->close_walk();
  impl_->commit();
  // Leaving the truncating journal mode deletes the empty journal, so a
  // closed store is one file (beside its mark, which holds no notes). Both
  // that and the mark need no other writer under way: they are done under
  // the store lock, and left out when another writer keeps it too long.
  bool locked = false;
  if (!impl_->read_only) {
    try {
      impl_->lock.take(impl_->path, impl_->write_wait);
      locked = true;
    } catch (const PlatformError&) {
      // Another writer holds the store: it leaves the journal and the mark.
    }
    if (locked) impl_->sql->execute("PRAGMA journal_mode = DELETE");
  }
  // A writer that knew the file sound, changed it, and met no error of any
  // kind while it was open, leaves it marked so: it wrote only through
  // SQLite. One that only read leaves whatever mark there was. The
  // mark is made once SQLite has let go of the file, under the store lock.
  const bool vouch = locked && impl_->checked && impl_->changed_file &&
                     platform_errors_raised.load() == impl_->errors_at_open;
  forget_open_database(impl_->file);
  if (vouch) {
    impl_->version_statements.reset();
    impl_->statements.reset();
    impl_->sql.reset();
    write_sound_mark(impl_->path, impl_->file);
  }
  impl_.reset();
}

bool RecordDatabase::opened_marked_sound() const { return impl_ && impl_->marked_sound; }

void RecordDatabase::start_damage_check() {
  if (!impl_ || impl_->read_only || impl_->checked || impl_->background_check) return;
  impl_->background_check =
      std::make_unique<DamageCheck>(impl_->path, impl_->check_holds, impl_->lock.descriptor());
}

bool RecordDatabase::damage_check_under_way() {
  return impl_ && impl_->background_check && !impl_->background_check->finished();
}

void RecordDatabase::hold_damage_check(bool held) {
  if (!impl_) return;
  impl_->check_holds = std::max(0, impl_->check_holds + (held ? 1 : -1));
  if (!impl_->background_check) return;
  if (held)
    impl_->background_check->pause();
  else
    impl_->background_check->resume();
}

void RecordDatabase::flush_database() {
  if (!impl_) fatal_error(error::bad_parameters, "flush_database: no database is open");
  impl_->commit();
}

void RecordDatabase::set_write_wait(std::chrono::milliseconds wait) {
  write_wait_ = wait;
  if (!impl_) return;
  impl_->write_wait = wait;
  if (!impl_->read_only) impl_->sql->set_lock_wait(int(wait.count()));
}

void RecordDatabase::begin_write() {
  Impl& db = open_impl(impl_, "begin_write");
  if (db.read_only) fatal_error(error::bad_parameters, db.path + ": begin_write: opened read-only");
  if (db.has_changes()) return;
  db.change([] {});
}

void RecordDatabase::drop_changes() {
  if (impl_) impl_->roll_back();
}

DatabaseStatistics RecordDatabase::database_statistics() {
  if (!impl_) fatal_error(error::bad_parameters, "database_statistics: no database is open");
  DatabaseStatistics stats;
  {
    StatementUse count(impl_->st().count_records);
    if (count->step()) stats.records = double(count->integer(0));
  }
  stats.memory_bytes = double(sqlite3_memory_used());
  struct stat st {};
  if (::stat(impl_->path.c_str(), &st) != 0) impl_->fail(error::io_error, system_reason());
  stats.database_bytes = double(st.st_size);
  struct statvfs disk {};
  if (::statvfs(impl_->path.c_str(), &disk) != 0) impl_->fail(error::io_error, system_reason());
  stats.free_bytes = double(disk.f_bavail) * double(disk.f_frsize);
  return stats;
}

bool RecordDatabase::check_index_invariant(std::string_view index_name) {
  if (!impl_) fatal_error(error::bad_parameters, "check_index_invariant: no database is open");
  std::int64_t index_id = 0;
  {
    StatementUse find(impl_->st().find_index);
    find->bind_bytes(1, index_name);
    if (!find->step()) return false;
    index_id = find->integer(0);
  }
  // Entries whose record is gone, and records without exactly one entry.
  SqlStatement dangling(*impl_->sql,
                        "SELECT count(*) FROM entries AS e WHERE e.index_id = ?1 AND NOT EXISTS"
                        " (SELECT 1 FROM records AS r WHERE r.ref = e.ref)");
  dangling.bind(1, index_id);
  const bool no_dangling = dangling.step() && dangling.integer(0) == 0;
  dangling.reset();
  SqlStatement unmatched(*impl_->sql,
                         "SELECT count(*) FROM (SELECT r.ref, count(e.ref) AS n FROM records AS r"
                         " LEFT JOIN entries AS e ON e.ref = r.ref AND e.index_id = ?1"
                         " GROUP BY r.ref) WHERE n != 1");
  unmatched.bind(1, index_id);
  const bool all_matched = unmatched.step() && unmatched.integer(0) == 0;
  unmatched.reset();
  return no_dangling && all_matched;
}

std::uint64_t RecordDatabase::change_counter() {
  Impl& db = open_impl(impl_, "change_counter");
  return std::uint64_t(db.sql->query_integer("PRAGMA data_version"));
}

bool RecordDatabase::Impl::give_way_now() {
  if (!view_gives_way || view_gave_way) return view_gave_way;
  if (++rows_since_look < 512) return false;
  rows_since_look = 0;
  view_gave_way = stop_waits() || writer_waits_on(lock.descriptor());
  return view_gave_way;
}

ReadView::ReadView(RecordDatabase& db, Gives gives) : impl_(&open_impl(db.impl_, "ReadView")) {
  RecordDatabase::Impl& open = *impl_;
  if (open.views++ > 0) return;
  // Changes waiting for a flush are in a transaction already, which is the
  // view.
  if (open.sql->in_transaction()) return;
  open.close_walk();
  open.sql->execute("BEGIN");
  open.view_owns_transaction = true;
  open.view_gives_way = gives == Gives::way_to_writers && open.read_only;
  open.view_gave_way = false;
  open.rows_since_look = 0;
  open.notice_other_commits();
}

bool ReadView::gave_way() const { return impl_->view_gave_way; }

ReadView::~ReadView() {
  RecordDatabase::Impl& open = *impl_;
  if (--open.views > 0 || !open.view_owns_transaction) return;
  open.view_owns_transaction = false;
  open.view_gives_way = false;
  // The walk's query would keep the read lock after the view.
  open.close_walk();
  if (!open.sql->in_transaction()) return;
  if (open.sql->try_execute("COMMIT") != SQLITE_OK) (void)open.sql->try_execute("ROLLBACK");
}

}  // namespace quill
