// The record walk reads a chain in reference order where that is the chain
// order; these stores are rearranged behind its back (references moved, gaps
// left, records of other chains in between) so that it is not, and the walk
// must still give every record in chain order, with and without a record
// test.
#include <sched.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/storage/read_ahead.hpp"
#include "platform/storage/record_db.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::TempFolder;

void run_sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message ? message : "") << " in " << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

// The chain's texts in position order, read with plain SQL.
std::vector<std::string> texts_by_position(const std::string& path, const std::string& chain) {
  sqlite3* db = nullptr;
  std::vector<std::string> texts;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT r.text FROM records AS r JOIN chains AS c ON c.id = r.chain"
                     " WHERE c.name = ?1 ORDER BY r.position",
                     -1, &query, nullptr);
  sqlite3_bind_blob(query, 1, chain.data(), int(chain.size()), SQLITE_TRANSIENT);
  while (sqlite3_step(query) == SQLITE_ROW)
    texts.emplace_back(static_cast<const char*>(sqlite3_column_blob(query, 0)),
                       std::size_t(sqlite3_column_bytes(query, 0)));
  sqlite3_finalize(query);
  sqlite3_close(db);
  return texts;
}

struct Walked {
  std::vector<std::string> texts;
  std::vector<int> passes;
};

Walked walk(RecordDatabase& db, const std::string& chain, RecordTest test = {}) {
  Walked walked;
  auto records = db.list_chain_records(chain, std::move(test));
  if (!records) return walked;
  while (auto record = records->next()) {
    EXPECT_EQ(db.read_record(record->ref), record->text);
    walked.texts.push_back(record->text);
    walked.passes.push_back(record->passes);
  }
  return walked;
}

// Texts "t0" .. "t<n-1>" in chain "c", with chain "other" woven in; gives
// the references of chain "c".
std::vector<RecordRef> make_chain(RecordDatabase& db, const std::string& path, int n) {
  std::vector<RecordRef> refs;
  db.create_database(path);
  for (int i = 0; i < n; ++i) {
    refs.push_back(db.append_to_chain("c", "t" + std::to_string(i)));
    if (i % 3 == 0) db.append_to_chain("other", "o" + std::to_string(i));
  }
  db.flush_database();
  return refs;
}

void make_chain(const std::string& path, int n) {
  RecordDatabase db;
  make_chain(db, path, n);
}

TEST(ChainWalk, GivesChainOrderWhateverTheReferencesSay) {
  struct Case {
    const char* what;
    const char* sql;
  };
  const Case cases[] = {
      {"as written", ""},
      {"records deleted here and there", "DELETE FROM records WHERE ref % 7 = 3"},
      {"the first record deleted",
       "DELETE FROM records WHERE ref = (SELECT min(ref) FROM records)"},
      {"an early record moved to a large reference",
       "UPDATE records SET ref = 100000 WHERE position = 2 AND chain = 1"},
      {"the last record moved to a small free reference",
       "DELETE FROM records WHERE ref = 2;"
       "UPDATE records SET ref = 2 WHERE ref = (SELECT max(ref) FROM records WHERE chain = 1)"},
      {"references in reverse order",
       "UPDATE records SET ref = -ref; UPDATE records SET ref = 100000 + ref"},
      {"two neighbours swapped",
       "UPDATE records SET ref = -1 WHERE ref = 10; UPDATE records SET ref = 10 WHERE ref = 11;"
       " UPDATE records SET ref = 11 WHERE ref = -1"},
      {"positions far apart",
       "UPDATE records SET position = -1000 * position; UPDATE records SET position = -position"},
      // Where a long chain's walk is shared out in ranges of references.
      {"a record at a range's start moved to the end",
       "UPDATE records SET ref = 1000000 WHERE ref = 1025"},
      {"a late record moved into the first range",
       "DELETE FROM records WHERE ref = 2;"
       "UPDATE records SET ref = 2 WHERE ref = (SELECT max(ref) FROM records WHERE chain = 1) - "
       "100"},
      {"neighbours swapped across ranges",
       "UPDATE records SET ref = -1 WHERE ref = 2048; UPDATE records SET ref = 2048 WHERE ref = "
       "2049;"
       " UPDATE records SET ref = 2049 WHERE ref = -1"},
      {"a whole range deleted", "DELETE FROM records WHERE ref BETWEEN 3000 AND 4200"},
      // Values the table's pages do not give plainly: the walk reads on
      // through SQL, which gives their bytes.
      {"texts stored as text and one as a number",
       "UPDATE records SET text = CAST(text AS TEXT) WHERE ref % 5 = 1;"
       " UPDATE records SET text = 12345 WHERE ref = 20"},
  };
  for (const int length : {40, 6000})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + (" in a chain of " + std::to_string(length)));
      TempFolder folder;
      const std::string path = folder.file("walk.dat");
      make_chain(path, length);
      run_sql(path, c.sql);
      const auto expected = texts_by_position(path, "c");
      const auto other = texts_by_position(path, "other");
      ASSERT_FALSE(expected.empty());
      ASSERT_FALSE(other.empty());
      RecordDatabase db;
      db.open_database(path);
      EXPECT_EQ(walk(db, "c").texts, expected);
      EXPECT_EQ(walk(db, "other").texts, other);
      // Every text passes, every third twice; then only every third passes,
      // "t3" twice, and the others are passed over.
      const auto number = [](std::string_view text) {
        return std::stoi(std::string(text.substr(1)));
      };
      const RecordTest all = [&](std::string_view text) { return number(text) % 3 ? 1 : 2; };
      const RecordTest some = [&](std::string_view text) {
        const int n = number(text);
        return n % 3 ? 0 : n == 3 ? 2 : 1;
      };
      for (const RecordTest* test : {&all, &some}) {
        std::vector<std::string> passing;
        std::vector<int> counts;
        for (const auto& text : expected)
          if (const int passes = (*test)(text); passes > 0) {
            passing.push_back(text);
            counts.push_back(passes);
          }
        const Walked filtered = walk(db, "c", *test);
        EXPECT_EQ(filtered.texts, passing);
        EXPECT_EQ(filtered.passes, counts);
      }
    }
}

TEST(ChainWalk, ALongTestedWalkResumesAcrossChanges) {
  TempFolder folder;
  const std::string path = folder.file("walk.dat");
  RecordDatabase db;
  const std::vector<RecordRef> refs = make_chain(db, path, 6000);
  const auto hundreds = [](std::string_view text) {
    return std::stoi(std::string(text.substr(1))) % 100 ? 0 : 1;
  };
  auto records = db.list_chain_records("c", hundreds);
  for (const char* text : {"t0", "t100", "t200"}) EXPECT_EQ(records->next()->text, text);
  // While the walk waits: the next passing record goes, the one after it
  // no longer passes, one between passes now, and a passing one is added.
  db.delete_record("c", refs[300]);
  db.replace_record(refs[400], "t401");
  db.replace_record(refs[450], "t500");
  db.append_to_chain("c", "t100000");
  db.flush_database();
  std::vector<std::string> rest, wanted{"t500"};
  while (auto record = records->next()) rest.push_back(record->text);
  for (int i = 500; i < 6000; i += 100) wanted.push_back("t" + std::to_string(i));
  wanted.push_back("t100000");
  EXPECT_EQ(rest, wanted);
}

// A damaged position and a failure inside the test both end a long tested
// walk with their error, from whichever thread met them, and nothing hangs.
TEST(ChainWalk, FailuresEndALongTestedWalk) {
  TempFolder folder;
  const std::string path = folder.file("walk.dat");
  make_chain(path, 6000);
  const auto walk_all = [&](const RecordTest& test) {
    RecordDatabase db;
    db.open_database(path);
    auto records = db.list_chain_records("c", test);
    while (records->next()) {
    }
  };
  const RecordTest fails_on_t4000 = [](std::string_view text) {
    if (text == "t4000") fatal_error(error::io_error, "test failed");
    return 1;
  };
  EXPECT_EQ(testing::error_of([&] { walk_all(fails_on_t4000); }), error::io_error);
  run_sql(path,
          "UPDATE records SET position = 'p' WHERE ref ="
          " (SELECT min(ref) FROM records WHERE chain = 1 AND ref > 3000)");
  EXPECT_EQ(testing::error_of([&] { walk_all([](std::string_view) { return 1; }); }),
            error::not_a_database);
}

// A reader outside a read view holds no lock between two records of its
// walk: another program commits meanwhile, and the walk goes on with what
// that commit left.
TEST(ChainWalk, AReaderWaitingBetweenRecordsLetsAWriterCommit) {
  TempFolder folder;
  const std::string path = folder.file("walk.dat");
  make_chain(path, 300);
  RecordDatabase reader;
  reader.open_database(path, DatabaseAccess::read_only);
  auto records = reader.list_chain_records("c");
  ASSERT_TRUE(records);
  for (const char* text : {"t0", "t1", "t2"}) EXPECT_EQ(records->next()->text, text);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
  // No wait allowed: a read lock left behind makes this fail at once.
  EXPECT_EQ(
      sqlite3_exec(
          writer,
          "BEGIN EXCLUSIVE;"
          " UPDATE records SET text = CAST('t3 again' AS BLOB) WHERE text = CAST('t3' AS BLOB);"
          " UPDATE records SET text = CAST('t250 again' AS BLOB)"
          " WHERE text = CAST('t250' AS BLOB);"
          " COMMIT",
          nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(writer);
  std::vector<std::string> rest;
  while (auto record = records->next()) rest.push_back(record->text);
  ASSERT_EQ(rest.size(), 297u);
  EXPECT_EQ(rest.front(), "t3 again");
  EXPECT_EQ(rest[247], "t250 again");
  EXPECT_EQ(rest.back(), "t299");
}

// An index whose pages stop being plain part way (an entry's reference
// stored as a real number): the keys go on through SQL after the last one
// given, each exactly once and in order, equal keys included.
TEST(IndexPages, KeysGoOnThroughSqlWhereThePagesStop) {
  TempFolder folder;
  const std::string path = folder.file("keys.dat");
  {
    RecordDatabase db;
    db.create_database(path);
    const int index = db.create_index("names", 20, 4);
    for (int i = 0; i < 3000; ++i) {
      const std::string key = "k" + std::to_string(10000 + i);
      db.insert_key(index, key, RecordRef(i + 1));
      if (i % 10 == 0) db.insert_key(index, key, RecordRef(i + 5000));
    }
    db.flush_database();
  }
  run_sql(path, "UPDATE entries SET ref = ref + 0.5 WHERE key = CAST('k11500' AS BLOB)");
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    expected.push_back("k" + std::to_string(10000 + i));
    if (i % 10 == 0) expected.push_back(expected.back());
  }
  RecordDatabase db;
  db.open_database(path, DatabaseAccess::read_only);
  const int index = db.open_index("names");
  std::vector<std::string> visited;
  db.visit_keys(index, [&](std::string_view key) { visited.emplace_back(key); });
  EXPECT_EQ(visited, expected);
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  EXPECT_EQ(db.distinct_keys(index).to_vector(), expected);
}

TEST(ChainWalk, ATestedWalkResumesAcrossChanges) {
  TempFolder folder;
  const std::string path = folder.file("walk.dat");
  RecordDatabase db;
  db.create_database(path);
  std::vector<RecordRef> refs;
  for (const char* text : {"keep a", "drop b", "keep c", "keep d", "drop e", "keep f"})
    refs.push_back(db.append_to_chain("c", text));
  db.flush_database();
  auto records = db.list_chain_records(
      "c", [](std::string_view text) { return text.substr(0, 4) == "keep" ? 1 : 0; });
  EXPECT_EQ(records->next()->text, "keep a");
  // While the walk waits: the next passing record is deleted, a later one
  // replaced so that it no longer passes, one that did not pass now does,
  // and one is appended.
  db.delete_record("c", refs[2]);
  db.replace_record(refs[3], "drop d");
  db.replace_record(refs[4], "keep e");
  db.append_to_chain("c", "keep g");
  db.flush_database();
  std::vector<std::string> rest;
  while (auto record = records->next()) rest.push_back(record->text);
  EXPECT_EQ(rest, (std::vector<std::string>{"keep e", "keep f", "keep g"}));
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

// Holds this thread to the first `count` cores it may use, and gives it
// back all of them at the end.
class CoresHeldTo {
 public:
  explicit CoresHeldTo(int count) {
    sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &fewer);
        ++taken;
      }
    held_ = sched_setaffinity(0, sizeof fewer, &fewer) == 0;
  }
  ~CoresHeldTo() { sched_setaffinity(0, sizeof before_, &before_); }
  CoresHeldTo(const CoresHeldTo&) = delete;
  CoresHeldTo& operator=(const CoresHeldTo&) = delete;
  bool held() const { return held_; }
  int cores_before() const { return CPU_COUNT(&before_); }

 private:
  cpu_set_t before_;
  bool held_ = false;
};

TEST(ChainWalk, ReadingThreadsFollowTheCoresAllowed) {
  const struct {
    int cores, workers;
  } cases[] = {{0, 0}, {1, 0},   {2, 1},   {3, 2},   {5, 4},
               {6, 5}, {15, 14}, {16, 15}, {17, 15}, {64, 15}};
  for (const auto& c : cases)
    EXPECT_EQ(ReadAhead::workers_for_cores(c.cores), c.workers) << c.cores << " cores";

  testing::TempFolder folder;
  const std::string path = folder.file("walk.dat");
  make_chain(path, 6000);
  // The threads that ran the test over a whole long walk.
  const auto testing_threads = [&] {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    RecordDatabase db;
    db.open_database(path);
    const RecordTest test = [&](std::string_view) {
      const std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
      return 0;
    };
    auto records = db.list_chain_records("c", test);
    while (records->next()) {
    }
    return threads;
  };
  {
    CoresHeldTo one(1);
    ASSERT_TRUE(one.held());
    EXPECT_EQ(ReadAhead::usable_cores(), 1);
    EXPECT_EQ(ReadAhead::workers_for_this_machine(), 0);
    EXPECT_EQ(testing_threads(), std::set<std::thread::id>{std::this_thread::get_id()});
  }
  CoresHeldTo two(2);
  if (two.cores_before() < 2) GTEST_SKIP() << "this process may use only one core";
  ASSERT_TRUE(two.held());
  EXPECT_EQ(ReadAhead::usable_cores(), 2);
  EXPECT_EQ(ReadAhead::workers_for_this_machine(), 1);
  // One reading thread: the walk's own thread only tests what it reads
  // itself, if anything, so at most two threads test.
  const auto threads = testing_threads();
  EXPECT_GE(threads.size(), 1u);
  EXPECT_LE(threads.size(), 2u);
}

}  // namespace
}  // namespace quill
