// The pages of a table and of an index read straight from the file must give
// what SQLite gives for the same rows: every row in order, payloads of every
// size on either side of what fits in a page, at every page size, with
// reserved bytes at the end of each page; and a damaged page never makes
// them read outside what they were given.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/storage/btree_pages.hpp"
#include "platform/storage/sql_connection.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

using testing::TempFolder;
// TableScan leaves out both of its bounds, so this pair means the whole table except rows whose id
// is exactly one of these two values.
constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();

// What a page can hold is page_size less reserved; the payload sizes below are worked out from
// that difference.
struct Layout {
  int page_size;
  int reserved;
};

// Talks to SQLite directly, so building the database and computing the expected rows do not depend
// on SqlConnection. Statements prepared on the handle must be finalized before this goes out of
// scope, as sqlite3_close refuses to close while any remain.
class RawDatabase {
 public:
  explicit RawDatabase(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
  }
  ~RawDatabase() { sqlite3_close(db_); }
  void run(const std::string& sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "") << " in " << sql;
    // SQLite allocates the message, so it must free it; on success the pointer is still null and
    // this does nothing.
    sqlite3_free(message);
  }
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// The generator is taken by reference so that successive calls give different bytes while the
// whole run stays repeatable. Zero bytes can occur, so the result must be handled by its length.
std::string bytes_of(std::mt19937& random, std::size_t size) {
  std::string text(size, '\0');
  for (char& c : text) c = char(random() & 0xFF);
  return text;
}

// Payload sizes around the edges that decide how much stays on a page.
std::vector<std::size_t> sizes_for(int usable) {
  const std::size_t u = std::size_t(usable);
  std::vector<std::size_t> sizes = {0, 1, 2, 100, 3 * u + 17, 100000};
  // In SQLite's format a table leaf keeps up to u - 35 bytes of payload, an index page up to the
  // second value, and a payload that spills keeps at least about the third; an overflow page holds
  // u - 4. Sizes run from three below to three above each: for u = 512 the first edge is 477 and
  // gives 474 to 480. The smallest edge there is 39, so the unsigned subtraction cannot wrap.
  for (std::size_t edge :
       {u - 35, (u - 12) * 64 / 255 - 23, (u - 12) * 32 / 255 - 23, u - 4, 2 * (u - 4)})
    for (std::size_t d = 0; d < 7; ++d) sizes.push_back(edge + d - 3);
  return sizes;
}

// A database laid out as given, with a table of rows of every size and an
// index over keys of every size.
void make_database(const std::string& path, Layout layout) {
  RawDatabase raw(path);
  // Page size and reserved bytes must be set while the database is still empty; once tables exist,
  // the page layout is fixed.
  raw.run("PRAGMA page_size = " + std::to_string(layout.page_size));
  // A separate variable is needed because the call below writes the previous setting back through
  // the pointer.
  int reserved = layout.reserved;
  ASSERT_EQ(sqlite3_file_control(raw.handle(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved),
            SQLITE_OK);
  // The closing BEGIN puts all the inserts that follow into one transaction, which ends with the
  // COMMIT further down.
  raw.run(
      "CREATE TABLE t(id INTEGER PRIMARY KEY, chain INTEGER, position INTEGER, text BLOB);"
      "CREATE TABLE e(index_id INTEGER, key BLOB, ref INTEGER);"
      "CREATE INDEX e_order ON e(index_id, key, ref);"
      "BEGIN");
  sqlite3_stmt* row = nullptr;
  sqlite3_prepare_v2(raw.handle(), "INSERT INTO t VALUES (?1, ?2, ?3, ?4)", -1, &row, nullptr);
  sqlite3_stmt* entry = nullptr;
  sqlite3_prepare_v2(raw.handle(), "INSERT INTO e VALUES (?1, ?2, ?3)", -1, &entry, nullptr);
  // Seeding from the layout gives each layout its own data and the same data on every run.
  std::mt19937 random(layout.page_size + layout.reserved);
  const auto sizes = sizes_for(layout.page_size - layout.reserved);
  std::vector<std::int64_t> ids;
  for (std::int64_t id = 1; id <= 1500; ++id) ids.push_back(id);
  // Far-off ids need longer encodings in the page, and the negative one must sort before all the
  // others.
  for (std::int64_t far :
       {std::int64_t(1) << 33, (std::int64_t(1) << 40) + 5, std::int64_t(-7), highest})
    ids.push_back(far);
  std::size_t n = 0;
  for (const std::int64_t id : ids) {
    // Every fifth row takes the next listed size. With 41 sizes and 1,504 rows each is used
    // several times; the other rows stay under 300 bytes, so that small and large payloads share
    // pages.
    const std::size_t size = n % 5 == 0 ? sizes[(n / 5) % sizes.size()] : random() % 300;
    const std::string text = bytes_of(random, size);
    sqlite3_bind_int64(row, 1, id);
    sqlite3_bind_int64(row, 2, std::int64_t(random() % 3));
    // Every eleventh position is a large negative multiple of 4096, so the column is stored in
    // integers of several widths.
    sqlite3_bind_int64(row, 3, n % 11 == 0 ? -std::int64_t(random()) * 4096 : std::int64_t(n));
    // The statement keeps its binding after the reset while the string ends with this pass, so
    // SQLite is told to take its own copy.
    sqlite3_bind_blob(row, 4, text.data(), int(text.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(row), SQLITE_DONE);
    sqlite3_reset(row);
    const std::size_t key_size = n % 9 == 0 ? sizes[(n / 9) % sizes.size()] % 6000 : random() % 24;
    // Every fourth entry shares one key, so ties have to be settled by ref and, where that is
    // equal too, by rowid.
    const std::string key = n % 4 == 0 ? std::string("same") : bytes_of(random, key_size);
    sqlite3_bind_int64(entry, 1, std::int64_t(1 + random() % 3));
    sqlite3_bind_blob(entry, 2, key.data(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(entry, 3, std::int64_t(random() % 50));
    EXPECT_EQ(sqlite3_step(entry), SQLITE_DONE);
    sqlite3_reset(entry);
    ++n;
  }
  sqlite3_finalize(row);
  sqlite3_finalize(entry);
  // Deleting leaves gaps inside pages that the readers must step over. Ids 3, 10 and so on up to
  // 1494 go, 214 in all; none of the four far-off ids leaves remainder 3.
  raw.run("COMMIT; DELETE FROM t WHERE id % 7 = 3; DELETE FROM e WHERE rowid % 13 = 5");
}

using Row = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::string>;

// Gives the reference answer for the table through a connection of its own. Both bounds are
// exclusive, to match TableScan.
std::vector<Row> rows_by_sql(const std::string& path, std::int64_t after, std::int64_t before) {
  RawDatabase raw(path);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(
      raw.handle(), "SELECT id, chain, position, text FROM t WHERE id > ?1 AND id < ?2 ORDER BY id",
      -1, &query, nullptr);
  sqlite3_bind_int64(query, 1, after);
  sqlite3_bind_int64(query, 2, before);
  std::vector<Row> rows;
  while (sqlite3_step(query) == SQLITE_ROW)
    rows.emplace_back(sqlite3_column_int64(query, 0), sqlite3_column_int64(query, 1),
                      sqlite3_column_int64(query, 2),
                      std::string(static_cast<const char*>(sqlite3_column_blob(query, 3)),
                                  std::size_t(sqlite3_column_bytes(query, 3))));
  sqlite3_finalize(query);
  return rows;
}

// Reads the same range from the pages. If the table cannot be opened the test is marked failed and
// an empty list returned, so the empty optional is never used.
std::vector<Row> rows_by_pages(SqlConnection& sql, std::int64_t after, std::int64_t before) {
  auto file = BtreeFile::open(sql, "t");
  EXPECT_TRUE(file.has_value());
  std::vector<Row> rows;
  if (!file) return rows;
  TableScan scan(std::move(*file), after, before);
  std::int64_t key = 0;
  std::string_view payload;
  ScanStep step;
  while ((step = scan.next(key, payload)) == ScanStep::row) {
    RecordValue columns[4];
    EXPECT_TRUE(read_record_values(payload, columns));
    // An INTEGER PRIMARY KEY is not stored in the record: SQLite writes NULL there and keeps the
    // id as the key of the row, so the id comes from key.
    EXPECT_EQ(columns[0].kind, RecordValue::Kind::null);
    rows.emplace_back(key, columns[1].integer, columns[2].integer, std::string(columns[3].bytes));
  }
  // A scan can also stop because it is unsure of what it read; on a sound file it has to reach the
  // real end.
  EXPECT_EQ(step, ScanStep::end);
  return rows;
}

using Entry = std::tuple<std::int64_t, std::string, std::int64_t, std::int64_t>;

std::vector<Entry> entries_by_sql(const std::string& path, std::int64_t from) {
  RawDatabase raw(path);
  sqlite3_stmt* query = nullptr;
  // INDEXED BY makes SQLite fail rather than use another plan, and rowid is spelled out as the
  // last sort term because it is what separates otherwise equal index entries.
  sqlite3_prepare_v2(raw.handle(),
                     "SELECT index_id, key, ref, rowid FROM e INDEXED BY e_order"
                     " WHERE index_id >= ?1 ORDER BY index_id, key, ref, rowid",
                     -1, &query, nullptr);
  sqlite3_bind_int64(query, 1, from);
  std::vector<Entry> entries;
  while (sqlite3_step(query) == SQLITE_ROW)
    entries.emplace_back(sqlite3_column_int64(query, 0),
                         std::string(static_cast<const char*>(sqlite3_column_blob(query, 1)),
                                     std::size_t(sqlite3_column_bytes(query, 1))),
                         sqlite3_column_int64(query, 2), sqlite3_column_int64(query, 3));
  sqlite3_finalize(query);
  return entries;
}

std::vector<Entry> entries_by_pages(SqlConnection& sql, std::int64_t from) {
  auto file = BtreeFile::open(sql, "e_order");
  EXPECT_TRUE(file.has_value());
  std::vector<Entry> entries;
  if (!file) return entries;
  // The starting index is included here, unlike the bounds of TableScan.
  IndexScan scan(std::move(*file), from);
  std::string_view payload;
  ScanStep step;
  // The index names three columns; SQLite appends the rowid to each entry, which makes the fourth.
  RecordValue columns[4];
  while ((step = scan.next(payload, columns)) == ScanStep::row) {
    entries.emplace_back(columns[0].integer, std::string(columns[1].bytes), columns[2].integer,
                         columns[3].integer);
  }
  EXPECT_EQ(step, ScanStep::end);
  return entries;
}

class BtreePagesLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(BtreePagesLayouts, GiveWhatSqliteGives) {
  TempFolder folder;
  const std::string path = folder.file("pages.db");
  make_database(path, GetParam());
  {
    std::ifstream in(path, std::ios::binary);
    std::string header(100, '\0');
    in.read(header.data(), 100);
    // Byte 20 of the SQLite header holds the reserved bytes per page. Checking it first keeps a
    // layout from passing when the setting never took effect.
    ASSERT_EQ(int(static_cast<unsigned char>(header[20])), GetParam().reserved);
  }
  SqlConnection sql(path, /*read_only=*/true);
  // The ranges probe the edges: {700, 700} is empty, {699, 701} holds only row 700, {-8, 2} holds
  // -7 and 1, and the one from just below 2^33 holds two of the far-off ids. The last is empty, as
  // no id lies between neighbouring numbers.
  const std::vector<std::pair<std::int64_t, std::int64_t>> ranges = {
      {lowest, highest},
      {0, 50},
      {48, 51},
      {700, 700},
      {699, 701},
      {1400, highest},
      {-8, 2},
      {(std::int64_t(1) << 33) - 1, highest},
      {highest - 1, highest}};
  for (const auto& [after, before] : ranges) {
    SCOPED_TRACE("rows after " + std::to_string(after) + " before " + std::to_string(before));
    const auto expected = rows_by_sql(path, after, before);
    EXPECT_EQ(rows_by_pages(sql, after, before), expected);
  }
  // 1,504 rows less the 214 deleted, and the one at the highest key, which
  // is not below it.
  EXPECT_EQ(rows_by_pages(sql, lowest, highest).size(), 1504u - 214u - 1u);
  {
    // The estimate of the index's size, for reserving room, is near enough.
    auto file = BtreeFile::open(sql, "e_order");
    ASSERT_TRUE(file);
    const double estimate = double(IndexScan(std::move(*file), lowest).estimated_entries());
    const double entries = double(entries_by_sql(path, lowest).size());
    EXPECT_GT(estimate, entries / 2);
    EXPECT_LT(estimate, entries * 2);
  }
  // Index ids run from 1 to 3, so starting at 4 must give an empty list and a proper end.
  for (const std::int64_t from :
       {lowest, std::int64_t(1), std::int64_t(2), std::int64_t(3), std::int64_t(4)}) {
    SCOPED_TRACE("entries from index " + std::to_string(from));
    EXPECT_EQ(entries_by_pages(sql, from), entries_by_sql(path, from));
  }
}

// 512 and 65536 are the smallest and largest pages SQLite allows. The largest does not fit the
// two-byte size field of the header, where it is stored as 1.
INSTANTIATE_TEST_SUITE_P(PageSizes, BtreePagesLayouts,
                         ::testing::Values(Layout{512, 0}, Layout{1024, 0}, Layout{4096, 0},
                                           Layout{16384, 0}, Layout{65536, 0}, Layout{1024, 40},
                                           Layout{16384, 8}),
                         [](const auto& info) {
                           return std::to_string(info.param.page_size) + "_reserved_" +
                                  std::to_string(info.param.reserved);
                         });

TEST(BtreeFile, NotWhileTheConnectionHasChangesOfItsOwn) {
  TempFolder folder;
  const std::string path = folder.file("pages.db");
  make_database(path, {4096, 0});
  SqlConnection sql(path);
  EXPECT_TRUE(BtreeFile::open(sql, "t").has_value());
  // Uncommitted changes may exist only in the connection's cache, so pages read from the file
  // could be out of date; open gives nothing while they are pending.
  sql.execute("BEGIN; INSERT INTO t(chain, position, text) VALUES (1, 1, x'00')");
  EXPECT_FALSE(BtreeFile::open(sql, "t").has_value());
  sql.execute("ROLLBACK");
  // After the rollback, the unknown name is the only reason left to refuse.
  EXPECT_FALSE(BtreeFile::open(sql, "no_such_table").has_value());
}

// Bytes overwritten anywhere past the file's first page (where the schema
// is): a scan ends, gives up, or gives rows, and never reads outside what
// it was given (the sanitizer build watches that), nor runs for ever.
TEST(BtreePagesDamage, OverwrittenBytesNeverLeadOutside) {
  TempFolder folder;
  const std::string sound = folder.file("sound.db");
  // Small pages spread the rows over many pages and need more links between them, which gives the
  // damage more places to matter.
  make_database(sound, {512, 0});
  std::string image;
  {
    std::ifstream in(sound, std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(image.size(), 512u * 50);
  std::mt19937 random(7);
  int given_up = 0;
  for (int round = 0; round < 300; ++round) {
    std::string damaged = image;
    const int flips = 1 + int(random() % 40);
    for (int i = 0; i < flips; ++i) {
      const std::size_t at = 512 + random() % (damaged.size() - 512);
      // A third of the overwrites are 0xFF, which in SQLite's variable-length integers means that
      // more bytes follow, so lengths and keys tend to become long or huge.
      damaged[at] = char(random() % 3 == 0 ? 0xFF : random() & 0xFF);
    }
    const std::string path = folder.file("damaged.db");
    // The temporary stream is closed at the end of the statement, so all bytes are in the file
    // before SQLite opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    SqlConnection sql(path, /*read_only=*/true);
    if (auto file = BtreeFile::open(sql, "t")) {
      TableScan scan(std::move(*file), lowest, highest);
      std::int64_t key = 0;
      std::string_view payload;
      ScanStep step;
      std::size_t rows = 0;
      while ((step = scan.next(key, payload)) == ScanStep::row) {
        ASSERT_LE(payload.size(), 1000000000u);
        RecordValue columns[4];
        (void)read_record_values(payload, columns);
        // The sound table has fewer than 1,504 rows, so a count this high means that damaged page
        // links have led the scan round in circles.
        ASSERT_LT(++rows, 100000u);
      }
      given_up += step == ScanStep::unsure;
    }
    if (auto file = BtreeFile::open(sql, "e_order")) {
      IndexScan scan(std::move(*file), lowest);
      std::string_view payload;
      std::size_t entries = 0;
      RecordValue first[1];
      while (scan.next(payload, first) == ScanStep::row) ASSERT_LT(++entries, 100000u);
    }
  }
  EXPECT_GT(given_up, 0);  // the damage was seen, at least now and then
}

TEST(RecordValues, EveryKindAndMalformedHeaders) {
  // A header of 5 bytes: NULL, a 1-byte integer, a 6-byte one, a 2-byte
  // BLOB, then the values.
  const std::string record = std::string("\x05\x00\x01\x05\x10", 5) + "\xFE" +
                             std::string("\x80\x00\x00\x00\x00\x01", 6) + "ab";
  RecordValue columns[4];
  ASSERT_TRUE(read_record_values(record, columns));
  EXPECT_EQ(columns[0].kind, RecordValue::Kind::null);
  EXPECT_EQ(columns[1].integer, -2);
  EXPECT_EQ(columns[2].integer, -(std::int64_t(1) << 47) + 1);
  EXPECT_EQ(columns[3].kind, RecordValue::Kind::blob);
  EXPECT_EQ(columns[3].bytes, "ab");
  RecordValue five[5];
  EXPECT_FALSE(read_record_values(record, five));  // fewer columns than asked for
  EXPECT_FALSE(read_record_values(record.substr(0, record.size() - 1), columns));  // cut short
  EXPECT_FALSE(read_record_values(std::string("\x09\x00", 2), columns));  // header past the end
  EXPECT_FALSE(read_record_values("", columns));
  // Type 10 is reserved in SQLite's record format and says nothing about a length, so the record
  // is refused.
  const std::string reserved_type = std::string("\x02\x0A", 2);
  RecordValue one[1];
  EXPECT_FALSE(read_record_values(reserved_type, one));
  // Types 8 and 9 stand for the constants 0 and 1 and take no bytes after the header, so the
  // single byte belongs to type 15, a text of (15 - 13) / 2 = 1 byte.
  const std::string constants = std::string("\x04\x08\x09\x0F", 4) + "z";
  RecordValue three[3];
  ASSERT_TRUE(read_record_values(constants, three));
  EXPECT_EQ(three[0].integer, 0);
  EXPECT_EQ(three[1].integer, 1);
  EXPECT_EQ(three[2].kind, RecordValue::Kind::text);
  EXPECT_EQ(three[2].bytes, "z");
}

}  // namespace
}  // namespace quill
