// A store with one inner page overwritten, for each kind of page the
// program reads: the table and index pages of every table, inner and leaf,
// the overflow pages of a long text, and the free list. SQLite may or may
// not notice such damage while reading, but the file must never be written
// into: the first change of a run finds the damage first and ends with
// "not a valid database", and the file stays byte for byte as it was.
// Each run happens in a child that an alarm ends if it hangs.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/storage/record_db.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

using testing::run_in_child;
using testing::TempFolder;

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string note_name(int i) { return "note " + std::to_string(i); }

// Enough notes for every table and index to have inner pages, three texts
// long enough for overflow pages, and two of those deleted again, so that
// the file has a free list.
// The notes go in with one flush, which makes the same file as one flush
// per note, only faster.
void make_store(const std::string& path) {
  RecordDatabase db;
  NoteStore store{db, open_note_store(db, path)};
  const auto put = [&](const std::string& name, const std::string& text) {
    db.insert_key(store.note_index, name, db.append_to_chain(text_chain, text));
  };
  for (int i = 0; i < 2500; ++i)
    put(note_name(i), "text of note " + std::to_string(i) + std::string(90, '.'));
  for (const char* name : {"long a", "long b", "long c"}) put(name, std::string(80000, name[5]));
  db.flush_database();
  remove_note(store, "long a");
  remove_note(store, "long c");
  close_note_store(store);
}

struct PageKind {
  std::string what;
  std::int64_t page = 0;
};

// One page of each kind, as SQLite's page statistics tell them.
std::vector<PageKind> page_kinds(const std::string& path) {
  std::vector<PageKind> kinds;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return kinds;
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT name || ' ' || pagetype, max(pageno) FROM dbstat"
                         " WHERE pageno > 1 GROUP BY name, pagetype ORDER BY 1",
                         -1, &query, nullptr) == SQLITE_OK) {
    while (sqlite3_step(query) == SQLITE_ROW)
      kinds.push_back({reinterpret_cast<const char*>(sqlite3_column_text(query, 0)),
                       sqlite3_column_int64(query, 1)});
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  // The first trunk page of the free list, from the file's header.
  const std::string header = read_bytes(path).substr(0, 100);
  std::int64_t trunk = 0;
  for (int i = 32; i < 36; ++i) trunk = (trunk << 8) | std::uint8_t(header[std::size_t(i)]);
  if (trunk != 0) kinds.push_back({"free list trunk", trunk});
  return kinds;
}

std::int64_t page_size(const std::string& bytes) {
  const std::int64_t size = (std::uint8_t(bytes[16]) << 8) | std::uint8_t(bytes[17]);
  return size == 1 ? 65536 : size;
}

// The same bytes every run, none of them the page's own.
std::string garbage(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 0x51ed270b;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = char(state >> 24);
  }
  return bytes;
}

class DamagedPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_store(clean);
    kinds = page_kinds(clean);
    if (kinds.empty()) GTEST_SKIP() << "this SQLite has no page statistics (dbstat)";
  }

  // The clean store with one page overwritten, at the path the runs use.
  std::string damage(std::int64_t page) {
    std::string bytes = read_bytes(clean);
    const std::int64_t size = page_size(bytes);
    bytes.replace(std::size_t((page - 1) * size), std::size_t(size), garbage(std::size_t(size)));
    write_bytes(damaged, bytes);
    return bytes;
  }

  // Damages each kind of page in turn and runs the work over the damaged
  // store in a child: the work must end in an error that `accepts`, and
  // the file must be left as the damage left it.
  void expect_never_written(const std::function<void(const std::string&)>& work,
                            const std::function<bool(int)>& accepts) {
    for (const PageKind& kind : kinds) {
      SCOPED_TRACE(kind.what + ", page " + std::to_string(kind.page));
      const std::string before = damage(kind.page);
      const auto outcome = run_in_child([&] {
        ::alarm(20);
        work(damaged);
      });
      EXPECT_FALSE(outcome.finished);
      EXPECT_TRUE(accepts(outcome.error_code)) << outcome.error_code;
      EXPECT_EQ(read_bytes(damaged), before) << "the damaged file was written";
      std::filesystem::remove(damaged + "-journal");
    }
  }

  TempFolder folder;
  const std::string clean = folder.file("clean.dat");
  const std::string damaged = folder.file("ql1.dat");
  std::vector<PageKind> kinds;
};

TEST_F(DamagedPageTest, EveryKindOfPageIsThere) {
  std::string all;
  for (const PageKind& kind : kinds) all += kind.what + "; ";
  for (const char* expected :
       {"records internal", "records leaf", "records overflow", "records_in_chain_order internal",
        "records_in_chain_order leaf", "entries_in_key_order internal", "entries_in_key_order leaf",
        "chains leaf", "indexes leaf", "free list trunk"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << " missing from " << all;
}

TEST_F(DamagedPageTest, FirstSaveOfARunRefusesTheDamagedFile) {
  expect_never_written(
      [](const std::string& path) {
        RecordDatabase db;
        NoteStore store{db, open_note_store(db, path)};
        add_note(store, "fresh", "a new note");
      },
      [](int code) { return code == error::not_a_database; });
}

TEST_F(DamagedPageTest, ReadingThenSavingNeverWritesIntoTheDamagedFile) {
  expect_never_written(
      [](const std::string& path) {
        RecordDatabase db;
        NoteStore store{db, open_note_store(db, path)};
        (void)collect_note_names(store);
        if (auto records = db.list_chain_records(text_chain))
          while (records->next()) {
          }
        const auto ref = find_note(store, note_name(1234));
        const std::string text = ref ? read_note_text(store, *ref) : std::string();
        if (ref) replace_note_text(store, *ref, text + " edited");
        remove_note(store, note_name(7));
      },
      // Damage met while reading may also show as a reference to nothing.
      [](int code) { return code == error::not_a_database || code == error::damaged_reference; });
}

// The small store a user starts with: three notes, every page but the
// first (which holds the header) overwritten in turn. Some of that damage
// SQLite meets while reading the notes back, some only the check finds;
// none of it is written into.
TEST(DamagedSmallStore, NoInnerPageDamageIsEverWrittenInto) {
  TempFolder folder;
  const std::string clean = folder.file("clean.dat");
  const std::string path = folder.file("ql1.dat");
  {
    RecordDatabase db;
    NoteStore store{db, open_note_store(db, clean)};
    for (const char* name : {"alpha", "beta", "gamma"})
      add_note(store, name, std::string("text of ") + name);
    close_note_store(store);
  }
  const std::string clean_bytes = read_bytes(clean);
  const std::int64_t size = page_size(clean_bytes);
  const std::int64_t pages = std::int64_t(clean_bytes.size()) / size;
  ASSERT_GE(pages, 4);
  for (std::int64_t page = 2; page <= pages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page) + " of " + std::to_string(pages));
    std::string bytes = clean_bytes;
    bytes.replace(std::size_t((page - 1) * size), std::size_t(size), garbage(std::size_t(size)));
    write_bytes(path, bytes);
    const auto outcome = run_in_child([&] {
      ::alarm(20);
      RecordDatabase db;
      NoteStore store{db, open_note_store(db, path)};
      const auto ref = find_note(store, "beta");
      const std::string text = ref ? read_note_text(store, *ref) : std::string();
      if (ref) replace_note_text(store, *ref, text + " edited");
      add_note(store, "delta", "a new note");
    });
    EXPECT_FALSE(outcome.finished);
    EXPECT_TRUE(outcome.error_code == error::not_a_database ||
                outcome.error_code == error::damaged_reference)
        << outcome.error_code;
    EXPECT_EQ(read_bytes(path), bytes) << "the damaged file was written";
    std::filesystem::remove(path + "-journal");
  }
}

}  // namespace
}  // namespace quill
