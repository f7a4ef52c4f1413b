// A rescue written the way the screens write one (their code page 437 name
// and text) goes back into the store through --recover under its exact
// name, byte for byte; refusals change nothing and leave the files.
#include "note_recover.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "note_store.hpp"
#include "platform/base/rescue.hpp"
#include "platform/storage/record_db.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

using testing::TempFolder;

class RecoverTest : public ::testing::Test {
 protected:
  // Writes a rescue of the screens' kind into the folder: its path.
  std::string rescue(const std::string& name, const std::string& text) {
    const RescueOutcome outcome =
        write_rescue_text({name, text, /*utf8=*/false}, {folder.path()}, std::time(nullptr));
    EXPECT_TRUE(outcome.path.has_value()) << rescue_report(outcome);
    return outcome.path.value_or("");
  }
  int recover(const std::string& path) {
    out.str("");
    err.str("");
    return recover_rescue(
        path, [this] { return store_path; }, HistoryLimits{}, out, err);
  }
  // The stored text of the note; nothing when there is none.
  std::optional<std::string> stored(const std::string& name) {
    if (!std::filesystem::exists(store_path)) return std::nullopt;
    RecordDatabase db;
    NoteStore store{db, open_note_store_for_reading(db, store_path)};
    std::optional<std::string> text;
    if (const auto ref = find_note(store, name)) text = read_note_text(store, *ref);
    close_note_store(store);
    return text;
  }
  void store_note(const std::string& name, const std::string& text) {
    RecordDatabase db;
    NoteStore store{db, open_note_store(db, store_path)};
    add_note(store, name, text);
    close_note_store(store);
  }
  std::size_t files_left() const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      count += entry.path().filename().string().find("quillery-rescue-") != std::string::npos;
    return count;
  }

  TempFolder folder;
  TempFolder store_folder;
  std::string store_path = store_folder.file("ql1.dat");
  std::ostringstream out, err;
};

TEST_F(RecoverTest, TheScreensRescueComesBackUnderItsExactName) {
  std::string every_byte;
  for (int b = 1; b < 256; ++b) every_byte += char(b);
  // Names of every kind of byte the index holds: a glyph, a tab, a '_', a
  // symbol below 32, accented letters of 128..255, the full 20 bytes.
  const std::string names[] = {"plain",
                               "two words",
                               "tab\there",
                               "under_score",
                               "\x01\x7f\x82\xff",
                               "\x8e\x99\x81 list",
                               "twenty bytes exactly"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string text = every_byte + "\nend of " + name + "\n";
    const std::string path = rescue(name, text);
    ASSERT_EQ(recover(path), 0) << err.str();
    EXPECT_EQ(stored(name), text);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(files_left(), 0u) << "the rescue or its name file is left";
  }
}

TEST_F(RecoverTest, TheNewestTextOverAStoredNoteWhichKeepsItsPlace) {
  store_note("first", "one");
  store_note("groceries", "milk\n");
  store_note("last", "three");
  const std::string path = rescue("groceries", "milk\neggs\n");
  ASSERT_EQ(recover(path), 0) << err.str();
  EXPECT_EQ(stored("groceries"), "milk\neggs\n");
  EXPECT_NE(out.str().find("holds the text of " + path + " now; the rescue file removed"),
            std::string::npos)
      << out.str();
  RecordDatabase db;
  NoteStore store{db, open_note_store_for_reading(db, store_path)};
  EXPECT_EQ(collect_note_names(store), (std::vector<std::string>{"first", "groceries", "last"}));
  close_note_store(store);

  // The same text again: nothing to write, and the rescue still goes.
  const std::string again = rescue("groceries", "milk\neggs\n");
  ASSERT_EQ(recover(again), 0) << err.str();
  EXPECT_NE(out.str().find("held the text of " + again + " already"), std::string::npos)
      << out.str();
  EXPECT_EQ(files_left(), 0u);
}

// The rescue of an --append that did not get in holds only the text to
// add: putting it back adds it, after a line feed where the note lacks one,
// and makes the note when there is none.
TEST_F(RecoverTest, TheRescueOfAnAppendAddsToTheNote) {
  struct Case {
    std::optional<std::string> before;
    std::string added, after;
  };
  const Case cases[] = {{"call bob", "buy milk\n", "call bob\nbuy milk\n"},
                        {"call bob\n", "buy milk", "call bob\nbuy milk"},
                        {std::nullopt, "buy milk\n", "buy milk\n"}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "inbox" + std::to_string(++n);
    SCOPED_TRACE(name);
    if (c.before) store_note(name, *c.before);
    const RescueOutcome outcome = write_rescue_text({name, c.added, /*utf8=*/true, /*adds=*/true},
                                                    {folder.path()}, std::time(nullptr));
    ASSERT_TRUE(outcome.path.has_value()) << rescue_report(outcome);
    out.str("");
    ASSERT_EQ(recover(*outcome.path), 0) << err.str();
    EXPECT_EQ(stored(name), c.after);
    // Said as what was done: added to a stored note, not put in its place.
    const std::string said = c.before ? " has the text of " + *outcome.path + " added at its end"
                                      : " was made with the text of " + *outcome.path;
    EXPECT_NE(out.str().find("the note \"" + name + "\"" + said + "; the rescue file removed"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(files_left(), 0u) << "the rescue or its name file is left";
  }
}

TEST_F(RecoverTest, RefusalsChangeNothingAndLeaveTheFiles) {
  store_note("kept", "as it was");
  const auto refused = [&](const std::string& path, const std::string& why) {
    SCOPED_TRACE(path);
    const std::size_t before = files_left();
    EXPECT_EQ(recover(path), 1);
    EXPECT_NE(err.str().find(why), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("nothing was changed"), std::string::npos) << err.str();
    EXPECT_EQ(files_left(), before);
    EXPECT_EQ(stored("kept"), "as it was");
  };
  refused(folder.file("notes.txt"), "is not a rescue file");
  // A name file that says the name is longer than the index keeps (a
  // refused command-line write's): refused, with the form to give.
  const RescueOutcome long_name = write_rescue_text(
      {"kept and a much longer name", "new text", /*utf8=*/true}, {folder.path()}, 0);
  ASSERT_TRUE(long_name.path);
  refused(*long_name.path, "would be stored as \"kept and a much long\"");
  std::ofstream(folder.file("quillery-rescue-kept-20261225-221728.txt"));  // empty
  refused(folder.file("quillery-rescue-kept-20261225-221728.txt"), "is empty");
  std::filesystem::create_directory(folder.file("quillery-rescue-kept-20261225-221729.txt"));
  refused(folder.file("quillery-rescue-kept-20261225-221729.txt"), "not a regular file");
}

}  // namespace
}  // namespace quill
