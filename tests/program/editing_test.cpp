// The EDITOR workflow: the name prompt, the name list, the editor, and when
// a note is written.
#include <gtest/gtest.h>

#include "note_editing.hpp"
#include "note_versions.hpp"
#include "platform/base/terminal_clipboard.hpp"
#include "program_fixture.hpp"

namespace quill::testing {
namespace {

using EditingTest = ProgramTest;
using Notes = std::map<std::string, std::string>;

constexpr const char* prompt_status =
    " Enter RUNO File Name or <Enter> for menu, F10 to execute, <Esc> for main menu";
constexpr const char* editor_status =
    " F1-Help, F7-Aux.Edit(copy), F8-Aux.Edit, F10-Save & Exit, <Esc>-Exit";
constexpr const char* list_status = " Use arrow keys and <Enter> to make selection";

// The name prompt is up: window 81 in front, holding the prompt.
void expect_name_prompt(const Screen& screen) {
  ASSERT_EQ(screen.window_order().back(), 81);
  EXPECT_EQ(screen.window_rect(81), (ScreenRect{10, 10, 3, 60}));
  EXPECT_EQ(screen.row_text(11).substr(11, 31), "What File do you want to edit? ");
}

// Every interior row of the main window away from the prompt box is blank.
void expect_main_window_blank_around_prompt(const Screen& screen) {
  for (int r = 1; r <= 22; ++r) {
    if (r >= 10 && r <= 13) continue;
    for (int c = 1; c <= 78; ++c)
      ASSERT_EQ(screen.cell(r, c), (Cell{' ', 0x70})) << "row " << r << " column " << c;
  }
}

TEST_F(EditingTest, ThePromptBoxWithItsShadowAndStatusText) {
  bool looked = false;
  type(" ").type(menu_editor);
  look([&] {
    looked = true;
    expect_name_prompt(screen);
    EXPECT_EQ(screen.cell(10, 10), (Cell{218, 0x19}));  // frame light blue on blue
    EXPECT_EQ(screen.cell(11, 11).attr, 0x1E);          // prompt yellow on blue
    EXPECT_EQ(screen.window_rect(20), (ScreenRect{11, 11, 3, 61}));
    for (int c = 11; c <= 71; ++c) EXPECT_EQ(screen.cell(13, c), (Cell{' ', 0x00})) << c;
    for (int r = 11; r <= 12; ++r) {
      EXPECT_EQ(screen.cell(r, 70), (Cell{' ', 0x00}));
      EXPECT_EQ(screen.cell(r, 71), (Cell{' ', 0x00}));
    }
    EXPECT_EQ(status_text(), prompt_status);
  });
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(looked);
}

TEST_F(EditingTest, NewNameWithTextSavedCreatesTheNoteAndListsIt) {
  type(" ").type(menu_editor).note_status();
  type("shopping<cr>").note_status();
  look([&] {
    // In the editor: the prompt is gone and the main window is in front.
    EXPECT_EQ(screen.current_window(), 1);
    EXPECT_FALSE(screen.is_open(81));
    EXPECT_EQ(screen.window_order().back(), 1);
  });
  type("abc<cr>def<f10>").note_status();
  look([&] {
    expect_name_prompt(screen);
    expect_main_window_blank_around_prompt(screen);
  });
  type("<cr>").note_status();  // empty name: the list
  look([&] {
    ASSERT_EQ(screen.window_order().back(), 81);
    EXPECT_NE(row(screen.window_rect(81).row).find(" Select File Name "), std::string::npos);
    EXPECT_NE(row(screen.window_rect(81).row + 1).find("shopping"), std::string::npos);
  });
  type("<esc>").note_status();
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(statuses, (std::vector<std::string>{prompt_status, editor_status, prompt_status,
                                                list_status, prompt_status}));
  EXPECT_EQ(notes_on_disk(), (Notes{{"shopping", "abc\ndef"}}));
}

TEST_F(EditingTest, ExistingNoteChangedAndSavedIsReplaced) {
  given_notes({{"memo", "line one"}, {"other", "untouched"}});
  type(" ").type(menu_editor).type("memo<cr>").note_status();
  type("new <f10>").note_status();
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(statuses, (std::vector<std::string>{editor_status, prompt_status}));
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", "new line one"}, {"other", "untouched"}}));
}

TEST_F(EditingTest, ExistingNoteEmptiedAndSavedStaysAsAnEmptyNote) {
  // Only a new note needs a text to come into being; a stored one keeps its
  // name when the user erases all of it.
  given_notes({{"memo", "line one"}});
  type(" ").type(menu_editor).type("memo<cr><c-a><del><f10>").note_status();
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(statuses, (std::vector<std::string>{prompt_status}));
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", ""}}));
}

TEST_F(EditingTest, NoteOpenedFromTheListIsEditedAsForATypedName) {
  given_notes({{"alpha", "lower"}, {"Zeta", "zed"}, {"Alpha", "upper"}});
  type(" ").type(menu_editor).type("<cr>");
  look([&] {
    // Sorted by bytes: capitals first.
    const int top = screen.window_rect(81).row;
    EXPECT_NE(row(top + 1).find("Alpha"), std::string::npos);
    EXPECT_NE(row(top + 2).find("Zeta"), std::string::npos);
    EXPECT_NE(row(top + 3).find("alpha"), std::string::npos);
  });
  type("<down><cr>").note_status();  // Zeta
  type("Z: <f10>").note_status();
  look([&] { expect_main_window_blank_around_prompt(screen); });
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(statuses, (std::vector<std::string>{editor_status, prompt_status}));
  EXPECT_EQ(notes_on_disk(), (Notes{{"alpha", "lower"}, {"Zeta", "Z: zed"}, {"Alpha", "upper"}}));
}

TEST_F(EditingTest, EmptyNameWithAnEmptyStoreBringsThePromptBackAtOnce) {
  type(" ").type(menu_editor).type("<cr>").note_status();
  look([&] {
    expect_name_prompt(screen);
    expect_main_window_blank_around_prompt(screen);
  });
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(statuses, (std::vector<std::string>{prompt_status}));
  EXPECT_TRUE(notes_on_disk().empty());
}

TEST_F(EditingTest, EscapeInTheNameListBringsThePromptBack) {
  given_notes({{"memo", "line one"}});
  type(" ").type(menu_editor).type("<cr><esc>").note_status();
  look([&] { expect_name_prompt(screen); });
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(statuses, (std::vector<std::string>{prompt_status}));
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", "line one"}}));
}

// Ways of leaving the editor that must leave the database file exactly as
// it was.
struct UnwrittenCase {
  const char* what;
  const char* name;
  const char* editor_keys;
};

class NothingWrittenTest : public ProgramTest,
                           public ::testing::WithParamInterface<UnwrittenCase> {};

TEST_P(NothingWrittenTest, DatabaseFileStaysByteForByte) {
  given_notes({{"memo", "line one"}});
  age_database_files();
  const FolderState before = database_folder_state();
  type(" ").type(menu_editor).type(GetParam().name).type("<cr>").note_status();
  type(GetParam().editor_keys).note_status();
  look([&] {
    expect_name_prompt(screen);
    expect_main_window_blank_around_prompt(screen);
  });
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(statuses, (std::vector<std::string>{editor_status, prompt_status}));
  EXPECT_TRUE(database_folder_state() == before);
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", "line one"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Editor, NothingWrittenTest,
    ::testing::Values(UnwrittenCase{"unchanged_saved", "memo", "<f10>"},
                      UnwrittenCase{"changed_back_then_saved", "memo", "x<bs><f10>"},
                      UnwrittenCase{"new_name_empty_saved", "fresh", "<f10>"},
                      UnwrittenCase{"new_name_typed_and_erased", "fresh", "ab<bs><bs><f10>"}),
    [](const auto& info) { return std::string(info.param.what); });

// Esc after a change stores nothing, and keeps the text it left as a
// version marked discarded: of a stored note, and of a new name too.
struct DroppedCase {
  const char* what;
  const char* name;
  const char* editor_keys;
  const char* left;    // the text kept as discarded
  const char* stored;  // memo's text afterwards
};

class EscapeAfterAChangeTest : public ProgramTest,
                               public ::testing::WithParamInterface<DroppedCase> {};

TEST_P(EscapeAfterAChangeTest, StoresNothingAndKeepsTheTextLeft) {
  given_notes({{"memo", "line one"}});
  type(" ").type(menu_editor).type(GetParam().name).type("<cr>").note_status();
  type(GetParam().editor_keys).note_status();
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(statuses, (std::vector<std::string>{editor_status, prompt_status}));
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", GetParam().stored}}));
  RecordDatabase reader;
  NoteStore store{reader, open_note_store(reader, database_path())};
  const std::vector<NoteVersion> history = note_history(store, GetParam().name);
  std::vector<std::string> discarded;
  for (const NoteVersion& version : history)
    if (version.event == VersionEvent::discarded)
      discarded.push_back(note_version_text(store, GetParam().name, version.number).value());
  close_note_store(store);
  EXPECT_EQ(discarded, std::vector<std::string>{GetParam().left});
}

INSTANTIATE_TEST_SUITE_P(
    Editor, EscapeAfterAChangeTest,
    ::testing::Values(DroppedCase{"stored_note", "memo", "xyz<esc>", "xyzline one", "line one"},
                      DroppedCase{"new_name", "fresh", "abc<esc>", "abc", "line one"},
                      DroppedCase{"after_a_save", "memo", "a<f2>b<esc>", "abline one",
                                  "aline one"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(EditingTest, OnlyTheFirstTwentyCharactersOfANameCount) {
  type(" ").type(menu_editor).type("abcdefghijklmnopqrstuvwxyz<cr>first<f10>");
  // Same first twenty characters, different tail: the same note.
  type("abcdefghijklmnopqrstXYZ<cr>").note_status();
  type("2nd <f10>");
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(statuses, (std::vector<std::string>{editor_status}));
  EXPECT_EQ(notes_on_disk(), (Notes{{"abcdefghijklmnopqrst", "2nd first"}}));
}

// The editor's header row (the first interior row of the main window)
// names the note as the user reached it: as typed, or as the list shows it.
struct HeaderCase {
  const char* what;
  const char* reach;  // keys from the name prompt into the editor
  const char* shown;  // the document name in the header
};
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.what; }

class EditorHeaderTest : public ProgramTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(EditorHeaderTest, NamesTheNoteAndStartsAtItsFirstCharacter) {
  given_notes({{"abcdefghijklmnopqrst", "first line\nsecond line"}});
  bool looked = false;
  type(" ").type(menu_editor).type(GetParam().reach);
  look([&] {
    looked = true;
    ASSERT_EQ(status_text(), editor_status);
    const std::string header = row(1).substr(1, 78);
    const std::string shown = std::string(" ") + GetParam().shown;
    EXPECT_EQ(header.substr(0, shown.size() + 1), shown + " ") << header;
    // The cursor starts on the first character, in insert mode.
    EXPECT_NE(header.find("Ln 1 Col 1  Ins"), std::string::npos) << header;
  });
  type("<esc><esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(looked);
}

INSTANTIATE_TEST_SUITE_P(
    Editing, EditorHeaderTest,
    ::testing::Values(HeaderCase{"new_name_longer_than_twenty", "a new note with a long name<cr>",
                                 "a new note with a long name"},
                      HeaderCase{"stored_note_reached_by_a_longer_name",
                                 "abcdefghijklmnopqrstUVW<cr>", "abcdefghijklmnopqrstUVW"},
                      HeaderCase{"stored_note_picked_from_the_list", "<cr><cr>",
                                 "abcdefghijklmnopqrst"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(EditingTest, EscapeAtThePromptLeavesTheShadowCurrentAndTheMainWindowAsItWas) {
  screen.open_window(83, 0x0E, 0, "", 24, 0, 1, 80);
  screen.open_window(20, 0, 0, "", 10, 10, 1, 1);
  screen.open_window_styled(1, 0x70, 0x71, "", 0, 0, 24, 80, true, title_centred, double_frame);
  NoteStore store{*dba, open_note_store(*dba, database_path())};
  screen.write_text("left by the main menu");
  type("some name<esc>");
  EXPECT_FALSE(edit_notes_loop(console, store, editor));
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_FALSE(screen.is_open(81));
  EXPECT_EQ(screen.current_window(), 20);
  EXPECT_EQ(screen.window_rect(20), (ScreenRect{11, 11, 3, 61}));
  EXPECT_EQ(row(1).substr(1, 21), "left by the main menu");
  EXPECT_EQ(status_text(), prompt_status);
  close_note_store(store);
  EXPECT_TRUE(notes_on_disk().empty());
}

TEST_F(EditingTest, EachSavedChangeIsOnDiskBeforeQuit) {
  type(" ").type(menu_editor).type("draft<cr>words<f10>");
  look([&] {
    // A copy of the files taken while the run still holds the database
    // already has the note.
    TempFolder copy;
    for (const auto& [name, bytes] : database_folder_bytes()) write_bytes(copy / name, bytes);
    RecordDatabase reader;
    NoteStore store{reader, open_note_store(reader, (copy / "ql1.dat").string())};
    const auto ref = find_note(store, "draft");
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(read_note_text(store, *ref), "words");
    close_note_store(store);
  });
  EXPECT_EQ(run(), std::nullopt);
}

// The settings the program starts with reach every editor it opens: the tab
// width it shows tabs with, and the terminal's clipboard for a copy.
TEST_F(EditingTest, TheEditorTakesTabWidthAndClipboardFromTheSettings) {
  settings.tab_width = 4;
  settings.clipboard = true;
  std::string first_row;
  type(" ").type(menu_editor).type("tabs<cr>").type("a\tb<s-home><c-c>");
  look([&] { first_row = screen.row_text(2).substr(1, 78); });
  type("<f10><esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(first_row, "a   b" + std::string(73, ' '));
  EXPECT_TRUE(port.controls.ends_with(clipboard_sequence("a\tb"))) << port.controls;
  EXPECT_EQ(notes_on_disk(), (Notes{{"tabs", "a\tb"}}));
}

}  // namespace
}  // namespace quill::testing
