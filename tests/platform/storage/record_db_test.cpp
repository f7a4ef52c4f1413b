// Chains, records and indexes of the record database, and the failures of
// each operation.
#include "platform/storage/record_db.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "support/case_names.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::error_of;
using testing::TempFolder;

class RecordDbTest : public ::testing::Test {
 protected:
  // Every test starts with an empty database in a folder of its own, so references, chains and
  // indexes do not carry over.
  void SetUp() override { db.create_database(folder.file("test.dat")); }

  // Gives the texts in chain order. A missing chain and a chain without records both yield an
  // empty list, so tests that care about the difference call list_chain_records themselves.
  std::vector<std::string> chain_texts(std::string_view chain) {
    std::vector<std::string> texts;
    auto records = db.list_chain_records(chain);
    if (!records) return texts;
    while (auto record = records->next()) texts.push_back(record->text);
    return texts;
  }

  // Every (key, ref) of the index, walked with first_key / next_key.
  std::vector<std::pair<std::string, RecordRef>> walk(int index) {
    // The walk uses the selector's own position and leaves it on the last entry. At each step it
    // also checks that current_key names the same reference that first_key or next_key has just
    // returned.
    std::vector<std::pair<std::string, RecordRef>> entries;
    for (auto ref = db.first_key(index); ref; ref = db.next_key(index)) {
      auto entry = db.current_key(index);
      EXPECT_EQ(entry.second, *ref);
      entries.push_back(entry);
    }
    return entries;
  }

  TempFolder folder;
  RecordDatabase db;
};

using Entries = std::vector<std::pair<std::string, RecordRef>>;

TEST_F(RecordDbTest, AppendedRecordsKeepTheirReferencesAndInsertionOrder) {
  const RecordRef a = db.append_to_chain("c", "first");
  const RecordRef b = db.append_to_chain("c", "second");
  const RecordRef c = db.append_to_chain("c", "");
  // References are never 0 here and differ from each other, even for the empty record. An empty
  // text is a record like any other and keeps its place in the chain.
  EXPECT_NE(a, 0u);
  EXPECT_EQ((std::set<RecordRef>{a, b, c}.size()), 3u);
  EXPECT_EQ(db.read_record(a), "first");
  EXPECT_EQ(db.read_record(b), "second");
  EXPECT_EQ(db.read_record(c), "");
  EXPECT_EQ(chain_texts("c"), (std::vector<std::string>{"first", "second", ""}));
}

TEST_F(RecordDbTest, RecordsHoldAnyBytes) {
  std::string all;
  // Bytes 1 to 255, so neither control codes nor the high half may be altered on the way in or
  // out.
  for (int c = 1; c < 256; ++c) all += char(c);
  // A text of 300000 bytes checks that the length of a record is not tied to some small buffer or
  // page.
  const std::string big(300000, '\xb0');
  const RecordRef a = db.append_to_chain("c", all);
  const RecordRef b = db.append_to_chain("c", big);
  db.flush_database();
  EXPECT_EQ(db.read_record(a), all);
  EXPECT_EQ(db.read_record(b), big);
}

TEST_F(RecordDbTest, ReplacingKeepsReferenceAndPlace) {
  const RecordRef a = db.append_to_chain("c", "a");
  const RecordRef b = db.append_to_chain("c", "b");
  db.append_to_chain("c", "c");
  // One record grows and another becomes empty. Neither may move: a replacement done as a deletion
  // and an append would put it at the end under a new reference.
  db.replace_record(b, "b, longer now");
  db.replace_record(a, "");
  EXPECT_EQ(db.read_record(b), "b, longer now");
  EXPECT_EQ(chain_texts("c"), (std::vector<std::string>{"", "b, longer now", "c"}));
  // The texts alone would not show a changed reference, so the enumeration is checked for the
  // references too.
  auto records = db.list_chain_records("c");
  EXPECT_EQ(records->next()->ref, a);
  EXPECT_EQ(records->next()->ref, b);
}

TEST_F(RecordDbTest, DeletedRecordLeavesItsChain) {
  db.append_to_chain("c", "a");
  const RecordRef b = db.append_to_chain("c", "b");
  db.append_to_chain("c", "c");
  db.delete_record("c", b);
  EXPECT_EQ(chain_texts("c"), (std::vector<std::string>{"a", "c"}));
  // The reference of a deleted record leads nowhere, and reading it is an error rather than an
  // empty text.
  EXPECT_EQ(error_of([&] { db.read_record(b); }), error::damaged_reference);
  // A record appended after the deletion goes to the end, not into the gap.
  db.append_to_chain("c", "d");
  EXPECT_EQ(chain_texts("c"), (std::vector<std::string>{"a", "c", "d"}));
}

TEST_F(RecordDbTest, ChainsAreSeparateAndListedByName) {
  EXPECT_FALSE(db.list_chains().next());
  // A chain that does not exist gives no enumeration at all, which differs from an enumeration
  // that ends at once.
  EXPECT_FALSE(db.list_chain_records("none"));
  db.append_to_chain("zebra", "z1");
  db.append_to_chain("apple", "a1");
  db.append_to_chain("zebra", "z2");
  EXPECT_EQ(chain_texts("zebra"), (std::vector<std::string>{"z1", "z2"}));
  EXPECT_EQ(chain_texts("apple"), (std::vector<std::string>{"a1"}));
  // The list is ordered by name: zebra was created first, but apple comes out first. Two appends
  // to zebra still make one entry.
  ChainList chains = db.list_chains();
  EXPECT_EQ(chains.next(), "apple");
  EXPECT_EQ(chains.next(), "zebra");
  EXPECT_FALSE(chains.next());
  // Asking again after the end gives nothing again; the list does not start over.
  EXPECT_FALSE(chains.next());
}

TEST_F(RecordDbTest, ChainStaysAfterItsLastRecordIsDeleted) {
  const RecordRef a = db.append_to_chain("c", "a");
  db.delete_record("c", a);
  auto records = db.list_chain_records("c");
  // The chain itself outlives its records, so there is an enumeration, and it is empty. The test
  // stops here if there is none, because the next line dereferences it.
  ASSERT_TRUE(records);
  EXPECT_FALSE(records->next());
  EXPECT_EQ(db.list_chains().next(), "c");
}

TEST_F(RecordDbTest, ChainEnumerationResumesAcrossChanges) {
  const RecordRef a = db.append_to_chain("c", "a");
  const RecordRef b = db.append_to_chain("c", "b");
  const RecordRef c = db.append_to_chain("c", "c");
  auto records = db.list_chain_records("c");
  EXPECT_EQ(records->next()->ref, a);
  // While the enumeration is paused: the record given is replaced and then
  // deleted, the next one deleted, a later one replaced, one appended.
  db.replace_record(a, "a2");
  db.delete_record("c", a);
  db.delete_record("c", b);
  db.replace_record(c, "c2");
  db.append_to_chain("c", "d");
  db.flush_database();
  auto next = records->next();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->text, "c2");
  // The record appended during the pause belongs to the enumeration too, since it lies after the
  // position.
  EXPECT_EQ(records->next()->text, "d");
  EXPECT_FALSE(records->next());
}

// The risk is a place used twice. If a stood at 1 and b at 2, and a new record took the highest
// remaining place plus one, it would get 2 again. An enumeration that continues after 2 would then
// miss it.
TEST_F(RecordDbTest, ChainEnumerationDoesNotMissRecordAppendedAfterDeletingTheLast) {
  db.append_to_chain("c", "a");
  const RecordRef b = db.append_to_chain("c", "b");
  auto records = db.list_chain_records("c");
  records->next();
  EXPECT_EQ(records->next()->ref, b);
  db.delete_record("c", b);
  db.append_to_chain("c", "new");
  EXPECT_EQ(records->next()->text, "new");
}

// The list continues with the first name after the last one given. From "b" that is "c", although
// that chain did not exist when the list was begun.
TEST_F(RecordDbTest, ChainListResumesAcrossNewChains) {
  db.append_to_chain("b", "x");
  ChainList chains = db.list_chains();
  EXPECT_EQ(chains.next(), "b");
  db.append_to_chain("a", "x");  // before the position: not given
  db.append_to_chain("c", "x");
  EXPECT_EQ(chains.next(), "c");
  EXPECT_FALSE(chains.next());
}

TEST_F(RecordDbTest, EmptyIndexHasNoFirstKeyAndNoCurrentKey) {
  const int index = db.create_index("i", 20, 4);
  EXPECT_FALSE(db.first_key(index));
  // On an empty index, stepping and searching simply find nothing, but asking for the current
  // entry is an error because there is no position.
  EXPECT_FALSE(db.next_key(index));
  EXPECT_FALSE(db.find_key(index, "x"));
  EXPECT_EQ(error_of([&] { db.current_key(index); }), error::bad_parameters);
}

TEST_F(RecordDbTest, KeysCompareAsUnsignedBytes) {
  const int index = db.create_index("i", 20, 4);
  // The keys mix capitals, small letters, a digit, high bytes, an empty key and a key that is the
  // beginning of another.
  const std::vector<std::string> keys = {"alpha", "Zeta",      "Alpha", "\xe9t\xe9", "a",
                                         "",      "Alpha\x01", "~",     "0",         "A"};
  // The ten keys get the references 100 to 109 in the order of insertion, so an index that kept
  // that order would fail the comparison.
  RecordRef ref = 100;
  for (const auto& key : keys) db.insert_key(index, key, ref++);
  std::vector<std::string> expected = keys;
  // The comparison goes through uint8_t because char may be signed. Then \xe9 would count as -23
  // and sort before "0", while as an unsigned byte it is 233 and comes after "~".
  std::sort(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
      return std::uint8_t(p) < std::uint8_t(q);
    });
  });
  std::vector<std::string> walked;
  for (const auto& entry : walk(index)) walked.push_back(entry.first);
  EXPECT_EQ(walked, expected);
  // An empty key is a valid entry and sorts before everything else.
  EXPECT_EQ(walked.front(), "");
  EXPECT_EQ(walked.back(), "\xe9t\xe9");
}

TEST_F(RecordDbTest, KeysAreCutToTheKeyLength) {
  const int index = db.create_index("i", 5, 4);
  db.insert_key(index, "abcdefgh", 7);
  // A search key is cut in the same way as a stored one, so "abcdeXYZ" becomes "abcde" and
  // matches. "abcd" is shorter than the limit, stays as it is and does not match, since a search
  // needs the whole key.
  EXPECT_EQ(db.find_key(index, "abcde"), 7u);
  EXPECT_EQ(db.find_key(index, "abcdeXYZ"), 7u);
  EXPECT_FALSE(db.find_key(index, "abcd"));
  EXPECT_EQ(walk(index), (Entries{{"abcde", 7}}));
  // Deletion cuts its key too; otherwise "abcdeQQQ" would be an absent entry.
  db.delete_key(index, "abcdeQQQ", 7);
  EXPECT_FALSE(db.first_key(index));
}

TEST_F(RecordDbTest, EqualKeysAreOrderedByReference) {
  const int index = db.create_index("i", 20, 4);
  // The references are inserted as 30, 10, 20 and come back as 10, 20, 30. Equal keys are separate
  // entries told apart by their reference.
  db.insert_key(index, "k", 30);
  db.insert_key(index, "k", 10);
  db.insert_key(index, "j", 99);
  db.insert_key(index, "k", 20);
  EXPECT_EQ(walk(index), (Entries{{"j", 99}, {"k", 10}, {"k", 20}, {"k", 30}}));
  // Among equal keys the search stops at the lowest reference, so next_key can reach the others
  // from there.
  EXPECT_EQ(db.find_key(index, "k"), 10u);
  // Key and reference together name the entry to remove; the other two under "k" stay.
  db.delete_key(index, "k", 20);
  EXPECT_EQ(walk(index), (Entries{{"j", 99}, {"k", 10}, {"k", 30}}));
}

TEST_F(RecordDbTest, NextKeyPastTheLastFailsAndStaysOnIt) {
  const int index = db.create_index("i", 20, 4);
  db.insert_key(index, "a", 1);
  db.insert_key(index, "b", 2);
  EXPECT_EQ(db.first_key(index), 1u);
  EXPECT_EQ(db.next_key(index), 2u);
  // Failing at the end does not clear the position. A caller can repeat the step and still read
  // the last entry.
  EXPECT_FALSE(db.next_key(index));
  EXPECT_FALSE(db.next_key(index));
  EXPECT_EQ(db.current_key(index), (std::pair<std::string, RecordRef>{"b", 2}));
}

// A new selector has no position yet, and next_key then acts as first_key does: it gives "a", the
// lowest key, although "b" was inserted first.
TEST_F(RecordDbTest, NextKeyBeforeAnyPositionStartsAtTheFirst) {
  const int index = db.create_index("i", 20, 4);
  db.insert_key(index, "b", 2);
  db.insert_key(index, "a", 1);
  EXPECT_EQ(db.next_key(index), 1u);
  EXPECT_EQ(db.next_key(index), 2u);
}

TEST_F(RecordDbTest, FindKeyMovesThePosition) {
  const int index = db.create_index("i", 20, 4);
  // Each reference is the character code of its key, so a result can be written as the letter.
  for (const char* key : {"a", "b", "c"}) db.insert_key(index, key, RecordRef(key[0]));
  EXPECT_EQ(db.find_key(index, "b"), RecordRef('b'));
  EXPECT_EQ(db.current_key(index).first, "b");
  // The search sets the place from which the walk continues, so no call to first_key is needed in
  // between.
  EXPECT_EQ(db.next_key(index), RecordRef('c'));
}

TEST_F(RecordDbTest, EachSelectorHasItsOwnPosition) {
  const int one = db.create_index("i", 20, 4);
  db.insert_key(one, "a", 1);
  db.insert_key(one, "b", 2);
  // A second selector on the same index. Moving one must not move the other, or two walks over one
  // index would disturb each other.
  const int two = db.open_index("i");
  EXPECT_NE(one, two);
  db.first_key(one);
  db.next_key(one);
  db.first_key(two);
  EXPECT_EQ(db.current_key(one).first, "b");
  EXPECT_EQ(db.current_key(two).first, "a");
}

TEST_F(RecordDbTest, IndexesAreSeparate) {
  const int first = db.create_index("first", 20, 4);
  // The key length belongs to the index: the same key is stored whole in the first one and as
  // "sha" in this one.
  const int second = db.create_index("second", 3, 2);
  db.insert_key(first, "shared", 1);
  db.insert_key(second, "shared", 2);
  EXPECT_EQ(db.find_key(first, "shared"), 1u);
  EXPECT_EQ(db.find_key(second, "shared"), 2u);
  EXPECT_EQ(walk(second), (Entries{{"sha", 2}}));
}

TEST_F(RecordDbTest, IndexWalkResumesAcrossChanges) {
  const int index = db.create_index("i", 20, 4);
  // The references are the letters' codes again, which makes the trace below easy to follow.
  for (const char* key : {"b", "d", "f", "h"}) db.insert_key(index, key, RecordRef(key[0]));
  EXPECT_EQ(db.first_key(index), RecordRef('b'));
  // The walk has read ahead; the changes must still show.
  db.insert_key(index, "a", 'a');  // before the position
  // From "b" the index now holds a, c, f and h. The step gives "c", new but after the position,
  // and the next one gives "f", because "d" is gone. Removing "b" itself does no harm: the
  // position is a place in the order and not an entry that must exist.
  db.insert_key(index, "c", 'c');
  db.delete_key(index, "d", 'd');
  db.delete_key(index, "b", 'b');  // the entry at the position
  EXPECT_EQ(db.next_key(index), RecordRef('c'));
  db.flush_database();
  EXPECT_EQ(db.next_key(index), RecordRef('f'));
  // "h" was the only entry left after "f". The step finds nothing and the position stays on "f".
  db.delete_key(index, "h", 'h');
  EXPECT_FALSE(db.next_key(index));
  EXPECT_EQ(db.current_key(index).first, "f");
}

TEST_F(RecordDbTest, LongIndexWalkGivesEveryEntryInOrder) {
  const int index = db.create_index("i", 20, 4);
  std::vector<std::pair<std::string, RecordRef>> expected;
  for (RecordRef n = 0; n < 5000; ++n) {
    // Keys inserted out of order, with some equal ones.
    const RecordRef scrambled = (n * 7919) % 5000;
    // Halving gives each key two references: 2918 and 2919 both become "key1459". The references
    // stored are one higher, 2919 and 2920, so 0 is not used.
    const std::string key = "key" + std::to_string(scrambled / 2);
    db.insert_key(index, key, scrambled + 1);
    expected.emplace_back(key, scrambled + 1);
  }
  db.flush_database();
  // Pairs sort by key and then by reference, the same order as the index. The keys are compared as
  // text, so "key10" comes before "key2".
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(walk(index), expected);
}

TEST_F(RecordDbTest, IndexSurvivesReopening) {
  const int index = db.create_index("names", 8, 4);
  // The key is cut to 8 bytes, "name-lon", before it is stored.
  db.insert_key(index, "name-longer-than-eight", 5);
  db.close_index(index);
  db.close_database();
  db.open_database(folder.file("test.dat"));
  EXPECT_FALSE(db.opened_empty());
  // Only the name is given, so the key length has to come from the file. The search below proves
  // it: "name-longer" matches because it is again cut to 8 bytes.
  const int again = db.open_index("names");
  EXPECT_EQ(walk(again), (Entries{{"name-lon", 5}}));
  EXPECT_EQ(db.find_key(again, "name-longer"), 5u);
}

TEST_F(RecordDbTest, ClosedSelectorIsRefused) {
  const int index = db.create_index("i", 20, 4);
  db.close_index(index);
  // A selector that has been closed and a number that was not given out, such as 12345, are
  // refused with the same error. Closing twice is refused as well.
  EXPECT_EQ(error_of([&] { db.first_key(index); }), error::bad_parameters);
  EXPECT_EQ(error_of([&] { db.close_index(index); }), error::bad_parameters);
  EXPECT_EQ(error_of([&] { db.insert_key(12345, "k", 1); }), error::bad_parameters);
}

TEST_F(RecordDbTest, StatisticsCountRecordsAndMeasureTheFile) {
  for (int n = 0; n < 3; ++n) db.append_to_chain("c", "text " + std::to_string(n));
  db.append_to_chain("other", "x");
  // Flushed first, so that the size of the file on disk can be compared with the size the database
  // reports.
  db.flush_database();
  const DatabaseStatistics stats = db.database_statistics();
  // Three records in one chain and one in the other: the count covers the whole database.
  EXPECT_EQ(stats.records, 4);
  EXPECT_EQ(stats.database_bytes, double(std::filesystem::file_size(folder.file("test.dat"))));
  EXPECT_GT(stats.memory_bytes, 0);
  EXPECT_GT(stats.free_bytes, 0);
}

TEST_F(RecordDbTest, InvariantNoticesEveryBreak) {
  const int index = db.create_index("i", 20, 4);
  // The rule is that every record has exactly one entry in the index and every entry leads to a
  // record. With neither records nor entries it holds. Each break below is undone before the next,
  // so that only one is tested at a time.
  EXPECT_TRUE(db.check_index_invariant("i"));
  const RecordRef a = db.append_to_chain("c", "a");
  EXPECT_FALSE(db.check_index_invariant("i"));  // a record without an entry
  db.insert_key(index, "a", a);
  EXPECT_TRUE(db.check_index_invariant("i"));
  // The number of distinct records in the index is still right here, so the check has to count
  // entries as well.
  db.insert_key(index, "again", a);
  EXPECT_FALSE(db.check_index_invariant("i"));  // a record with two entries
  db.delete_key(index, "again", a);
  db.insert_key(index, "ghost", a + 1000);
  EXPECT_FALSE(db.check_index_invariant("i"));  // an entry without a record
  db.delete_key(index, "ghost", a + 1000);
  EXPECT_TRUE(db.check_index_invariant("i"));
  // A missing index gives false and not an error, unlike open_index.
  EXPECT_FALSE(db.check_index_invariant("no such index"));
}

// One operation that must fail. run gets the fixture's open database with a selector, the
// reference of its single record, and the folder, and it ignores what it does not need.
struct FailureCase {
  const char* what;
  int code;
  std::function<void(RecordDatabase&, int index, RecordRef ref, const std::string& folder)> run;
};

class RecordDbFailureTest : public RecordDbTest,
                            public ::testing::WithParamInterface<FailureCase> {};

// Every case starts from the same state: the index "ndx", the chain "file_chain" with one record,
// and one entry "name" for it, all flushed. An error without a message would fail too.
TEST_P(RecordDbFailureTest, EndsWithItsErrorNumber) {
  const int index = db.create_index("ndx", 20, 4);
  const RecordRef ref = db.append_to_chain("file_chain", "text");
  db.insert_key(index, "name", ref);
  db.flush_database();
  std::string message;
  EXPECT_EQ(error_of([&] { GetParam().run(db, index, ref, folder.path()); }, &message),
            GetParam().code)
      << GetParam().what << ": " << message;
  EXPECT_FALSE(message.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryOperation, RecordDbFailureTest,
    ::testing::Values(
        FailureCase{"open a missing file", error::cannot_open_database,
                    [](RecordDatabase&, int, RecordRef, const std::string& dir) {
                      // A second object is needed: db already has a database open, and opening
                      // another through it is refused for that reason alone.
                      RecordDatabase other;
                      other.open_database(dir + "/missing.dat");
                    }},
        FailureCase{"open a folder", error::cannot_open_database,
                    [](RecordDatabase&, int, RecordRef, const std::string& dir) {
                      RecordDatabase other;
                      other.open_database(dir);
                    }},
        FailureCase{"create in a missing folder", error::cannot_create_file,
                    [](RecordDatabase&, int, RecordRef, const std::string& dir) {
                      RecordDatabase other;
                      other.create_database(dir + "/no/such/folder.dat");
                    }},
        FailureCase{"create over a file with data", error::cannot_create_file,
                    [](RecordDatabase&, int, RecordRef, const std::string& dir) {
                      // The file exists and is not a database. Creating one there would destroy
                      // its contents, so it is refused like a destination that cannot be made.
                      testing::write_file(dir + "/data.txt", "my data");
                      RecordDatabase other;
                      other.create_database(dir + "/data.txt");
                    }},
        FailureCase{"open the same file twice", error::database_in_use,
                    [](RecordDatabase&, int, RecordRef, const std::string& dir) {
                      // test.dat is the file the fixture holds open. The lock has to work between
                      // two objects of one process as well.
                      RecordDatabase other;
                      other.open_database(dir + "/test.dat");
                    }},
        FailureCase{"open with a database open", error::bad_parameters,
                    [](RecordDatabase& db, int, RecordRef, const std::string& dir) {
                      // The new name would be fine by itself; what is refused is a second database
                      // in the same object.
                      db.create_database(dir + "/second.dat");
                    }},
        FailureCase{"open a missing index", error::no_such_index,
                    [](RecordDatabase& db, int, RecordRef, const std::string&) {
                      db.open_index("nothing");
                    }},
        FailureCase{"create an index twice", error::bad_parameters,
                    [](RecordDatabase& db, int, RecordRef, const std::string&) {
                      db.create_index("ndx", 20, 4);
                    }},
        FailureCase{"create an index with key length 0", error::bad_parameters,
                    [](RecordDatabase& db, int, RecordRef, const std::string&) {
                      db.create_index("other", 0, 4);
                    }},
        FailureCase{"create an index with order 0", error::bad_parameters,
                    [](RecordDatabase& db, int, RecordRef, const std::string&) {
                      db.create_index("other", 20, 0);
                    }},
        FailureCase{"delete an absent key", error::absent_entry,
                    [](RecordDatabase& db, int index, RecordRef ref, const std::string&) {
                      // The reference is right and the key is not; the next case turns this
                      // around. An entry is found only when both agree.
                      db.delete_key(index, "other name", ref);
                    }},
        FailureCase{"delete a key with another reference", error::absent_entry,
                    [](RecordDatabase& db, int index, RecordRef ref, const std::string&) {
                      db.delete_key(index, "name", ref + 1);
                    }},
        FailureCase{"read an absent record", error::damaged_reference,
                    [](RecordDatabase& db, int, RecordRef ref, const std::string&) {
                      // The database holds one record, so the reference after it is not in use.
                      db.read_record(ref + 1);
                    }},
        FailureCase{"replace an absent record", error::damaged_reference,
                    [](RecordDatabase& db, int, RecordRef ref, const std::string&) {
                      db.replace_record(ref + 1, "x");
                    }},
        FailureCase{"delete a record from another chain", error::damaged_reference,
                    [](RecordDatabase& db, int, RecordRef ref, const std::string&) {
                      // The other chain gets a record of its own, so it exists and the failure
                      // comes from ref belonging to "file_chain". Without the check a record could
                      // be deleted through the wrong chain.
                      db.append_to_chain("other", "x");
                      db.delete_record("other", ref);
                    }},
        FailureCase{"delete a record from a missing chain", error::damaged_reference,
                    [](RecordDatabase& db, int, RecordRef ref, const std::string&) {
                      db.delete_record("nothing", ref);
                    }},
        FailureCase{"use a closed database", error::bad_parameters,
                    [](RecordDatabase& db, int, RecordRef ref, const std::string&) {
                      // The reference was valid a moment ago. The error is about the closed
                      // database and so differs from that of a damaged reference.
                      db.close_database();
                      db.read_record(ref);
                    }},
        FailureCase{"flush a closed database", error::bad_parameters,
                    [](RecordDatabase& db, int, RecordRef, const std::string&) {
                      db.close_database();
                      db.flush_database();
                    }},
        FailureCase{"resume an enumeration after closing", error::bad_parameters,
                    [](RecordDatabase& db, int, RecordRef, const std::string&) {
                      // The enumeration is obtained while the database is open and outlives the
                      // closing. Its next step has to fail: an empty result would look like the
                      // end of the chain, although a record was still to come.
                      auto records = db.list_chain_records("file_chain");
                      db.close_database();
                      records->next();
                    }}),
    test_cases::ByWhat{});

}  // namespace
}  // namespace quill
