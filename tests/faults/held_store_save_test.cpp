// A save in the EDITOR workflow while the store is held by another program
// (its writes answer "busy" until it lets go): the program goes on, the
// text stays in the editor as it was, the status line says who holds the
// store, and F10 once the store is free stores the text.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "failing_vfs.hpp"
#include "program/program_fixture.hpp"

namespace quill::testing {
namespace {

using Notes = std::map<std::string, std::string>;

constexpr const char* editor_status =
    " F1-Help, F7-Aux.Edit(copy), F8-Aux.Edit, F10-Save & Exit, <Esc>-Exit";
constexpr const char* prompt_status =
    " Enter RUNO File Name or <Enter> for menu, F10 to execute, <Esc> for main menu";
// SQLite's busy answer is told as the store in use by another program; the
// holder is cut so that the line fits.
constexpr const char* held_status =
    " Not saved: notes in use by another program (it stayed locke...; F10 tries again";

class HeldStoreSaveTest : public ProgramTest {
 protected:
  void SetUp() override { FailingVfs::install(); }
  void TearDown() override { FailingVfs::disarm(); }
  // From here on every write of the store's files answers busy.
  HeldStoreSaveTest& hold_the_store() {
    look([] { FailingVfs::arm({FaultPlan::Target::write, 0, SQLITE_BUSY, false, true}); });
    return *this;
  }
  HeldStoreSaveTest& let_go() {
    look([] { FailingVfs::disarm(); });
    return *this;
  }
  std::string header() const { return row(1).substr(1, 78); }
};

TEST_F(HeldStoreSaveTest, F10KeepsTheEditorOpenAndTriesAgain) {
  given_notes({{"memo", "first line\nsecond line"}});
  type(" ").type(menu_editor).type("memo<cr><down><right>X");
  hold_the_store().type("<f10>");
  look([&] {
    EXPECT_EQ(status_text(), held_status);
    EXPECT_EQ(screen.current_window(), 1);
    EXPECT_FALSE(screen.is_open(81));
    EXPECT_NE(header().find("memo  Not saved"), std::string::npos) << header();
    EXPECT_NE(header().find("Ln 2 Col 3"), std::string::npos) << header();
    EXPECT_EQ(header().substr(75), " * ");
    EXPECT_EQ(row(3).substr(1, 12), "sXecond line");
  });
  // The notice goes with the next key; the text and the cursor are as they were.
  type("Y");
  look([&] {
    EXPECT_EQ(status_text(), editor_status);
    EXPECT_EQ(row(3).substr(1, 13), "sXYecond line");
  });
  let_go().type("<f10>");
  look([&] { EXPECT_EQ(status_text(), prompt_status); });
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", "first line\nsXYecond line"}}));
}

TEST_F(HeldStoreSaveTest, F2SaysNotSavedAndTheTextStaysChanged) {
  type(" ").type(menu_editor).type("fresh<cr>abc");
  hold_the_store().type("<f2>");
  look([&] {
    EXPECT_EQ(status_text(), held_status);
    EXPECT_NE(header().find("fresh  Not saved"), std::string::npos) << header();
    EXPECT_EQ(header().substr(75), " * ");
  });
  let_go().type("<f2>");
  look([&] {
    EXPECT_EQ(status_text(), editor_status);
    EXPECT_NE(header().find("fresh  Saved"), std::string::npos) << header();
  });
  type("<esc><esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_on_disk(), (Notes{{"fresh", "abc"}}));
}

// Any other failure of a save still ends the program (with the text
// rescued, which the failed-save tests show).
TEST_F(HeldStoreSaveTest, OtherFailuresStillEndTheProgram) {
  given_notes({{"memo", "line one"}});
  type(" ").type(menu_editor).type("memo<cr>x");
  look([] { FailingVfs::arm({FaultPlan::Target::write, 0, SQLITE_FULL, false, true}); });
  type("<f10>");
  try {
    (void)run();
    ADD_FAILURE() << "the save went on";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), error::disk_full);
  }
  FailingVfs::disarm();
}

}  // namespace
}  // namespace quill::testing
