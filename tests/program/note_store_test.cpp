// The note store: how notes are found, listed, added, replaced and removed,
// what the first start creates, and the name menu.
#include "note_store.hpp"

#include <gtest/gtest.h>

#include "longmenu.hpp"
#include "note_editing.hpp"
#include "platform/screen/console.hpp"
#include "support/storage_test_support.hpp"
#include "tools/status.hpp"

namespace quill {
namespace {

using testing::error_of;
using testing::file_bytes;
using testing::TempFolder;
using Names = std::vector<std::string>;

// Exercises the note store through two views of one database: the name index, sorted by bytes, and
// the text chain, kept in creation order. Tests change notes through the store's functions, then
// compare names, texts, record references or raw file bytes, often after a reopen. Some go
// straight to the database to build states those functions do not make, such as a repeated name.
// The later fixture adds a screen and scripted keys, which must be queued before the name menu is
// called. This helper reads the chain view and gives an empty list while no chain exists.
std::vector<std::string> chain_texts(RecordDatabase& db) {
  std::vector<std::string> texts;
  if (auto records = db.list_chain_records(text_chain))
    while (auto record = records->next()) texts.push_back(record->text);
  return texts;
}

// Members are declared in the order they depend on each other: path needs folder, and store needs
// db. Destruction runs the other way, so db is gone before its folder.
class NoteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { store.note_index = open_note_store(db, path); }

  // Closing first means that what a test reads afterwards comes from the file. The index handle is
  // taken anew, since the old one belongs to the closed database.
  void reopen() {
    close_note_store(store);
    store.note_index = open_note_store(db, path);
  }

  TempFolder folder;
  std::string path = folder.file("ql1.dat");
  RecordDatabase db;
  // The index 0 is overwritten in SetUp before a test body runs.
  NoteStore store{db, 0};
};

TEST_F(NoteStoreTest, FirstStartCreatesTheFileWithAnEmptyIndexAndNoChain) {
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_GT(std::filesystem::file_size(path), 0u);  // the new store is on disk already
  EXPECT_FALSE(db.first_key(store.note_index));
  // Opening makes the index but no chain; the chain appears with the first text appended to it.
  EXPECT_FALSE(db.list_chains().next());
  add_note(store, "first", "text");
  EXPECT_EQ(db.list_chains().next(), "file_chain");
  reopen();
  EXPECT_FALSE(db.opened_empty());
  EXPECT_EQ(collect_note_names(store), (Names{"first"}));
}

TEST_F(NoteStoreTest, NotesAreFoundByNameAndReadBack) {
  add_note(store, "shopping", "milk\nbread");
  add_note(store, "ideas", "");
  const auto shopping = find_note(store, "shopping");
  ASSERT_TRUE(shopping);
  EXPECT_EQ(read_note_text(store, *shopping), "milk\nbread");
  EXPECT_EQ(read_note_text(store, *find_note(store, "ideas")), "");
  EXPECT_FALSE(find_note(store, "Shopping"));
  // A name must match whole and in case: the beginning of a stored name finds nothing, and neither
  // does an empty name.
  EXPECT_FALSE(find_note(store, "shop"));
  EXPECT_FALSE(find_note(store, ""));
  EXPECT_TRUE(db.check_index_invariant(name_index));
}

TEST_F(NoteStoreTest, NamesAreListedInByteOrder) {
  for (const char* name : {"alpha", "Zeta", "Alpha", "beta", "_x", "1st"})
    add_note(store, name, "t");
  // Byte values decide: '1' is 0x31, 'A' 0x41, 'Z' 0x5A, '_' 0x5F and 'a' 0x61, so the underscore
  // falls between capitals and small letters.
  EXPECT_EQ(collect_note_names(store), (Names{"1st", "Alpha", "Zeta", "_x", "alpha", "beta"}));
}

// Names given twice (as a damaged or older store may hold them) are listed
// once for choosing, in byte order, and the index's position stays put.
TEST_F(NoteStoreTest, TheListToChooseFromHoldsEachNameOnce) {
  EXPECT_TRUE(collect_distinct_note_names(store).empty());
  for (const char* name : {"beta", "alpha", "a", "ab"}) add_note(store, name, name);
  // Keys inserted directly bypass add_note. With the four notes above, the index holds eight
  // entries: a, ab and b once, alpha twice, beta three times; that makes five distinct names.
  for (const char* name : {"alpha", "beta", "beta", "b"})
    db.insert_key(store.note_index, name, db.append_to_chain(text_chain, "again"));
  db.flush_database();
  ASSERT_TRUE(db.first_key(store.note_index));
  const auto at = db.current_key(store.note_index);
  EXPECT_EQ(collect_distinct_note_names(store).to_vector(), (Names{"a", "ab", "alpha", "b", "beta"}));
  EXPECT_EQ(collect_note_names(store).size(), 8u);
  // Back to the first key, where the saved position was taken, so the comparison below does not
  // depend on where the listing above left the index.
  ASSERT_TRUE(db.first_key(store.note_index));
  EXPECT_EQ(collect_distinct_note_names(store).size(), 5u);
  EXPECT_EQ(db.current_key(store.note_index), at);
}

TEST_F(NoteStoreTest, OnlyTheFirstTwentyCharactersOfANameCount) {
  const std::string twenty = "abcdefghijklmnopqrst";
  add_note(store, twenty + "-first", "the note");
  const auto found = find_note(store, twenty + "-something else");
  ASSERT_TRUE(found);
  EXPECT_EQ(read_note_text(store, *found), "the note");
  EXPECT_EQ(find_note(store, twenty), found);
  // Names are cut to twenty characters, not matched by prefix: nineteen of them make a different
  // name.
  EXPECT_FALSE(find_note(store, twenty.substr(0, 19)));
  EXPECT_EQ(collect_note_names(store), (Names{twenty}));
  EXPECT_TRUE(remove_note(store, twenty + "!"));
  EXPECT_TRUE(collect_note_names(store).empty());
}

TEST_F(NoteStoreTest, TextsStayInCreationOrderWhateverTheNames) {
  add_note(store, "m", "created first");
  add_note(store, "a", "created second");
  add_note(store, "z", "created third");
  EXPECT_EQ(chain_texts(db), (Names{"created first", "created second", "created third"}));
  EXPECT_EQ(collect_note_names(store), (Names{"a", "m", "z"}));
}

TEST_F(NoteStoreTest, ReplacedTextKeepsItsPlaceAndItsName) {
  add_note(store, "one", "1");
  add_note(store, "two", "2");
  add_note(store, "three", "3");
  // The reference is taken before the text grows. It must still be the one found after the reopen,
  // because the index entry goes on pointing to the same record.
  const RecordRef two = *find_note(store, "two");
  replace_note_text(store, two, "2, rewritten and longer than before");
  reopen();
  EXPECT_EQ(chain_texts(db), (Names{"1", "2, rewritten and longer than before", "3"}));
  EXPECT_EQ(find_note(store, "two"), two);
  EXPECT_TRUE(db.check_index_invariant(name_index));
}

TEST_F(NoteStoreTest, RemovedNoteLeavesIndexAndChain) {
  add_note(store, "keep", "k");
  add_note(store, "drop", "d");
  EXPECT_FALSE(remove_note(store, "absent"));
  EXPECT_TRUE(remove_note(store, "drop"));
  EXPECT_FALSE(find_note(store, "drop"));
  EXPECT_FALSE(remove_note(store, "drop"));
  reopen();
  EXPECT_EQ(collect_note_names(store), (Names{"keep"}));
  EXPECT_EQ(chain_texts(db), (Names{"k"}));
  EXPECT_TRUE(db.check_index_invariant(name_index));
}

TEST_F(NoteStoreTest, NewNoteAfterARemovalComesLastInTheChain) {
  add_note(store, "a", "older");
  add_note(store, "b", "newest until removed");
  remove_note(store, "b");
  // The removed note was last in the chain, so this text has to follow "older". Its name sorts
  // first, which keeps the two orders apart.
  add_note(store, "0", "newer");
  EXPECT_EQ(chain_texts(db), (Names{"older", "newer"}));
  EXPECT_EQ(collect_note_names(store), (Names{"0", "a"}));
}

TEST_F(NoteStoreTest, EveryChangeIsOnDiskAtOnce) {
  add_note(store, "a", "1");
  // Each snapshot is read while the store is still open, so a change held only in memory would
  // leave two snapshots equal.
  const std::string after_add = file_bytes(path);
  replace_note_text(store, *find_note(store, "a"), "2");
  const std::string after_replace = file_bytes(path);
  remove_note(store, "a");
  const std::string after_remove = file_bytes(path);
  EXPECT_NE(after_add, after_replace);
  EXPECT_NE(after_replace, after_remove);
  // Nothing is waiting to be written: closing changes no byte.
  close_note_store(store);
  EXPECT_EQ(file_bytes(path), after_remove);
  store.note_index = open_note_store(db, path);
}

TEST_F(NoteStoreTest, IndexWalkGivesPairsThenEnds) {
  IndexWalk empty = walk_index(store);
  EXPECT_FALSE(empty.next());
  // Asking again after the end is allowed and still gives nothing.
  EXPECT_FALSE(empty.next());
  add_note(store, "b", "B");
  add_note(store, "a", "A");
  IndexWalk walk = walk_index(store);
  const auto first = walk.next();
  const auto second = walk.next();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->first, "a");
  EXPECT_EQ(read_note_text(store, first->second), "A");
  EXPECT_EQ(second->first, "b");
  EXPECT_EQ(read_note_text(store, second->second), "B");
  EXPECT_FALSE(walk.next());
  EXPECT_FALSE(walk.next());
}

TEST(NoteStoreFile, EmptyFileLeftByAStoppedFirstStartBecomesANewStore) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  // The file exists with no bytes in it, so opening has to go by its content and not by its
  // presence.
  testing::write_file(path, "");
  RecordDatabase db;
  NoteStore store{db, open_note_store(db, path)};
  add_note(store, "n", "t");
  close_note_store(store);
  store.note_index = open_note_store(db, path);
  EXPECT_EQ(collect_note_names(store), (Names{"n"}));
}

TEST(NoteStoreFile, DatabaseWithoutTheNameIndexIsRefusedAndLeftAsItWas) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  {
    // The inner block ends this database's life before the file's bytes are read for comparison.
    RecordDatabase db;
    db.create_database(path);
    db.append_to_chain(text_chain, "a text without a name");
  }
  const std::string before = file_bytes(path);
  RecordDatabase db;
  std::string message;
  EXPECT_EQ(error_of([&] { open_note_store(db, path); }, &message), error::no_such_index);
  EXPECT_NE(message.find("ndx"), std::string::npos) << message;
  // Closed before the comparison, so that anything written on closing would show up too.
  db.close_database();
  EXPECT_EQ(file_bytes(path), before);
}

TEST(NoteStoreFile, MissingFolderIsAFileThatCannotBeCreated) {
  TempFolder folder;
  RecordDatabase db;
  // The folder runo does not exist; opening reports the error and does not create it.
  EXPECT_EQ(error_of([&] { open_note_store(db, folder.file("runo/ql1.dat")); }),
            error::cannot_create_file);
  EXPECT_FALSE(std::filesystem::exists(folder.file("runo")));
}

// The name menu, driven by scripted keys on a headless screen laid out as
// the program lays it out.
class ChooseNoteNameTest : public NoteStoreTest {
 protected:
  // The base SetUp opens the store and has to be called here, as this one overrides it. Window 1
  // is selected last so that it is current when the menu is called.
  void SetUp() override {
    NoteStoreTest::SetUp();
    screen.open_window(1, 0x70, 0x71, "", 0, 0, 24, 80);
    screen.open_window(shadow_window, 0, 0, "", 11, 11, 3, 61);
    show_status_line(screen, 0x0E, "");
    screen.select_window(1);
  }

  Screen screen;
  ScriptedKeyboard keys;
  Console console{screen, keys};
};

TEST_F(ChooseNoteNameTest, EmptyStoreOpensNoMenuAndChoosesNothing) {
  keys.type("<cr>");
  EXPECT_FALSE(choose_note_name(console, store));
  EXPECT_FALSE(screen.is_open(popup_window));
  // The queued Enter is still there, which shows that the call returned without waiting for a key.
  EXPECT_EQ(keys.pending(), 1u);  // no key was read
}

TEST_F(ChooseNoteNameTest, ArrowsAndEnterChooseAName) {
  for (const char* name : {"beta", "alpha", "Gamma"}) add_note(store, name, "t");
  bool looked = false;
  // Queued ahead of the keys, so it runs while the menu is up and waiting for its first one.
  keys.then([&] {
    looked = true;
    // The menu is up: titled, holding the sorted names, the status line set.
    EXPECT_TRUE(screen.is_open(popup_window));
    const std::string top = screen.row_text(screen.window_rect(popup_window).row);
    EXPECT_NE(top.find(" Select File Name "), std::string::npos) << top;
    EXPECT_EQ(screen.row_text(24).substr(0, 46), " Use arrow keys and <Enter> to make selection ");
  });
  // The sorted list is Gamma, alpha, beta, since capitals come first; two steps down from Gamma
  // reach beta.
  keys.type("<down><down><cr>");
  EXPECT_EQ(choose_note_name(console, store), "beta");
  // Without this, a callback that never ran would let its checks pass unnoticed.
  EXPECT_TRUE(looked);
  EXPECT_FALSE(screen.is_open(popup_window));
}

TEST_F(ChooseNoteNameTest, FirstNameIsHighlightedAtTheStart) {
  for (const char* name : {"b", "a"}) add_note(store, name, "t");
  // Enter alone takes the highlighted name: "a", although it was added second.
  keys.type("<cr>");
  EXPECT_EQ(choose_note_name(console, store), "a");
}

TEST_F(ChooseNoteNameTest, EscapeChoosesNothing) {
  add_note(store, "only", "t");
  keys.type("<esc>");
  EXPECT_FALSE(choose_note_name(console, store));
  EXPECT_FALSE(screen.is_open(popup_window));
}

TEST_F(ChooseNoteNameTest, EqualNamesAreOfferedOnce) {
  // The workflows never store a name twice, but an index may hold it so.
  add_note(store, "same", "first");
  db.insert_key(store.note_index, "same", db.append_to_chain(text_chain, "second"));
  add_note(store, "z", "t");
  db.flush_database();
  // One step down reaches z only if "same" takes a single row; with two rows it would choose
  // "same" again.
  keys.type("<down><cr>");
  EXPECT_EQ(choose_note_name(console, store), "z");
}

}  // namespace
}  // namespace quill
