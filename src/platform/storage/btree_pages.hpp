// The b-tree pages of the store's file read straight from the file, for the
// walks that look at every row: SQLite's row step and column calls cost more
// than the reading itself there, and reading many pages in one call costs
// less than one call a page.
//
// The file is read through the connection's own file handle, never through a
// descriptor of our own (closing one would drop every lock this process holds
// on the file), and only while a statement of that connection holds its read
// transaction open with no change of its own under way: the file is then
// exactly what SQLite itself would read. Every page is checked for what
// SQLite lays out there; anything else (a damaged or foreign page, a value of
// another type) makes a scan give up as unsure, and the caller reads on
// through SQL, which judges the damage as ever.
//
// The layout read (all numbers big-endian): a page starts with its type
// (0x05 table interior, 0x0D table leaf, 0x02 index interior, 0x0A index
// leaf), its cell count at byte 3 and, on interior pages, the right-most
// child at byte 8; page 1 has the 100-byte file header before it. The cell
// pointers follow the page header. A payload larger than fits in its page
// goes on in a chain of overflow pages, each a 4-byte next page and then
// the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/sql_connection.hpp"

struct sqlite3_file;

namespace quill {

// The connection's database file, held open for reading under a read
// transaction of that connection: a statement on the file's schema, stepped
// and left open until this ends.
class BtreeFile {
 public:
  // The file and the root page of the table or index named, when the file
  // can be read this way now; nothing when it cannot (changes of the
  // connection's own under way, no such table, a page layout not known).
  static std::optional<BtreeFile> open(SqlConnection& sql, const char* name);
  BtreeFile(BtreeFile&&) = default;
  BtreeFile& operator=(BtreeFile&&) = default;

  std::uint32_t root() const { return root_; }
  std::uint32_t page_size() const { return page_size_; }
  std::uint32_t usable_size() const { return usable_; }
  std::uint32_t page_count() const { return page_count_; }
  // Reads the count pages from page first on (numbered from 1) into into,
  // which holds count pages; false when any of them is not in the file or
  // the read fails.
  bool read_pages(std::uint32_t first, std::uint32_t count, unsigned char* into) const;

  // Gives the read transaction back, for a reader that waits between two
  // steps of a walk (a writer elsewhere may commit meanwhile); no page may
  // be read until resume. In a transaction the connection holds on its own
  // (a writer's, a read view's) nothing is given back.
  void release();
  // Takes a read transaction again: true when the file is as it was (its
  // change counter has not moved), so what was read of it still holds.
  bool resume();

 private:
  BtreeFile() = default;
  bool read_header();
  SqlStatement hold_;
  sqlite3* db_ = nullptr;
  sqlite3_file* file_ = nullptr;
  std::uint32_t root_ = 0, page_size_ = 0, usable_ = 0, page_count_ = 0;
  std::uint32_t change_counter_ = 0;
  bool released_ = false;
};

enum class ScanStep { row, end, unsure };

// The rows of a table whose keys lie strictly between after and before, in
// key order. A row is its key and its payload, a record in SQLite's format.
class TableScan {
 public:
  TableScan(BtreeFile file, std::int64_t after, std::int64_t before);
  // The next row; its payload is good until the next call.
  ScanStep next(std::int64_t& key, std::string_view& payload);
  BtreeFile& file() { return file_; }

 private:
  bool start();
  bool find_leaves(std::uint32_t page, int depth, std::int64_t low, std::int64_t high);
  ScanStep give_up();  // unsure from now on
  bool load_leaf(std::size_t n);

  BtreeFile file_;
  std::int64_t after_, before_;
  bool started_ = false, unsure_ = false;
  std::vector<std::uint32_t> leaves_;
  std::size_t pages_looked_at_ = 0;
  // Pages read ahead in one call: the leaves and what lies between them.
  std::vector<unsigned char> window_;
  std::uint32_t window_first_ = 0, window_count_ = 0;
  std::size_t leaf_ = 0;
  const unsigned char* page_ = nullptr;  // the leaf being read
  int cell_ = 0, cells_ = 0;
  std::int64_t last_key_ = 0;
  bool any_ = false;
  std::vector<unsigned char> overflow_window_;
  std::string assembled_;  // a payload put together from its overflow pages
};

// The entries of an index in key order, from the first whose first column
// is an integer of at least first_column. An entry is its record, given
// with its first columns read (at least one; see read_record_values).
class IndexScan {
 public:
  IndexScan(BtreeFile file, std::int64_t first_column);
  ScanStep next(std::string_view& payload, std::span<struct RecordValue> columns);
  // About how many entries the index holds, from the pages above its leaves
  // and the first leaf (a few page reads): for reserving room before the
  // scan. Zero when the pages do not tell.
  std::size_t estimated_entries() const;

 private:
  struct Level {
    std::vector<unsigned char> page;
    std::uint32_t number = 0, pointers = 0;
    int cell = 0, cells = 0;
    bool leaf = false;
    bool child_taken = false;  // the subtree left of the cell has been given
    bool right_taken = false;
  };
  bool descend(std::uint32_t page);
  ScanStep give_up();  // unsure from now on

  BtreeFile file_;
  std::int64_t first_column_;
  bool started_ = false, unsure_ = false;
  std::vector<Level> levels_;
  std::size_t pages_looked_at_ = 0;
  std::vector<unsigned char> overflow_window_;
  std::string assembled_;
};

// One value of a record, as the walks need them.
struct RecordValue {
  enum class Kind { null, integer, blob, text, other } kind = Kind::other;
  std::int64_t integer = 0;
  std::string_view bytes;  // a BLOB's or a text's bytes
};

// The first columns of a record, up to columns.size(); false when the
// record is not well formed or holds fewer columns.
bool read_record_values(std::string_view payload, std::span<RecordValue> columns);

}  // namespace quill
