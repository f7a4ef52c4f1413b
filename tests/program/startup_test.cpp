// Start-up, the title box, the main menu and QUIT, seen on the screen model.
#include <gtest/gtest.h>

#include "lineinp.hpp"
#include "program_fixture.hpp"
#include "tools/tpreds.hpp"

namespace quill::testing {
namespace {

using StartupTest = ProgramTest;

constexpr std::uint8_t dbl_tl = 201, dbl_tr = 187, dbl_bl = 200, dbl_br = 188, dbl_h = 205,
                       dbl_v = 186;

void expect_cell(const Screen& s, int r, int c, std::uint8_t ch, std::uint8_t attr) {
  EXPECT_EQ(s.cell(r, c), (Cell{ch, attr})) << "at row " << r << ", column " << c;
}

TEST_F(StartupTest, TitleBoxOverTheMainWindowWithItsShadowAndStatusLine) {
  bool looked = false;
  look([&] {
    looked = true;
    // Back to front: main window, shadow, the status line (brought forward
    // by its last change), title box.
    EXPECT_EQ(screen.window_order(), (std::vector<int>{1, 20, 83, 28}));
    EXPECT_EQ(screen.window_rect(1), (ScreenRect{0, 0, 24, 80}));
    EXPECT_EQ(screen.window_rect(20), (ScreenRect{11, 17, 4, 48}));
    EXPECT_EQ(screen.window_rect(28), (ScreenRect{10, 15, 4, 49}));

    // Main window: double frame in blue on light grey around black on grey.
    expect_cell(screen, 0, 0, dbl_tl, 0x71);
    expect_cell(screen, 0, 79, dbl_tr, 0x71);
    expect_cell(screen, 23, 0, dbl_bl, 0x71);
    expect_cell(screen, 23, 79, dbl_br, 0x71);
    expect_cell(screen, 0, 40, dbl_h, 0x71);
    expect_cell(screen, 12, 0, dbl_v, 0x71);
    expect_cell(screen, 5, 5, ' ', 0x70);

    // Title box: yellow double frame, light blue on blue inside, its title
    // centred in the top edge.
    expect_cell(screen, 10, 15, dbl_tl, 0x1E);
    expect_cell(screen, 13, 63, dbl_br, 0x1E);
    EXPECT_EQ(row(10).substr(31, 16), " Quillery V 1.5 ");
    EXPECT_EQ(screen.cell(11, 16).attr, 0x19);
    EXPECT_NE(trimmed(row(11).substr(16, 47)), "");  // the ownership notice
    EXPECT_NE(trimmed(row(12).substr(16, 47)), "");  // the rights notice

    // The shadow shows as a black band below and to the right of the box.
    for (int c = 17; c <= 64; ++c) expect_cell(screen, 14, c, ' ', 0x00);
    for (int r = 11; r <= 13; ++r) expect_cell(screen, r, 64, ' ', 0x00);
    expect_cell(screen, 14, 16, ' ', 0x70);  // left of the shadow: main window
    expect_cell(screen, 10, 64, ' ', 0x70);  // above the shadow's right edge

    // Status line: its text on the bottom row, yellow on black throughout.
    EXPECT_EQ(row(24), screen_row({{0, " Press the spacebar to continue  "}}));
    for (int c = 0; c < 80; ++c) EXPECT_EQ(screen.cell(24, c).attr, 0x0E);

    EXPECT_EQ(console.border_colour(), 9);
    EXPECT_FALSE(break_state::checking());
    // The store is opened only after the title key.
    EXPECT_FALSE(fs::exists(database_path()));
  });
  type(" ");
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_TRUE(looked);
  EXPECT_EQ(port.borders, (std::vector<int>{9}));
}

TEST_F(StartupTest, MainMenuCentredWithItsShadowAfterTheTitleKey) {
  bool looked = false;
  type("<f3>");  // a key without a character also leaves the title box
  look([&] {
    looked = true;
    EXPECT_TRUE(fs::exists(database_path()));  // the store exists before the menu
    EXPECT_EQ(screen.window_order().back(), 81);
    EXPECT_EQ(screen.window_rect(81), (ScreenRect{9, 32, 7, 19}));
    EXPECT_EQ(screen.window_rect(20), (ScreenRect{10, 33, 7, 20}));
    // The menu with the main window's frame and blanks around it.
    const Rows menu{
        "  ┌──Quillery v1.5──┐   ", "  │ EDITOR          │   ", "  │ SEARCH          │   ",
        "  │ DOS SHELL       │   ", "  │ UTILITIES       │   ", "  │ QUIT            │   ",
        "  └─────────────────┘   ", "                        ",
    };
    EXPECT_EQ(drawn_rows(screen, 9, 30, 8, 24), menu);
    for (int i = 0; i < 5; ++i) {
      const int attr = i == 0 ? reverse_attribute(0x1E) : 0x1E;
      for (int c = 33; c < 50; ++c) EXPECT_EQ(screen.cell(10 + i, c).attr, attr);
    }
    expect_cell(screen, 9, 32, 218, 0x1E);
    for (int c = 33; c <= 52; ++c) expect_cell(screen, 16, c, ' ', 0x00);
    for (int r = 10; r <= 15; ++r) {
      expect_cell(screen, r, 51, ' ', 0x00);
      expect_cell(screen, r, 52, ' ', 0x00);
    }
    // The title box lies behind the main window and is no longer seen.
    EXPECT_TRUE(screen.is_open(28));
    expect_cell(screen, 10, 15, ' ', 0x70);
    EXPECT_EQ(status_text(), " Use cursor keys and <Enter>");
  });
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_TRUE(looked);
}

TEST_F(StartupTest, FirstStartCreatesAnEmptyStoreThatLaterStartsOpen) {
  type(" ").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(fs::exists(database_path()));
  EXPECT_TRUE(notes_on_disk().empty());

  given_notes({{"kept", "from before"}});
  Screen screen2;
  ScriptedKeyboard keys2(std::string(" ") + menu_quit);
  Console console2(screen2, keys2);
  RecordDatabase dba2;
  int status = -1;
  try {
    start_program(console2, dba2, database_path(), settings);
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(notes_on_disk(), (std::map<std::string, std::string>{{"kept", "from before"}}));
}

TEST_F(StartupTest, QuitBlanksTheWholeScreenAndEndsWithStatusZero) {
  type(" ").type(menu_quit);
  EXPECT_EQ(run(), 0);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) expect_cell(screen, r, c, ' ', 0x00);
  EXPECT_FALSE(screen.is_open(83));
  EXPECT_EQ(screen.window_order().back(), 5);
  EXPECT_EQ(screen.window_rect(5), (ScreenRect{0, 0, 25, 80}));
  EXPECT_TRUE(break_state::checking());
  EXPECT_FALSE(dba->is_open());
}

TEST_F(StartupTest, EscapeAndIgnoredKeysShowTheMenuAgainFromItsFirstItem) {
  // Esc shows the menu again with the bar on EDITOR, so <end><cr> still quits
  // and the second <down><down> would reach DOS SHELL, not UTILITIES.
  type(" <down><down><esc>").note_status();
  type("<c-c><f3>x").note_status();
  look([&] {
    EXPECT_EQ(screen.window_order().back(), 81);
    EXPECT_EQ(screen.cell(10, 33).attr, reverse_attribute(0x1E));  // EDITOR highlighted
    EXPECT_EQ(port.shells, 0);
  });
  type(menu_shell).type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(statuses, (std::vector<std::string>(2, " Use cursor keys and <Enter>")));
  EXPECT_EQ(port.shells, 1);
}

TEST_F(StartupTest, F10PicksTheHighlightedItemLikeEnter) {
  type(" <end><f10>");
  EXPECT_EQ(run(), 0);
}

TEST_F(StartupTest, BreakDuringTheRunEndsAtQuitAfterTheStoreIsClosed) {
  given_notes({{"safe", "on disk"}});
  type(" ");
  look([] { break_state::note_break(); });                     // Ctrl-Break at the main menu
  look([&] { EXPECT_EQ(screen.window_order().back(), 81); });  // nothing happened yet
  type(menu_quit);
  EXPECT_EQ(run(), 130);
  EXPECT_FALSE(dba->is_open());
  // It ended at the switch to checking on: the status line is still there.
  EXPECT_TRUE(screen.is_open(83));
  EXPECT_FALSE(screen.is_open(5));
  EXPECT_EQ(notes_on_disk(), (std::map<std::string, std::string>{{"safe", "on disk"}}));
}

TEST_F(StartupTest, DosShellRunsAnInteractiveShellAndReturnsToTheMenu) {
  type(" ").type(menu_shell);
  look([&] {
    EXPECT_EQ(port.shells, 1);
    EXPECT_EQ(port.intro, "\nType EXIT to return from DOS\n\n");
    EXPECT_EQ(port.command, "");
    EXPECT_EQ(status_text(), " Use cursor keys and <Enter>");
    EXPECT_EQ(screen.window_order().back(), 81);
  });
  type(menu_quit);
  EXPECT_EQ(run(), 0);
}

TEST_F(StartupTest, DosShellBringsBackTheWindowThatWasCurrent) {
  // As after Esc at the note-name prompt: the shadow is current, in front of
  // the main window.
  screen.open_window(20, 0, 0, "", 10, 10, 1, 1);
  screen.open_window_styled(1, 0x70, 0x71, "", 0, 0, 24, 80, true, title_centred, double_frame);
  screen.select_window(20);
  NoteStore store{*dba, 0};
  ProgramSession session;
  run_main_choice(console, store, 3, session);
  EXPECT_EQ(port.shells, 1);
  EXPECT_EQ(screen.current_window(), 20);
  EXPECT_EQ(screen.window_order(), (std::vector<int>{1, 20}));

  screen.select_window(1);
  run_main_choice(console, store, 3, session);
  EXPECT_EQ(screen.current_window(), 1);
  EXPECT_EQ(screen.window_order(), (std::vector<int>{20, 1}));
}

TEST_F(StartupTest, UnknownChoicesDoNothing) {
  screen.open_window_styled(1, 0x70, 0x71, "", 0, 0, 24, 80, true, title_centred, double_frame);
  const Snapshot before = snapshot(screen);
  NoteStore store{*dba, 0};
  ProgramSession session;
  for (int choice : {0, 6, -1}) run_main_choice(console, store, choice, session);
  EXPECT_EQ(snapshot(screen), before);
  EXPECT_EQ(port.shells, 0);
}

}  // namespace
}  // namespace quill::testing
