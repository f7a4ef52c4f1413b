/*
 * Runs SQL against one SQLite file and turns failing result codes into numbered fatal errors. A
 * statement is prepared on a connection, bound, stepped and reset; while it is in use, or a
 * transaction is open, the connection counts as one read hold, however many statements share it.
 * Failures of preparing, binding and stepping all end in the connection's fail(), which picks the
 * number, words the reason and does not return. A connection has to outlive the statements in use
 * on it, since they count themselves down through a pointer to it.
 */
#include "platform/storage/sql_connection.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/fatal.hpp"
#include "platform/base/whole_file.hpp"
#include "platform/storage/read_holds.hpp"
#include "platform/storage/sound_mark.hpp"
#include "platform/storage/store_lock.hpp"

namespace quill {

// Only the low byte, the primary code, decides, so extended codes fall in with their family:
// SQLITE_BUSY_SNAPSHOT is 517, 517 & 0xff is 5, SQLITE_BUSY, and the result is database_in_use.
int error_number_for(int sqlite_code) {
  switch (sqlite_code & 0xff) {
    case SQLITE_FULL: return error::disk_full;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_FORMAT: return error::not_a_database;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return error::database_in_use;
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return error::cannot_open_database;
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
    case SQLITE_MISUSE: return error::bad_parameters;
    default: return error::io_error;
  }
}

// The system's number counts only where SQLite's code says no more than io_error; a more telling
// code, such as a busy or damaged file, stands whatever errno was left behind.
int error_number_for(int sqlite_code, int system_error) {
  const int number = error_number_for(sqlite_code);
  if (number == error::io_error && system_error != 0) return write_error_number(system_error);
  return number;
}

// --- SqlStatement ---------------------------------------------------------

SqlStatement::SqlStatement(SqlConnection& connection, const char* sql) : connection_(&connection) {
  // Preparing may read the schema, under SQLite's read lock.
  read_hold_begun();
  const int rc = sqlite3_prepare_v3(connection.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT,
                                    &statement_, nullptr);
  // The hold ends before the check, because fail() leaves the constructor and no destructor would
  // run to end it.
  read_hold_ended();
  if (rc != SQLITE_OK) connection.fail(rc);
}

SqlStatement::~SqlStatement() {
  // Finalizing comes first: the hold may be dropped only once SQLite has let go of its lock.
  sqlite3_finalize(statement_);
  end_use();
}

// The use moves along with the statement, so the connection's count stays as it is and the emptied
// source does not count down a second time.
SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : connection_(other.connection_), statement_(std::exchange(other.statement_, nullptr)),
      in_use_(std::exchange(other.in_use_, false)) {}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    // This has to run while connection_ still names the old connection, whose count the old use
    // belongs to.
    end_use();
    connection_ = other.connection_;
    statement_ = std::exchange(other.statement_, nullptr);
    in_use_ = std::exchange(other.in_use_, false);
  }
  return *this;
}

// Does nothing when the statement is not in use, so a reset followed by the destructor counts down
// once only.
void SqlStatement::end_use() noexcept {
  if (!in_use_) return;
  in_use_ = false;
  --connection_->statements_in_use_;
  connection_->recount();
}

void SqlStatement::check(int rc) const {
  if (rc != SQLITE_OK) connection_->fail(rc);
}

SqlStatement& SqlStatement::bind(int n, std::int64_t value) {
  check(sqlite3_bind_int64(statement_, n, value));
  return *this;
}

SqlStatement& SqlStatement::bind_bytes(int n, std::string_view bytes) {
  // A zero-length blob still has to be a blob, not NULL: give SQLite a
  // pointer that is never null.
  static const char nothing = 0;
  const char* data = bytes.empty() ? &nothing : bytes.data();
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's bytes need not live until the
  // step.
  check(sqlite3_bind_blob64(statement_, n, data, bytes.size(), SQLITE_TRANSIENT));
  return *this;
}

bool SqlStatement::step() {
  // Counted before SQLite takes a lock, so a stop never falls in between.
  if (!in_use_) {
    in_use_ = true;
    ++connection_->statements_in_use_;
    connection_->recount();
  }
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  // The statement still counts as in use after its last row; reset() or the destructor ends that.
  if (rc == SQLITE_DONE) return false;
  // Take the error code from the statement before resetting it.
  sqlite3_reset(statement_);
  connection_->fail(rc);
}

void SqlStatement::run() {
  while (step()) {
  }
}

// The result of sqlite3_reset is ignored, as it only repeats the failure of the last step.
// Clearing the bindings keeps one use's values out of the next: a parameter left unbound is NULL.
void SqlStatement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  end_use();
}

std::int64_t SqlStatement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string SqlStatement::bytes(int column) const { return std::string(bytes_view(column)); }

// NULL and a zero-length blob both come out as an empty view; is_null() tells them apart. The
// pointer is fetched before the size, since fetching it may convert the value and change its
// length.
std::string_view SqlStatement::bytes_view(int column) const {
  const void* data = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  if (data == nullptr || size <= 0) return {};
  return std::string_view(static_cast<const char*>(data), std::size_t(size));
}

// Ask for the type before reading the bytes: a read that converts the value leaves the reported
// type undefined.
bool SqlStatement::is_null(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

bool SqlStatement::is_integer(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_INTEGER;
}

bool SqlStatement::is_blob(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_BLOB;
}

// Needs a current row with at least three columns. The text points into SQLite's memory, so it is
// good only until the next step or reset; a NULL text comes out empty.
std::optional<SqlStatement::NumberedText> SqlStatement::numbered_text() const {
  sqlite3_value* first = sqlite3_column_value(statement_, 0);
  sqlite3_value* second = sqlite3_column_value(statement_, 1);
  if (sqlite3_value_type(first) != SQLITE_INTEGER || sqlite3_value_type(second) != SQLITE_INTEGER)
    return std::nullopt;
  NumberedText row{sqlite3_value_int64(first), sqlite3_value_int64(second), {}};
  sqlite3_value* text = sqlite3_column_value(statement_, 2);
  const void* data = sqlite3_value_blob(text);
  const int size = sqlite3_value_bytes(text);
  if (data != nullptr && size > 0)
    row.text = std::string_view(static_cast<const char*>(data), std::size_t(size));
  return row;
}

// --- SqlConnection --------------------------------------------------------

SqlConnection::SqlConnection(const std::string& path, bool read_only, const std::string& shown_path)
    : path_(shown_path.empty() ? path : shown_path), file_path_(path) {
  // Without SQLITE_OPEN_CREATE a missing file fails to open rather than starting an empty
  // database.
  const int flags =
      (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The handle is allocated even when opening fails, and a constructor
    // that throws runs no destructor: release it here.
    const std::string reason = sqlite3_errmsg(db_);
    // The reason was copied into a string above because closing frees SQLite's message.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    fatal_error(error_number_for(rc), path_ + ": " + reason);
  }
  // Extended codes keep the detail for messages; comparisons with primary codes must therefore
  // mask with 0xff.
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, lock_wait_ms_);
}

SqlConnection::~SqlConnection() {
  sqlite3_close_v2(db_);
  if (counted_) read_hold_ended();
}

void SqlConnection::set_lock_wait(int ms) {
  // Kept as well as handed to SQLite, because fail() quotes it.
  lock_wait_ms_ = ms;
  sqlite3_busy_timeout(db_, ms);
}

// Tells read_holds only of changes between none and some. With no transaction open, two statements
// starting and ending take the count 0, 1, 2, 1, 0: the hold begins at the first 1 and ends at the
// last 0.
void SqlConnection::recount() noexcept {
  const bool holds = statements_in_use_ > 0 || (db_ != nullptr && sqlite3_get_autocommit(db_) == 0);
  if (holds == counted_) return;
  counted_ = holds;
  if (holds)
    read_hold_begun();
  else
    read_hold_ended();
}

void SqlConnection::execute(const char* sql) {
  const int rc = try_execute(sql);
  if (rc != SQLITE_OK) fail(rc);
}

int SqlConnection::try_execute(const char* sql) {
  // A BEGIN counts from before it, a COMMIT or ROLLBACK until after it.
  const bool counted_before = counted_;
  // Setting counted_ by hand lets recount() settle the outcome: after a BEGIN the hold stays,
  // after a lone statement it ends, and after a COMMIT that failed with the transaction still open
  // it stays.
  if (!counted_before) {
    counted_ = true;
    read_hold_begun();
  }
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  recount();
  return rc;
}

// No row gives 0, and so does a NULL value. The statement is finalized on return, which ends its
// use.
std::int64_t SqlConnection::query_integer(const char* sql) {
  SqlStatement statement(*this, sql);
  if (!statement.step()) return 0;
  return statement.integer(0);
}

// This can be true even for a connection opened for writing, as SQLite falls back to reading only
// when the file is write-protected.
bool SqlConnection::read_only() const { return sqlite3_db_readonly(db_, "main") == 1; }

bool SqlConnection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::int64_t SqlConnection::changes() const { return sqlite3_changes64(db_); }

std::int64_t SqlConnection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

// Asks the connection first, then the database file, then its journal, and takes the first number
// that is not 0.
int SqlConnection::last_system_error() const {
  if (db_ == nullptr) return 0;
  if (const int code = sqlite3_system_errno(db_); code != 0) return code;
  // A failed commit does not always pass the system's error up; the files
  // keep the last one they met.
  int code = 0;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_LAST_ERRNO, &code) == SQLITE_OK && code != 0)
    return code;
  sqlite3_file* journal = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) == SQLITE_OK &&
      journal != nullptr && journal->pMethods != nullptr &&
      journal->pMethods->xFileControl(journal, SQLITE_FCNTL_LAST_ERRNO, &code) == SQLITE_OK)
    return code;
  return 0;
}

void SqlConnection::fail(int rc) const {
  // SQLite reports a write refused for want of room as full only when the
  // system said ENOSPC; a file size limit (EFBIG, with SIGXFSZ ignored) or
  // a quota (EDQUOT) is the same full disk to the user.
  const int system_error = last_system_error();
  const int number = error_number_for(rc, system_error);
  std::string reason;
  if (number == error::disk_full && error_number_for(rc) != error::disk_full)
    reason = std::string("database or disk is full (") + std::strerror(system_error) + ")";
  else if (number == error::database_in_use) {
    // Looks the holder up by the real file, since path_ may be a name made for messages only.
    const auto holder = store_lock_holder(file_path_);
    reason = "the database is in use by " + (holder ? *holder : std::string("another program"));
    // Only SQLITE_BUSY comes after the busy timeout; SQLITE_LOCKED is a conflict that was not
    // waited for.
    if ((rc & 0xff) == SQLITE_BUSY)
      reason += " (it stayed locked for " + std::to_string(lock_wait_ms_) + " ms)";
  }
  else if (number == error::not_a_database)
    reason = "not a valid database (" + std::string(sqlite3_errstr(rc)) + ")";
  else if (db_ != nullptr)
    reason = sqlite3_errmsg(db_);
  else
    reason = sqlite3_errstr(rc);
  // Has to come before fatal_error, which does not return.
  if (number == error::not_a_database) remove_sound_mark(file_path_);
  fatal_error(number, path_ + ": " + reason);
}

}  // namespace quill
