// The earlier versions of keyed records: what each write keeps, the numbers
// that never change, thinning at the edges of both limits, stores from
// before the tables, and erasing.
#include "platform/storage/record_versions.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::file_bytes;
using testing::TempFolder;

// The fixture appends records to this chain, and the tests hand the same name to
// RecordVersions::remove, so a record is taken out of the chain it was put in.
constexpr std::string_view chain = "file_chain";
// Nothing is older than 1970: no write thins.
constexpr VersionThinning keep_all{0, 50};

// The counter is an int because a char could not reach 256 and end the loop. The 256 bytes include
// a zero byte and bytes above 127, so a text cut at a terminator or treated as characters would
// show.
std::string every_byte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += char(b);
  return bytes;
}

// Writes the length so far into each line, so no two lines are alike: "second 0", then "second 9",
// then "second 18". The last line may carry the text a little past 100000 bytes.
std::string long_text(const std::string& word) {
  std::string text;
  while (text.size() < 100000) text += word + " " + std::to_string(text.size()) + "\n";
  return text;
}

// What a key's versions show, less the texts.
struct Shown {
  // Time comes first here, while the stamps in the tests put the event first: a write stamped {2,
  // 100} is expected as {100, 2, ...}.
  std::int64_t time;
  int event;
  std::int64_t size;
  bool current;
  bool operator==(const Shown&) const = default;
};
std::vector<Shown> shown(const std::vector<KeptVersion>& versions) {
  std::vector<Shown> out;
  for (const KeptVersion& v : versions) out.push_back({v.time, v.event, v.size, v.current});
  return out;
}
std::vector<std::int64_t> numbers(const std::vector<KeptVersion>& versions) {
  std::vector<std::int64_t> out;
  for (const KeptVersion& v : versions) out.push_back(v.number);
  return out;
}
std::vector<std::int64_t> times(const std::vector<KeptVersion>& versions) {
  std::vector<std::int64_t> out;
  for (const KeptVersion& v : versions) out.push_back(v.time);
  return out;
}

class RecordVersionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.create_database(path);
    index = db.create_index("ndx", 20, 4);
    db.flush_database();
  }

  // RecordVersions::append is not given the index, so the key has to be entered here; without
  // that, find_key would not lead replace, list and text to the record.
  RecordRef add(std::string_view key, std::string_view text, VersionStamp stamp) {
    const RecordRef ref = RecordVersions::append(db, chain, key, text, stamp, keep_all);
    db.insert_key(index, key, ref);
    db.flush_database();
    return ref;
  }
  // The key must be in the index, since the result of find_key is dereferenced unchecked. The
  // index is not updated afterwards: the record keeps its reference when its text is replaced.
  void replace(std::string_view key, std::string_view text, VersionStamp stamp,
               const VersionThinning& thinning = keep_all) {
    RecordVersions::replace(db, key, *db.find_key(index, key), text, stamp, thinning);
    db.flush_database();
  }
  // Passes on the empty optional when the key is not in the index, so absent and removed keys can
  // be listed too.
  std::vector<KeptVersion> list(std::string_view key) {
    return RecordVersions::list(db, key, db.find_key(index, key));
  }
  std::optional<std::string> text(std::string_view key, std::int64_t number) {
    return RecordVersions::text(db, key, number, db.find_key(index, key));
  }

  // Declaration order matters: path is built from folder, and db, declared after both, is
  // destroyed before the folder is.
  TempFolder folder;
  std::string path = folder.file("ql1.dat");
  RecordDatabase db;
  int index = 0;
};

TEST_F(RecordVersionsTest, EveryWriteKeepsTheTextItReplacesByteForByte) {
  const std::string texts[] = {every_byte(), long_text("second"), "", "fourth\n",
                               "discarded, never stored"};
  add("note", texts[0], {2, 100});
  replace("note", texts[1], {3, 200});
  replace("note", texts[2], {4, 300});
  replace("note", texts[3], {5, 400});
  // Files texts[4] among the earlier versions while the record itself keeps texts[3]. From here on
  // the positions in the list and in texts differ for the last two.
  RecordVersions::keep(db, "note", db.find_key(index, "note"), texts[4], {7, 500}, keep_all);
  db.flush_database();
  const auto versions = list("note");
  EXPECT_EQ(shown(versions), (std::vector<Shown>{{100, 2, 256, false},
                                                 {200, 3, std::int64_t(texts[1].size()), false},
                                                 {300, 4, 0, false},
                                                 {500, 7, 23, false},
                                                 {400, 5, 7, true}}));
  // Oldest first by number, the current one last whatever its number.
  const std::vector<std::int64_t> order = numbers(versions);
  EXPECT_LT(order[0], order[1]);
  EXPECT_LT(order[1], order[2]);
  EXPECT_LT(order[2], order[4]);
  // The current text got its number when it was written at 400, before keep numbered the discarded
  // text at 500, so the last entry in the list has the smaller number of the two.
  EXPECT_LT(order[4], order[3]);
  EXPECT_EQ(text("note", order[0]), texts[0]);
  EXPECT_EQ(text("note", order[1]), texts[1]);
  EXPECT_EQ(text("note", order[2]), texts[2]);
  EXPECT_EQ(text("note", order[3]), texts[4]);
  EXPECT_EQ(text("note", order[4]), texts[3]);
  EXPECT_EQ(db.read_record(*db.find_key(index, "note")), texts[3]);
  // order[3] is the largest number given so far, so the one after it belongs to no version yet.
  EXPECT_FALSE(text("note", order[3] + 1));
  // A number is good only together with its own key, even though the version exists under "note".
  EXPECT_FALSE(text("other", order[0]));

  // Later writes, a reopening and a removal leave every number as it was.
  db.close_index(index);
  db.close_database();
  // Opening the file again makes the numbers come from what was stored rather than from anything
  // the closed database held in memory.
  db.open_database(path);
  index = db.open_index("ndx");
  replace("note", "sixth", {1, 600});
  const auto later = list("note");
  ASSERT_EQ(later.size(), 6u);
  EXPECT_FALSE(later[4].current);
  EXPECT_TRUE(later[5].current);
  std::vector<std::int64_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::int64_t> earlier = numbers(later);
  // Drops the new current version, "sixth". The five left are in number order, as the text written
  // at 400 is now an earlier version and stands before the one kept at 500.
  earlier.pop_back();
  EXPECT_EQ(earlier, sorted);
  // Maps positions in order to positions in texts, with the last two swapped: order[3] is the
  // discarded text, texts[4], and order[4] is texts[3].
  const std::size_t text_of[] = {0, 1, 2, 4, 3};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(text("note", order[i]), texts[text_of[i]]) << i;
}

TEST_F(RecordVersionsTest, ARemovalKeepsTheLastTextAndMarksItself) {
  add("gone", "first", {2, 10});
  replace("gone", "last words", {3, 20});
  add("stays", "here", {2, 15});
  // Taken before delete_key, because afterwards the index can no longer give the reference that
  // remove needs.
  const RecordRef ref = *db.find_key(index, "gone");
  db.delete_key(index, "gone", ref);
  RecordVersions::remove(db, chain, "gone", ref, {6, 30}, keep_all);
  db.flush_database();
  EXPECT_FALSE(db.find_key(index, "gone"));
  const auto versions = RecordVersions::list(db, "gone", std::nullopt);
  // The removal adds an entry of its own with its time 30 and event 6, but with the size of the
  // last text: "last words" is 10 bytes, so 10 appears twice.
  EXPECT_EQ(shown(versions),
            (std::vector<Shown>{{10, 2, 5, false}, {20, 3, 10, false}, {30, 6, 10, false}}));
  EXPECT_EQ(RecordVersions::text(db, "gone", versions[1].number, std::nullopt), "last words");
  EXPECT_EQ(RecordVersions::text(db, "gone", versions[2].number, std::nullopt), "last words");
  using Ended = std::vector<std::pair<std::string, std::int64_t>>;
  EXPECT_EQ(RecordVersions::keys_ended_by(db, 6), (Ended{{"gone", 30}}));
  // Back under its name, it is no longer a removed key; its history goes on.
  add("gone", "back", {5, 40});
  EXPECT_EQ(RecordVersions::keys_ended_by(db, 6), Ended{});
  EXPECT_EQ(times(list("gone")), (std::vector<std::int64_t>{10, 20, 30, 40}));
}

// Earlier versions at 5, 10, 20, 30, 40 and 50 once the write under test
// (at 60) has kept the text it replaced.
struct ThinningCase {
  const char* what;
  // The first value is a time, the second a count. An earlier version goes when it was made before
  // that time and is not among that many newest earlier ones. With {20, 2}, 5 and 10 go and 20
  // stays; with {21, 2}, 20 goes as well.
  VersionThinning thinning;
  // Includes the current version at 60, which thinning leaves alone and which does not use up the
  // count: {100, 1} leaves 50 and 60.
  std::vector<std::int64_t> kept;
};

TEST_F(RecordVersionsTest, ThinningAtTheEdgesOfBothLimits) {
  const ThinningCase cases[] = {
      {"a version made at the limit is not older", {20, 2}, {20, 30, 40, 50, 60}},
      {"one second on, it goes", {21, 2}, {30, 40, 50, 60}},
      {"the newest ones stay whatever their age", {100, 2}, {40, 50, 60}},
      {"exactly as many as kept: none goes", {100, 6}, {5, 10, 20, 30, 40, 50, 60}},
      {"one more than kept: the oldest goes", {100, 5}, {10, 20, 30, 40, 50, 60}},
      {"none kept by count: age alone", {100, 0}, {60}},
      {"none kept by count, none old enough", {5, 0}, {5, 10, 20, 30, 40, 50, 60}},
      {"one kept", {100, 1}, {50, 60}},
  };
  for (const ThinningCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The distance from the start of the array is the case's position, so the keys run from k0 to
    // k7 and no case sees another's history.
    const std::string key = std::string("k") + std::to_string(&c - cases);
    add(key, "t5", {1, 5});
    for (const std::int64_t time : {10, 20, 30, 40, 50})
      replace(key, "t" + std::to_string(time), {1, time});
    const auto before = list(key);
    // Thinning counts the text this very write replaces: the version at 50 becomes an earlier one
    // first and is then the newest of them.
    replace(key, "t60", {1, 60}, c.thinning);
    const auto after = list(key);
    EXPECT_EQ(times(after), c.kept);
    EXPECT_TRUE(after.back().current);
    // What stays keeps its number and its text.
    for (const KeptVersion& version : after) {
      // The version at 60 did not exist in before, so it has no earlier number to compare.
      if (version.current) continue;
      for (const KeptVersion& earlier : before)
        if (earlier.time == version.time) {
          EXPECT_EQ(earlier.number, version.number);
        }
      EXPECT_EQ(text(key, version.number), "t" + std::to_string(version.time));
    }
  }
  // Reading never thins.
  const auto once = list("k5");
  EXPECT_EQ(numbers(list("k5")), numbers(once));
}

TEST_F(RecordVersionsTest, ThinningTouchesOnlyTheKeyWritten) {
  add("a", "a1", {1, 1});
  replace("a", "a2", {1, 2});
  add("b", "b1", {1, 1});
  replace("b", "b2", {1, 2});
  // With no count and the limit at 50, b1 and b2 both go. The versions of "a" have the same times,
  // so a thinning that reached past the written key would take a1 too.
  replace("b", "b3", {1, 100}, VersionThinning{50, 0});
  EXPECT_EQ(times(list("a")), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(times(list("b")), (std::vector<std::int64_t>{100}));
}

TEST_F(RecordVersionsTest, NumbersAreNeverGivenTwiceAlsoAfterForgetting) {
  add("a", "one", {1, 1});
  replace("a", "two", {1, 2});
  const RecordRef ref = *db.find_key(index, "a");
  db.delete_key(index, "a", ref);
  RecordVersions::remove(db, chain, "a", ref, {6, 3}, keep_all);
  db.flush_database();
  // The last entry is the removal's own, numbered after both texts.
  const std::int64_t largest = numbers(RecordVersions::list(db, "a", std::nullopt)).back();
  // Three go: the two texts and the entry for the removal.
  EXPECT_EQ(RecordVersions::forget(db, "a"), 3);
  db.flush_database();
  EXPECT_TRUE(RecordVersions::list(db, "a", std::nullopt).empty());
  add("b", "new", {1, 4});
  // Nothing of "a" is left to take a maximum from, so numbering must not depend on the versions
  // still stored.
  EXPECT_GT(list("b").front().number, largest);
  // Forgetting a note that is there erases its earlier versions only.
  replace("b", "newer", {1, 5});
  const std::int64_t current = list("b").back().number;
  EXPECT_EQ(RecordVersions::forget(db, "b"), 1);
  db.flush_database();
  EXPECT_EQ(numbers(list("b")), (std::vector<std::int64_t>{current}));
  EXPECT_EQ(text("b", current), "newer");
}

TEST_F(RecordVersionsTest, ForgottenBytesAreGoneFromTheFile) {
  add("secret", long_text("forget-me-please"), {1, 1});
  replace("secret", "nothing to see", {1, 2});
  add("short", "tiny-forgotten-words", {1, 1});
  replace("short", "other", {1, 2});
  // Shows that the text stands readable in the file before forgetting; without this, the searches
  // below could pass without proving an erasure.
  ASSERT_NE(file_bytes(path).find("forget-me-please"), std::string::npos);
  ASSERT_NE(file_bytes(path).find("tiny-forgotten-words"), std::string::npos);
  RecordVersions::forget(db, "secret");
  RecordVersions::forget(db, "short");
  // file_bytes reads the file itself, so the erasures have to be written out first.
  db.flush_database();
  EXPECT_EQ(file_bytes(path).find("forget-me-please"), std::string::npos);
  EXPECT_EQ(file_bytes(path).find("tiny-forgotten-words"), std::string::npos);
  // SQLite's rollback journal holds earlier contents of changed pages, so an erased text could
  // survive there.
  EXPECT_EQ(file_bytes(path + "-journal").find("forget-me-please"), std::string::npos);
}

TEST_F(RecordVersionsTest, RenamingCarriesEveryVersion) {
  add("old", "v1", {1, 1});
  replace("old", "v2", {1, 2});
  const auto before = list("old");
  const RecordRef ref = *db.find_key(index, "old");
  db.delete_key(index, "old", ref);
  db.insert_key(index, "new", ref);
  // The caller moves the index entry and rename moves the versions. The record is not rewritten,
  // so its reference, and with it the current number, stays the same.
  RecordVersions::rename(db, "old", ref, "new");
  db.flush_database();
  EXPECT_TRUE(list("old").empty());
  EXPECT_EQ(numbers(list("new")), numbers(before));
  EXPECT_EQ(text("new", before.front().number), "v1");
  EXPECT_EQ(text("new", before.back().number), "v2");
}

// A store written before the tables: records and index entries alone.
class StoreBeforeTheTables : public RecordVersionsTest {
 protected:
  // Uses append_to_chain directly instead of RecordVersions, so no version tables come into being.
  // The file's time is set last, after closing, because a later write would change it; the tests
  // expect it as the time of the old texts.
  void SetUp() override {
    RecordVersionsTest::SetUp();
    for (const auto& [key, text] : {std::pair{"first", "old one"}, {"second", "old two"}})
      db.insert_key(index, key, db.append_to_chain(chain, text));
    db.flush_database();
    db.close_index(index);
    db.close_database();
    const timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  void open(DatabaseAccess access) {
    db.open_database(path, access);
    index = db.open_index("ndx");
  }
  void close() {
    db.close_index(index);
    db.close_database();
  }
  static constexpr std::int64_t then = 1700000000;
};

TEST_F(StoreBeforeTheTables, ReadsShowEachCurrentTextUnderItsReferenceAndWriteNothing) {
  // Read before opening and compared after closing, so writes made by opening or closing would
  // show as well.
  const std::string bytes = file_bytes(path);
  open(DatabaseAccess::read_only);
  EXPECT_FALSE(RecordVersions::has_tables(db));
  const RecordRef second = *db.find_key(index, "second");
  const auto versions = list("second");
  ASSERT_EQ(versions.size(), 1u);
  // Without tables, the record's reference serves as the version's number.
  EXPECT_EQ(versions[0].number, std::int64_t(second));
  EXPECT_EQ(shown(versions), (std::vector<Shown>{{then, 1, 7, true}}));
  EXPECT_EQ(text("second", second), "old two");
  EXPECT_FALSE(text("second", second + 1));
  EXPECT_TRUE(list("absent").empty());
  EXPECT_TRUE(RecordVersions::keys_ended_by(db, 6).empty());
  close();
  EXPECT_EQ(file_bytes(path), bytes);
}

TEST_F(StoreBeforeTheTables, TheFirstWriteMakesTheTablesAndKeepsEveryNumber) {
  open(DatabaseAccess::read_write);
  const RecordRef first = *db.find_key(index, "first");
  const RecordRef second = *db.find_key(index, "second");
  replace("first", "new one", {3, then + 50});
  EXPECT_TRUE(RecordVersions::has_tables(db));
  const auto versions = list("first");
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].number, std::int64_t(first));
  EXPECT_EQ(shown(versions), (std::vector<Shown>{{then, 1, 7, false}, {then + 50, 3, 7, true}}));
  // Numbers from the tables start above every reference in use.
  EXPECT_GT(versions[1].number, std::int64_t(std::max(first, second)));
  EXPECT_EQ(text("first", first), "old one");
  // The note not yet written still shows its reference and the old time.
  EXPECT_EQ(numbers(list("second")), (std::vector<std::int64_t>{std::int64_t(second)}));
  // The write to "first" has changed the file's own modification time by now, so the old time must
  // have been kept when the tables were made.
  EXPECT_EQ(times(list("second")), (std::vector<std::int64_t>{then}));
  // And the store opens again both ways, with its tables.
  close();
  open(DatabaseAccess::read_only);
  EXPECT_EQ(numbers(list("first")), numbers(versions));
  close();
  open(DatabaseAccess::read_write);
  replace("second", "new two", {3, then + 60});
  // This note's first write comes after a reopening, with the tables already there, and its old
  // text must still keep the reference as its number.
  EXPECT_EQ(list("second").front().number, std::int64_t(second));
  EXPECT_EQ(text("second", second), "old two");
}

TEST_F(StoreBeforeTheTables, AReplaceGivenOnlyTheReferenceFindsItsKey) {
  open(DatabaseAccess::read_write);
  EXPECT_EQ(RecordVersions::key_of(db, index, *db.find_key(index, "second")), "second");
  // The store holds two records, and 999 is the reference of neither, so no key is found.
  EXPECT_FALSE(RecordVersions::key_of(db, index, 999));
}

}  // namespace
}  // namespace quill
