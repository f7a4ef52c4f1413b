/*
 * Checks that overlapping windows on a Screen are drawn, stacked, moved, scrolled and closed
 * correctly, and that bad arguments are refused with the right code. Calls act on the current
 * window, so most tests first open or select one, then draw, then read back absolute screen cells.
 * Window positions count from the interior, which starts one cell further in when there is a
 * frame. Refused calls are run through one helper that turns the exception into a number, and
 * several tests then check that the refusal left the state as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/screen/screen.hpp"
#include "support/screen_rows.hpp"

namespace quill {
namespace {

using testing::repeat;
using testing::screen_row;
using testing::snapshot;

// Gives the code carried by a PlatformError, or 0 when f returns normally, so tests compare with 0
// to mean success. Other exceptions pass through and fail the test.
int error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const PlatformError& e) {
    return e.code();
  }
  return 0;
}

TEST(BareScreen, StartsBlankAndIsWindowZero) {
  Screen s;
  EXPECT_EQ(s.current_window(), 0);
  EXPECT_TRUE(s.window_order().empty());
  for (int r = 0; r < screen_rows; ++r) EXPECT_EQ(s.row_text(r), std::string(80, ' '));
  EXPECT_EQ(s.cell(12, 40), (Cell{' ', 0x07}));
  EXPECT_EQ(s.interior_rect(), (ScreenRect{0, 0, 25, 80}));
  EXPECT_EQ(s.hardware_cursor(), (ScreenPos{0, 0}));
  // Window zero is current from the start, yet it is neither open nor listed in the order: it
  // stands for the bare screen beneath the opened windows.
  EXPECT_FALSE(s.is_open(0));
}

TEST(OpenWindow, FramesClearsAndBecomesCurrent) {
  Screen s;
  // The arguments are number, text attribute, frame attribute, title, row, column, height and
  // width. A nonzero frame attribute takes one cell from each side, so the 5x10 rectangle at (2,3)
  // has a 3x8 interior at (3,4).
  s.open_window(7, 0x1E, 0x19, "", 2, 3, 5, 10);
  EXPECT_EQ(s.current_window(), 7);
  EXPECT_TRUE(s.is_open(7));
  EXPECT_EQ(s.window_rect(7), (ScreenRect{2, 3, 5, 10}));
  EXPECT_EQ(s.interior_rect(), (ScreenRect{3, 4, 3, 8}));
  EXPECT_EQ(s.get_cursor(), (WindowPos{0, 0}));
  using namespace testing;
  const Rows drawn{
      "                ", "   ┌────────┐   ", "   │        │   ", "   │        │   ",
      "   │        │   ", "   └────────┘   ", "                ",
  };
  // The 7x16 region read from (1,0) takes in a margin around the window, so a frame drawn one cell
  // off would show.
  EXPECT_EQ(drawn_rows(s, 1, 0, 7, 16), drawn);
  for (int r = 0; r < screen_rows; ++r) {  // nothing drawn outside the rectangle
    if (r >= 2 && r <= 6) continue;
    EXPECT_EQ(s.row_text(r), std::string(80, ' ')) << r;
  }
  // The window covers columns 3 to 12, which leaves columns 13 to 79, 67 cells, untouched.
  for (int r = 2; r <= 6; ++r) EXPECT_EQ(s.row_text(r).substr(13), std::string(67, ' ')) << r;
  for (int c = 3; c < 13; ++c) {
    EXPECT_EQ(s.cell(2, c).attr, 0x19);
    EXPECT_EQ(s.cell(6, c).attr, 0x19);
  }
  for (int r = 3; r <= 5; ++r) {
    EXPECT_EQ(s.cell(r, 3).attr, 0x19);
    EXPECT_EQ(s.cell(r, 12).attr, 0x19);
    for (int c = 4; c < 12; ++c) EXPECT_EQ(s.cell(r, c), (Cell{' ', 0x1E}));
  }
  EXPECT_EQ(s.cell(7, 3), (Cell{' ', 0x07}));  // just outside
  EXPECT_EQ(s.cell(2, 13), (Cell{' ', 0x07}));
}

TEST(OpenWindow, FramelessUsesTheWholeRectangle) {
  Screen s;
  // A frame attribute of 0 means no frame, so the interior is the whole rectangle and even a
  // single cell is a valid window.
  s.open_window(20, 0x00, 0, "ignored", 10, 10, 1, 1);
  EXPECT_EQ(s.interior_rect(), (ScreenRect{10, 10, 1, 1}));
  EXPECT_EQ(s.cell(10, 10), (Cell{' ', 0x00}));
  EXPECT_EQ(s.row_text(10), std::string(80, ' '));  // no title without a frame
}

TEST(OpenWindow, StyledFrameCharacters) {
  Screen s;
  // The far corners follow from start plus size less one: column 15 + 49 - 1 = 63 and row 10 + 4 -
  // 1 = 13.
  s.open_window_styled(28, 0x19, 0x1E, "", 10, 15, 4, 49, true, title_centred, double_frame);
  EXPECT_EQ(s.cell(10, 15), (Cell{201, 0x1E}));
  EXPECT_EQ(s.cell(10, 63), (Cell{187, 0x1E}));
  EXPECT_EQ(s.cell(13, 15), (Cell{200, 0x1E}));
  EXPECT_EQ(s.cell(13, 63), (Cell{188, 0x1E}));
  EXPECT_EQ(s.cell(10, 30), (Cell{205, 0x1E}));
  EXPECT_EQ(s.cell(12, 15), (Cell{186, 0x1E}));
  EXPECT_EQ(s.cell(12, 63), (Cell{186, 0x1E}));
  // Six different characters pin down the field order: top left, top right, bottom left, bottom
  // right, horizontal, vertical. With repeated ones a swap could go unnoticed.
  const FrameChars odd{'1', '2', '3', '4', '-', '|'};
  s.open_window_styled(3, 0x07, 0x07, "", 0, 0, 3, 4, true, title_centred, odd);
  EXPECT_EQ(s.row_text(0).substr(0, 4), "1--2");
  EXPECT_EQ(s.row_text(1).substr(0, 4), "|  |");
  EXPECT_EQ(s.row_text(2).substr(0, 4), "3--4");
}

TEST(OpenWindow, WithoutClearingKeepsWhatWasShown) {
  Screen s;
  s.write_text("abcdefgh");
  // The false argument turns off clearing. The window then takes over the characters and
  // attributes already shown in columns 2 to 5, and only later writes use its own attribute.
  s.open_window_styled(4, 0x1E, 0, "", 0, 2, 1, 4, false, title_centred, single_frame);
  EXPECT_EQ(s.row_text(0).substr(0, 8), "abcdefgh");
  EXPECT_EQ(s.cell(0, 3).attr, 0x07);
  s.write_text("XY");  // written with the window's own attribute
  EXPECT_EQ(s.row_text(0).substr(0, 8), "abXYefgh");
  EXPECT_EQ(s.cell(0, 2).attr, 0x1E);
  EXPECT_EQ(s.cell(0, 4).attr, 0x07);
}

struct Titled {
  const char* name;
  std::string title;
  int width, title_pos;
  int expected_col;      // absolute column of the title's first character
  std::string expected;  // what is shown of it
};

// Each case opens a framed window at row 5, column 10, so the title is looked for in the top
// border and its expected column is absolute.
class WindowTitles : public ::testing::TestWithParam<Titled> {};

TEST_P(WindowTitles, Position) {
  const Titled& t = GetParam();
  Screen s;
  s.open_window_styled(9, 0x07, 0x0F, t.title, 5, 10, 4, t.width, true, t.title_pos, single_frame);
  EXPECT_EQ(s.row_text(5).substr(std::size_t(t.expected_col), t.expected.size()), t.expected);
  EXPECT_EQ(s.cell(5, t.expected_col).attr, 0x0F);
  // Corners stay.
  EXPECT_EQ(s.cell(5, 10).ch, 218);
  EXPECT_EQ(s.cell(5, 10 + t.width - 1).ch, 191);
}

// Centring halves the room left inside the corners and rounds down: width 20 leaves 18 cells, a
// title of 4 has 7 before it, and 10 + 1 + 7 = 18; a title of 3 has 15 / 2 = 7 and starts there
// too. A given position counts from the window's left edge, so 2 means column 12. Position 19
// would hit the corner at 29, so three letters are pulled back to 26. Width 8 has room for only
// six letters.
INSTANTIATE_TEST_SUITE_P(
    Titles, WindowTitles,
    ::testing::Values(Titled{"centred_even", "abcd", 20, title_centred, 18, "abcd"},
                      Titled{"centred_odd_room", "abc", 20, title_centred, 18, "abc"},
                      Titled{"centred_title_box", " Quillery V 1.5 ", 49, title_centred, 26,
                             " Quillery V 1.5 "},
                      Titled{"at_given_column", "abc", 20, 2, 12, "abc"},
                      Titled{"given_column_pulled_inside", "abc", 20, 19, 26, "abc"},
                      Titled{"too_long_is_cut", "abcdefghij", 8, title_centred, 11, "abcdef"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenWindow, OpenFromOpenedWindowAndDefaultTitleCentred) {
  Screen s;
  s.open_window(1, 0x70, 0x71, "Main", 0, 0, 24, 80);
  // The 78 cells between the corners leave 74 beside the title, so it starts at 1 + 37 = 38.
  EXPECT_EQ(s.row_text(0).substr(38, 4), "Main");
}

// The refused cases sit just past each limit: numbers run from 1 to 127, row plus height may reach
// 25, column plus width may reach 80, and a framed window needs three rows and three columns to
// have any interior.
TEST(OpenWindow, Misuse) {
  struct Case {
    const char* name;
    int number, frame, row, col, height, width;
    int code;
  };
  const Case cases[] = {
      {"number_zero", 0, 0, 0, 0, 1, 1, error::bad_window_number},
      {"number_128", 128, 0, 0, 0, 1, 1, error::bad_window_number},
      {"negative_number", -1, 0, 0, 0, 1, 1, error::bad_window_number},
      {"negative_row", 1, 0, -1, 0, 1, 1, error::window_off_screen},
      {"negative_col", 1, 0, 0, -1, 1, 1, error::window_off_screen},
      {"past_last_row", 1, 0, 24, 0, 2, 1, error::window_off_screen},
      {"past_last_col", 1, 0, 0, 79, 1, 2, error::window_off_screen},
      {"zero_height", 1, 0, 0, 0, 0, 5, error::window_off_screen},
      {"zero_width", 1, 0, 0, 0, 5, 0, error::window_off_screen},
      {"framed_two_rows", 1, 7, 0, 0, 2, 10, error::window_off_screen},
      {"framed_two_cols", 1, 7, 0, 0, 10, 2, error::window_off_screen},
  };
  for (const auto& c : cases) {
    Screen s;
    EXPECT_EQ(error_of([&] {
                s.open_window(c.number, 0x07, c.frame, "", c.row, c.col, c.height, c.width);
              }),
              c.code)
        << c.name;
    // A refused open must not leave a half-made window in the order.
    EXPECT_TRUE(s.window_order().empty()) << c.name;
  }
  // The largest sizes are fine.
  Screen s;
  EXPECT_EQ(error_of([&] { s.open_window(127, 0x07, 7, "", 0, 0, 25, 80); }), 0);
  EXPECT_EQ(error_of([&] { s.open_window(1, 0x07, 7, "", 22, 77, 3, 3); }), 0);
  EXPECT_EQ(error_of([&] { s.open_window(2, 0x07, 0, "", 24, 79, 1, 1); }), 0);
}

TEST(OpenWindow, ReopeningANumberReplacesThatWindow) {
  Screen s;
  s.open_window(1, 0x70, 0, "", 0, 0, 5, 10);
  s.write_text("first");
  s.open_window(2, 0x1E, 0, "", 10, 10, 2, 2);
  // The second open of number 1 discards the old rectangle and its text and puts the new window in
  // front, so the order becomes 2, 1 and the number appears once.
  s.open_window(1, 0x4E, 0, "", 3, 3, 2, 4);
  EXPECT_EQ(s.window_order(), (std::vector<int>{2, 1}));
  EXPECT_EQ(s.window_rect(1), (ScreenRect{3, 3, 2, 4}));
  EXPECT_EQ(s.row_text(0), std::string(80, ' '));  // the old one is gone
  EXPECT_EQ(s.cell(3, 3), (Cell{' ', 0x4E}));
}

TEST(OpenWindow, TooManyWindows) {
  Screen s;
  for (int n = 1; n <= Screen::max_open_windows; ++n)
    ASSERT_EQ(error_of([&] { s.open_window(n, 0x07, 0, "", 0, 0, 1, 1); }), 0) << n;
  // Number 100 must not be among those already open, or the call would replace that window instead
  // of meeting the limit.
  EXPECT_EQ(error_of([&] { s.open_window(100, 0x07, 0, "", 0, 0, 1, 1); }),
            error::too_many_windows);
  EXPECT_FALSE(s.is_open(100));
}

TEST(CloseWindow, RestoresExactlyWhatWasBeneath) {
  Screen s;
  s.write_text("bare screen line\nsecond");
  s.open_window(1, 0x70, 0x71, "One", 0, 0, 10, 40);
  s.write_text("window one text");
  const auto before = snapshot(s);
  s.open_window(2, 0x1E, 0x19, "Two", 5, 20, 10, 40);
  s.write_text("window two covers part of one");
  // Without this the later comparison could pass merely because the second window had drawn
  // nothing.
  ASSERT_NE(snapshot(s), before);
  s.close_window();
  EXPECT_EQ(snapshot(s), before);
  EXPECT_EQ(s.current_window(), 1);
  // The cursor is part of what comes back: "window one text" is 15 characters long, and window 1
  // still stands right after them.
  EXPECT_EQ(s.get_cursor(), (WindowPos{0, 15}));
}

TEST(CloseWindow, TheWindowCurrentAtOpeningBecomesCurrent) {
  Screen s;
  s.open_window(1, 0x70, 0, "", 0, 0, 10, 10);
  s.open_window(2, 0x1E, 0, "", 0, 0, 5, 5);
  s.select_window(1);                         // 1 in front, current
  s.open_window(3, 0x4E, 0, "", 2, 2, 3, 3);  // opened from 1
  // These two selections leave window 2 directly behind window 3. Closing 3 must still return to
  // 1, which was current when 3 was opened; neither stacking nor recent use decides.
  s.select_window(2);
  s.select_window(3);
  s.close_window();
  EXPECT_EQ(s.current_window(), 1);
  s.select_window(2);
  s.close_window();  // opened from 1 too
  EXPECT_EQ(s.current_window(), 1);
  s.close_window();  // opened from the bare screen
  EXPECT_EQ(s.current_window(), 0);
  // Once the bare screen is current there is nothing left to close, and the call fails rather than
  // doing nothing.
  EXPECT_EQ(error_of([&] { s.close_window(); }), error::nothing_to_close);
}

TEST(CloseWindow, FallsBackWhenTheOpenerIsGone) {
  Screen s;
  s.open_window(1, 0x70, 0, "", 0, 0, 10, 10);
  s.open_window(2, 0x1E, 0, "", 0, 0, 5, 5);  // opened from 1
  s.select_window(1);
  // This closes window 1 while window 2 still names it as its opener. When 2 is closed in turn,
  // the current window becomes 0 instead of a number that is no longer open.
  s.close_window();
  s.select_window(2);
  s.close_window();
  EXPECT_EQ(s.current_window(), 0);
  EXPECT_TRUE(s.window_order().empty());
}

// Window 1 covers columns 0 to 9 and window 2 columns 5 to 14, so they share columns 5 to 9.
// Whichever is in front owns those cells, and selecting window 1 turns five of the B's back into
// A's. Each text exactly fills its row, so nothing wraps.
TEST(SelectWindow, BringsToTheFrontAndComposesBackToFront) {
  Screen s;
  s.open_window(1, 0x10, 0, "", 0, 0, 5, 10);
  s.write_text("AAAAAAAAAA");
  s.open_window(2, 0x20, 0, "", 0, 5, 5, 10);
  s.write_text("BBBBBBBBBB");
  EXPECT_EQ(s.row_text(0).substr(0, 15), "AAAAABBBBBBBBBB");
  EXPECT_EQ(s.window_order(), (std::vector<int>{1, 2}));
  s.select_window(1);
  EXPECT_EQ(s.current_window(), 1);
  EXPECT_EQ(s.window_order(), (std::vector<int>{2, 1}));
  EXPECT_EQ(s.row_text(0).substr(0, 15), "AAAAAAAAAABBBBB");
  EXPECT_EQ(s.cell(0, 7).attr, 0x10);
  // Writing into a window behind another changes what shows of it only.
  s.select_window(0);
  EXPECT_EQ(s.window_order(), (std::vector<int>{2, 1}));
  s.write_text("ZZZZZZZZZZZZZZZZZZZZ");
  EXPECT_EQ(s.row_text(0).substr(0, 20), "AAAAAAAAAABBBBBZZZZZ");
}

TEST(SelectWindow, Misuse) {
  Screen s;
  s.open_window(1, 0x07, 0, "", 0, 0, 1, 1);
  // The range is judged before the lookup: 127 is a valid number that is not open, while 128 and
  // -3 are not window numbers at all.
  EXPECT_EQ(error_of([&] { s.select_window(2); }), error::no_such_window);
  EXPECT_EQ(error_of([&] { s.select_window(127); }), error::no_such_window);
  EXPECT_EQ(error_of([&] { s.select_window(128); }), error::bad_window_number);
  EXPECT_EQ(error_of([&] { s.select_window(-3); }), error::bad_window_number);
  // A refused selection leaves the current window as it was.
  EXPECT_EQ(s.current_window(), 1);
  EXPECT_EQ(error_of([&] { s.window_rect(5); }), error::no_such_window);
}

TEST(PlaceWindow, MovesAndResizesWithItsContents) {
  Screen s;
  s.write_text("under");
  s.open_window(20, 0x00, 0, "", 0, 0, 2, 6);
  s.write_text("shadow\nsecond");
  // The call names no window because it moves the current one. Text keeps its place relative to
  // the top left corner, and the added row and columns are blank in the window's attribute.
  s.place_window(10, 20, 3, 8);
  EXPECT_EQ(s.window_rect(20), (ScreenRect{10, 20, 3, 8}));
  EXPECT_EQ(s.row_text(0).substr(0, 6), "under ");  // the old place is uncovered
  EXPECT_EQ(s.cell(0, 0).attr, 0x07);
  EXPECT_EQ(s.row_text(10).substr(20, 8), "shadow  ");
  EXPECT_EQ(s.row_text(11).substr(20, 8), "second  ");
  EXPECT_EQ(s.row_text(12).substr(20, 8), "        ");
  for (int c = 20; c < 28; ++c) EXPECT_EQ(s.cell(12, c).attr, 0x00) << c;
  s.place_window(0, 0, 1, 3);  // smaller: cut
  // Only the first three letters of "shadow" fit, and the rest of the row shows the bare screen
  // again: "sha" over "under" reads "shaer".
  EXPECT_EQ(s.row_text(0).substr(0, 6), "shaer ");
  // The cursor was on the second row, which no longer exists, so it is pulled to the last cell of
  // the 1x3 window.
  EXPECT_EQ(s.get_cursor(), (WindowPos{0, 2}));  // kept inside
}

TEST(PlaceWindow, FramedWindowKeepsItsFrame) {
  Screen s;
  s.open_window(81, 0x1E, 0x19, "T", 0, 0, 3, 5);
  s.write_text("abc");
  // The frame is drawn anew for the new size and the title centred again: five interior columns
  // put T two cells after the corner. The text is not stretched, only given more room.
  s.place_window(5, 5, 4, 7);
  const testing::Rows drawn{
      "         ", " ┌──T──┐ ", " │abc  │ ", " │     │ ", " └─────┘ ", "         ",
  };
  EXPECT_EQ(testing::drawn_rows(s, 4, 4, 6, 9), drawn);
  EXPECT_EQ(s.cell(5, 5), (Cell{218, 0x19}));
  EXPECT_EQ(s.cell(8, 11), (Cell{217, 0x19}));
  EXPECT_EQ(s.row_text(0), std::string(80, ' '));
}

TEST(PlaceWindow, Misuse) {
  struct Case {
    const char* name;
    int frame, row, col, height, width;
  };
  // Each case breaks one bound except the last, which breaks two: 21 + 5 = 26 rows and 74 + 8 = 82
  // columns.
  const Case cases[] = {{"off_the_bottom", 0, 24, 0, 2, 1},  {"off_the_right", 0, 0, 79, 1, 2},
                        {"negative", 0, -1, 0, 1, 1},        {"empty", 0, 0, 0, 0, 1},
                        {"framed_too_small", 7, 0, 0, 2, 2}, {"shadow_past_edge", 0, 21, 74, 5, 8}};
  for (const auto& c : cases) {
    Screen s;
    s.open_window(20, 0x00, c.frame, "", 5, 5, 3, 3);
    // All these failures share one code, whereas opening with the same kind of rectangle gives
    // window_off_screen.
    EXPECT_EQ(error_of([&] { s.place_window(c.row, c.col, c.height, c.width); }),
              error::bad_place_window)
        << c.name;
    // The rectangle is checked before anything moves, so a refused call leaves the window where it
    // was.
    EXPECT_EQ(s.window_rect(20), (ScreenRect{5, 5, 3, 3})) << c.name;
  }
  Screen s;
  // With no window opened, the bare screen is current, and it cannot be moved or resized even to a
  // rectangle that fits.
  EXPECT_EQ(error_of([&] { s.place_window(0, 0, 1, 1); }), error::bad_place_window);
}

TEST(ClearWindow, BlanksInItsAttributeAndHomesTheCursor) {
  Screen s;
  s.open_window(1, 0x70, 0x71, "", 0, 0, 5, 10);
  s.write_text("text\nmore");
  // Some cells are given another colour first, so that clearing has to reset attributes as well as
  // characters.
  s.paint_field(0, 0, 8, 0x4E);
  s.clear_window();
  EXPECT_EQ(s.get_cursor(), (WindowPos{0, 0}));
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(s.cell(r, c), (Cell{' ', 0x70}));
  EXPECT_EQ(s.cell(0, 0).ch, 218);  // the frame stays
}

// A 3x4 window holding "abcd", "efgh", "ijkl", scrolled by (rows, cols).
struct Scroll {
  const char* name;
  int rows, cols;
  std::vector<std::string> shown;
};

class ScrollWindow : public ::testing::TestWithParam<Scroll> {};

TEST_P(ScrollWindow, MovesTheText) {
  const Scroll& t = GetParam();
  Screen s;
  s.open_window(1, 0x1E, 0, "", 0, 0, 3, 4);
  // The fields fill all twelve cells without touching the cursor, so the position set below is the
  // one that scrolling must preserve.
  s.write_field(0, 0, 4, "abcd");
  s.write_field(1, 0, 4, "efgh");
  s.write_field(2, 0, 4, "ijkl");
  s.set_cursor(1, 2);
  s.scroll_window(t.rows, t.cols);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(s.row_text(r).substr(0, 4), t.shown[std::size_t(r)]) << "row " << r;
    // Cells uncovered by the scroll take the window's attribute like the rest.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(s.cell(r, c).attr, 0x1E);
  }
  EXPECT_EQ(s.get_cursor(), (WindowPos{1, 2}));
}

// Positive amounts move text up and left, negative ones down and right. For 1 and 2, the first row
// drops off and each remaining row loses two letters: "efgh" becomes "gh" and "ijkl" becomes "kl".
// An amount at or beyond the height, in either direction, leaves only blanks.
INSTANTIATE_TEST_SUITE_P(
    Amounts, ScrollWindow,
    ::testing::Values(Scroll{"none", 0, 0, {"abcd", "efgh", "ijkl"}},
                      Scroll{"up_one", 1, 0, {"efgh", "ijkl", "    "}},
                      Scroll{"up_two", 2, 0, {"ijkl", "    ", "    "}},
                      Scroll{"down_one", -1, 0, {"    ", "abcd", "efgh"}},
                      Scroll{"up_by_height_clears", 3, 0, {"    ", "    ", "    "}},
                      Scroll{"beyond_height_clears", 40, 0, {"    ", "    ", "    "}},
                      Scroll{"down_beyond_height_clears", -4, 0, {"    ", "    ", "    "}},
                      Scroll{"left_one", 0, 1, {"bcd ", "fgh ", "jkl "}},
                      Scroll{"right_one", 0, -1, {" abc", " efg", " ijk"}},
                      Scroll{"up_and_left", 1, 2, {"gh  ", "kl  ", "    "}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cursor, SetGetAndHardwareCursor) {
  Screen s;
  s.open_window(1, 0x70, 0x71, "", 2, 3, 10, 20);
  // The interior is 8x18 with its origin at (3,4), so column 17 is its last one, and the hardware
  // cursor stands at (3 + 4, 4 + 17) = (7,21).
  s.set_cursor(4, 17);
  EXPECT_EQ(s.get_cursor(), (WindowPos{4, 17}));
  EXPECT_EQ(s.hardware_cursor(), (ScreenPos{7, 21}));
  s.open_window(2, 0x07, 0, "", 20, 50, 2, 5);
  EXPECT_EQ(s.hardware_cursor(), (ScreenPos{20, 50}));
  s.select_window(1);  // each window keeps its own cursor
  EXPECT_EQ(s.get_cursor(), (WindowPos{4, 17}));
  EXPECT_EQ(s.hardware_cursor(), (ScreenPos{7, 21}));
  // Row 8 and column 18 are the first positions past the interior; they would fall on the frame.
  for (const WindowPos p : {WindowPos{8, 0}, WindowPos{0, 18}, WindowPos{-1, 0}, WindowPos{0, -1}})
    EXPECT_EQ(error_of([&] { s.set_cursor(p.row, p.col); }), error::outside_window)
        << p.row << "," << p.col;
  EXPECT_EQ(s.get_cursor(), (WindowPos{4, 17}));
}

TEST(Fields, WriteFieldCutsPadsAndLeavesTheCursor) {
  struct Case {
    const char* name;
    int col, length;
    std::string text, shown;  // the 10 interior cells afterwards
  };
  const Case cases[] = {
      {"pads", 0, 6, "abc", "abc   ....."},
      {"cuts", 0, 2, "abcdef", "ab........"},
      {"exact", 2, 3, "xyz", "..xyz....."},
      {"clipped_at_window_edge", 7, 10, "abcdefgh", ".......abc"},
      {"empty_text_blanks", 1, 4, "", ".    ....."},
      {"zero_length", 3, 0, "abc", ".........."},
  };
  for (const auto& c : cases) {
    Screen s;
    s.open_window(1, 0x1E, 0, "", 0, 0, 2, 10);
    s.write_field(0, 0, 10, "..........");
    // A colour unlike the window's own shows that write_field changes characters only, where
    // write_text also sets the attribute.
    s.paint_field(0, 0, 10, 0x4E);
    s.set_cursor(1, 4);
    // The text is cut or padded to the length, and the length is cut at the window's edge: from
    // column 7 of 10, a length of 10 covers three cells, so "abcdefgh" shows as "abc". A length of
    // 0 changes nothing.
    s.write_field(0, c.col, c.length, c.text);
    std::string shown = c.shown;
    // The expected text is held to the width of the window, so a longer literal compares by its
    // first ten characters.
    shown.resize(10);
    EXPECT_EQ(s.row_text(0).substr(0, 10), shown) << c.name;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s.cell(0, i).attr, 0x4E) << c.name;  // kept
    EXPECT_EQ(s.get_cursor(), (WindowPos{1, 4})) << c.name;
    EXPECT_EQ(s.row_text(1).substr(0, 10), std::string(10, ' ')) << c.name;
  }
}

TEST(Fields, PaintFieldRecoloursOnly) {
  Screen s;
  s.open_window(1, 0x1E, 0x19, "", 0, 0, 3, 12);
  s.write_text("abcdefghij");
  s.set_cursor(0, 3);
  s.paint_field(0, 2, 4, 0x69);
  EXPECT_EQ(s.row_text(1).substr(1, 10), "abcdefghij");
  // The painted span covers window columns 2 to 5; the frame puts these at screen columns 3 to 6.
  for (int c = 0; c < 10; ++c) EXPECT_EQ(s.cell(1, 1 + c).attr, c >= 2 && c < 6 ? 0x69 : 0x1E);
  s.paint_field(0, 8, 20, 0x07);  // clipped at the interior, the frame is untouched
  EXPECT_EQ(s.cell(1, 9).attr, 0x07);
  EXPECT_EQ(s.cell(1, 10).attr, 0x07);
  EXPECT_EQ(s.cell(1, 11).attr, 0x19);
  EXPECT_EQ(s.get_cursor(), (WindowPos{0, 3}));
}

TEST(Fields, Misuse) {
  Screen s;
  s.open_window(1, 0x1E, 0x19, "", 0, 0, 3, 12);
  // A 3x12 framed window has a 1x10 interior. A field that runs past the edge is merely clipped,
  // but its first cell must lie inside.
  for (const WindowPos p :
       {WindowPos{1, 0}, WindowPos{0, 10}, WindowPos{-1, 0}, WindowPos{0, -1}}) {
    EXPECT_EQ(error_of([&] { s.write_field(p.row, p.col, 1, "x"); }), error::outside_window);
    EXPECT_EQ(error_of([&] { s.paint_field(p.row, p.col, 1, 0x07); }), error::outside_window);
  }
}

TEST(Strings, LongestStringAWindowTakes) {
  Screen s;
  const std::string limit(65533, 'a');
  const std::string over(65534, 'a');
  EXPECT_EQ(error_of([&] { s.write_text(limit); }), 0);
  // The whole string counts against the limit, although at most 80 characters of it can be shown.
  EXPECT_EQ(error_of([&] { s.write_field(0, 0, 80, limit); }), 0);
  EXPECT_EQ(error_of([&] { s.write_text(over); }), error::string_too_long);
  EXPECT_EQ(error_of([&] { s.write_field(0, 0, 80, over); }), error::string_too_long);
}

TEST(Version, ChangesWithEveryDrawingOperation) {
  Screen s;
  auto v = s.version();
  // The order matters: the first step opens the window that the following ones draw in, and the
  // last closes it. Setting the cursor and selecting the bare screen alter no cell, yet they must
  // change the version too.
  const std::vector<std::function<void()>> steps = {
      [&] { s.open_window(1, 0x07, 0x07, "", 0, 0, 5, 5); },
      [&] { s.write_text("a"); },
      [&] { s.write_field(0, 0, 2, "b"); },
      [&] { s.paint_field(0, 0, 2, 0x70); },
      [&] { s.scroll_window(1, 0); },
      [&] { s.clear_window(); },
      [&] { s.set_cursor(1, 1); },
      [&] { s.place_window(1, 1, 5, 5); },
      [&] { s.select_window(0); },
      [&] { s.select_window(1); },
      [&] { s.close_window(); },
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i]();
    // Each step is compared with the version just before it, so a single step that fails to change
    // it is named.
    EXPECT_NE(s.version(), v) << "step " << i;
    v = s.version();
  }
}

}  // namespace
}  // namespace quill
