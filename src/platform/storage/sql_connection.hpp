// A thin hold on an SQLite connection for the record database: prepared
// statements kept for the life of the connection, values always bound as
// parameters, and every SQLite failure turned into the platform's fatal
// error with its number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quill {

// The platform error number for an SQLite result code.
int error_number_for(int sqlite_code);
// The same, with the system's error number behind a failed file operation
// (0 when none is known): an input/output error that a write met for want
// of room (a full disk, a file size limit, a quota) is a full disk, as
// write_error_number has it for every other write.
int error_number_for(int sqlite_code, int system_error);

// How long a connection waits for a lock another connection holds, unless
// it is told otherwise (set_lock_wait): a reader for a commit under way.
// Writers wait as long as store_write_wait() says (store_lock.hpp), for the
// readers to let them commit. A wait this long means a program that keeps
// the file locked.
inline constexpr int lock_wait_ms = 30000;

class SqlConnection;

// One prepared statement. Running it binds the parameters, steps, and leaves
// the statement reset, so a cached statement never holds a read open.
class SqlStatement {
 public:
  SqlStatement() = default;
  SqlStatement(SqlConnection& connection, const char* sql);
  ~SqlStatement();
  SqlStatement(SqlStatement&& other) noexcept;
  SqlStatement& operator=(SqlStatement&& other) noexcept;
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  // Parameters are numbered from 1, as in SQL.
  SqlStatement& bind(int n, std::int64_t value);
  SqlStatement& bind_bytes(int n, std::string_view bytes);  // as a BLOB
  // Steps once; true when a row is there to read.
  bool step();
  // Steps to the end, for statements that return no rows.
  void run();
  void reset();

  std::int64_t integer(int column) const;
  std::string bytes(int column) const;
  // The column's bytes where SQLite holds them: good until the statement
  // steps again or is reset.
  std::string_view bytes_view(int column) const;
  bool is_null(int column) const;
  // Whether the column's value is stored as an integer, or as a BLOB: a
  // damaged file may hold any type anywhere.
  bool is_integer(int column) const;
  bool is_blob(int column) const;
  // A record walk's row (reference, position, text) read in one go through
  // the columns' values, without the checks and bookkeeping of one column
  // call each; nothing when either number is not stored as an integer.
  struct NumberedText {
    std::int64_t first = 0, second = 0;
    std::string_view text;
  };
  std::optional<NumberedText> numbered_text() const;

 private:
  void check(int rc) const;
  void end_use() noexcept;
  SqlConnection* connection_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  bool in_use_ = false;  // stepped since its last reset: it may hold a lock
};

// Resets a statement when the scope that used it ends, also by an exception.
class StatementUse {
 public:
  explicit StatementUse(SqlStatement& statement) : statement_(statement) {}
  ~StatementUse() { statement_.reset(); }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  SqlStatement* operator->() { return &statement_; }

 private:
  SqlStatement& statement_;
};

class SqlConnection {
 public:
  // Opens an existing file for reading and writing, or only for reading;
  // never creates one. A connection is used by one thread at a time, so
  // SQLite's own locking of it is left out. It waits up to lock_wait_ms for
  // the locks of other connections. Messages name the file as shown_path
  // (the path itself when empty).
  explicit SqlConnection(const std::string& path, bool read_only = false,
                         const std::string& shown_path = {});
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Runs statements that take no parameters and return no rows.
  void execute(const char* sql);
  // The same, giving SQLite's result code instead of failing.
  int try_execute(const char* sql);
  // The single value of a one-row query without parameters.
  std::int64_t query_integer(const char* sql);
  bool read_only() const;
  bool in_transaction() const;
  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;

  // How long to wait for another connection's lock, in milliseconds.
  void set_lock_wait(int ms);
  int lock_wait() const { return lock_wait_ms_; }

  const std::string& path() const { return path_; }
  sqlite3* handle() { return db_; }
  // Ends the program with the error for an SQLite result code. Damage
  // found takes away the file's mark of a sound store (sound_mark.hpp), so
  // the next writer checks every page before it writes.
  [[noreturn]] void fail(int rc) const;
  // The system's error number behind the last failed file operation, or 0.
  int last_system_error() const;

 private:
  friend class SqlStatement;
  // Counts this connection in read_holds.hpp while a statement is in use or
  // a transaction is open, and stops counting it after.
  void recount() noexcept;
  std::string path_;
  std::string file_path_;  // the file itself, whatever name messages show
  sqlite3* db_ = nullptr;
  int lock_wait_ms_ = lock_wait_ms;
  int statements_in_use_ = 0;
  bool counted_ = false;
};

}  // namespace quill
