// F2 and Ctrl-S in the EDITOR workflow's editor: the text is stored as F10
// would store it, and editing goes on.
#include <gtest/gtest.h>

#include "program_fixture.hpp"

namespace quill::testing {
namespace {

using Notes = std::map<std::string, std::string>;

// One whole run of the program, for tests that compare two runs.
struct OneRun : ProgramTest {
  void TestBody() override {}
};

// The header row of the editor in the main window.
std::string header(const Screen& screen) { return screen.row_text(1).substr(1, 78); }

struct Case {
  const char* what;
  std::vector<std::pair<std::string, std::string>> notes;  // stored before the run
  const char* keys;  // from the name prompt into the editor and on
};

const Case cases[] = {
    {"a stored note changed",
     {{"memo", "line one"}, {"other", "untouched"}},
     "memo<cr>new <down>more"},
    {"a stored note left as it was", {{"memo", "line one"}}, "memo<cr><end>"},
    {"a stored note changed back", {{"memo", "line one"}}, "memo<cr>x<bs>"},
    {"a stored note emptied", {{"memo", "line one"}}, "memo<cr><c-a><del>"},
    {"a new note with text", {{"memo", "line one"}}, "fresh<cr>abc<cr>def"},
    {"a new note left empty", {}, "fresh<cr>"},
    {"a new note typed and erased", {}, "fresh<cr>ab<bs><bs>"},
};

// Runs the keys, then leaves with `leave`; the store afterwards.
Notes store_after(const Case& c, const char* leave) {
  OneRun run;
  run.given_notes(c.notes);
  run.type(" ").type(menu_editor).type(c.keys).type(leave).type("<esc>").type(menu_quit);
  EXPECT_EQ(run.run(), 0) << c.what;
  return run.notes_on_disk();
}

TEST(SaveAndGoOn, StoresWhatF10WouldStoreAtThatPoint) {
  for (const Case& c : cases) {
    const Notes after_f10 = store_after(c, "<f10>");
    EXPECT_EQ(store_after(c, "<f2><esc>"), after_f10) << c.what;
    EXPECT_EQ(store_after(c, "<c-s><esc>"), after_f10) << c.what;
    EXPECT_EQ(store_after(c, "<f2><f10>"), after_f10) << c.what;
    EXPECT_EQ(store_after(c, "<f2><f2><esc>"), after_f10) << c.what;
  }
}

using SaveAndGoOnTest = ProgramTest;

TEST_F(SaveAndGoOnTest, TheEditorStaysWithItsCursorAndTheChangedMarkClears) {
  given_notes({{"memo", "first line\nsecond line"}});
  type(" ").type(menu_editor).type("memo<cr><down><right><right>X");
  look([&] {
    EXPECT_NE(header(screen).find("Ln 2 Col 4"), std::string::npos) << header(screen);
    EXPECT_EQ(header(screen).substr(75), " * ");
  });
  type("<f2>");
  look([&] {
    EXPECT_EQ(screen.current_window(), 1);
    EXPECT_FALSE(screen.is_open(81));
    EXPECT_NE(header(screen).find("memo  Saved"), std::string::npos) << header(screen);
    EXPECT_NE(header(screen).find("Ln 2 Col 4"), std::string::npos) << header(screen);
    EXPECT_EQ(header(screen).substr(75), "   ");
    EXPECT_EQ(row(3).substr(1, 12), "seXcond line");
  });
  // The notice goes with the next key; the text typed after F2 is changed again.
  type("Y");
  look([&] {
    EXPECT_EQ(header(screen).find("Saved"), std::string::npos) << header(screen);
    EXPECT_EQ(header(screen).substr(75), " * ");
  });
  type("<esc>").type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", "first line\nseXcond line"}}));
}

TEST_F(SaveAndGoOnTest, UndoGoesOnPastTheSavedPoint) {
  given_notes({{"memo", "one"}});
  // Two words before F2 and one after it: undo takes back the word typed
  // after F2 (the text is then the stored one: no mark), then one more
  // step, past what F2 stored, and F10 stores that.
  type(" ").type(menu_editor).type("memo<cr><end> two<f2> three");
  type("<c-z>");
  look([&] {
    EXPECT_EQ(row(2).substr(1, 8), "one two ");
    EXPECT_EQ(header(screen).substr(75), "   ");
  });
  type("<c-z>");
  look([&] {
    EXPECT_EQ(row(2).substr(1, 8), "one     ");
    EXPECT_EQ(header(screen).substr(75), " * ");
  });
  type("<c-y>");
  look([&] { EXPECT_EQ(header(screen).substr(75), "   "); });  // redo: the stored text again
  type("<c-z><f10>");
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", "one"}}));
}

TEST_F(SaveAndGoOnTest, ANewNoteSavedOnceIsReplacedByLaterSaves) {
  type(" ").type(menu_editor).type("fresh<cr>abc<f2>");
  look([&] {
    // What F2 stored is on disk already: a copy of the file holds it.
    const fs::path copy = folder / "copy.dat";
    fs::copy_file(database_path(), copy);
    RecordDatabase reader;
    NoteStore store{reader, open_note_store(reader, copy.string())};
    const auto ref = find_note(store, "fresh");
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(read_note_text(store, *ref), "abc");
    close_note_store(store);
    fs::remove(copy);
  });
  type("def<f2>ghi<f10>");
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_on_disk(), (Notes{{"fresh", "abcdefghi"}}));
}

TEST_F(SaveAndGoOnTest, AnEmptyNewNoteIsNotStoredAndTheTopRowSaysSo) {
  type(" ").type(menu_editor).type("fresh<cr><f2>");
  look([&] {
    EXPECT_NE(header(screen).find("Nothing saved"), std::string::npos) << header(screen);
  });
  type("<esc><esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(notes_on_disk().empty());
}

TEST_F(SaveAndGoOnTest, ASearchsEditorIgnoresF2) {
  given_notes({{"memo", "find me"}});
  type(" ").type(menu_search).type("find<cr>").type("<cr>");  // exact
  type("changed <f2>");
  look([&] {
    EXPECT_EQ(header(screen).find("Saved"), std::string::npos) << header(screen);
    EXPECT_EQ(header(screen).substr(75), " * ");
  });
  type("<f10>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", "find me"}}));
}

}  // namespace
}  // namespace quill::testing
