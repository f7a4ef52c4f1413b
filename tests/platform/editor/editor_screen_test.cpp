// What the editor shows: the header row, the text rows, the selection and
// the cursor.
#include <gtest/gtest.h>

#include <string>

#include "editor_harness.hpp"
#include "support/screen_rows.hpp"

namespace quill::testing {
namespace {

// Runs the whole editor on the screen model and compares the characters, attributes and cursor
// position it leaves there. Keys and callbacks are queued in order; a callback copies what is on
// screen at that moment into local variables, and the checks follow once edit_text has returned. A
// script must therefore end with a key that leaves the editor. Expected rows are the 78 columns
// inside the frame, filled up with blanks, or cut, to that width.
std::string padded(std::string s, std::size_t width = 78) {
  s.resize(width, ' ');
  return s;
}

::testing::AssertionResult ends_with(const std::string& row, const std::string& tail) {
  if (row.ends_with(tail)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << row << "\" does not end in \"" << tail << "\"";
}

TEST(EditorScreen, HeaderShowsNamesMessagePositionModeAndChange) {
  EditorHarness h;
  EditRequest r = request_for("first\nsecond", 8);
  r.header1 = "Quillery";
  r.header2 = "shopping";
  r.message = "F1 help";
  std::string before, after, overwrite;
  h.keys.then([&] { before = h.header(); })
      .type("x")
      .then([&] { after = h.header(); })
      .type("<ins>")
      .then([&] { overwrite = h.header(); })
      .type("<esc>");
  edit_text(h.console, r);
  // Position 8 is two characters into the second line, which starts at 6, hence column 3. Names
  // and message fill 60 columns and the position, mode and change mark 18, together the 78 of the
  // row.
  EXPECT_EQ(before, padded(" Quillery shopping  F1 help", 60) + "Ln 2 Col 3  Ins   ");
  EXPECT_EQ(after, padded(" Quillery shopping  F1 help", 60) + "Ln 2 Col 4  Ins * ");
  EXPECT_EQ(overwrite, padded(" Quillery shopping  F1 help", 60) + "Ln 2 Col 4  Ovr * ");
}

TEST(EditorScreen, LongMessageIsCutWithABlankBeforeThePosition) {
  EditorHarness h;
  EditRequest r = request_for("text");
  r.header2 = "name";
  r.message = std::string(100, 'm');
  std::string header;
  h.keys.then([&] { header = h.header(); }).type("<f10>");
  edit_text(h.console, r);
  // Of the 78 columns the position part takes 18. The name with its blanks takes 7 and the blank
  // before the position 1, which leaves 52 for the message.
  EXPECT_EQ(header, (" name  " + std::string(78 - 18 - 8, 'm') + " Ln 1 Col 1  Ins   "));
}

TEST(EditorScreen, ChangedMarkGoesWhenEverythingIsUndone) {
  EditorHarness h;
  std::string header;
  h.keys.type("ab<c-z>").then([&] { header = h.header(); }).type("<f10>");
  h.edit(request_for("text"), "");
  // One Ctrl-Z takes back both letters, so the column is 1 again and the place of the star is
  // blank.
  EXPECT_TRUE(ends_with(header, " Ln 1 Col 1  Ins   "));
}

TEST(EditorScreen, HeaderAndTextHaveTheirAttributes) {
  EditorHarness h;
  h.edit(request_for("abc"), "<f10>");
  EXPECT_EQ(h.screen.cell(EditorHarness::header_row, 1).attr, 0x07);
  EXPECT_EQ(h.screen.cell(EditorHarness::first_text_row, 1).attr, main_attr);
  // This cell lies below and to the right of the text, so the blanks filling the window must carry
  // its attribute too.
  EXPECT_EQ(h.screen.cell(EditorHarness::first_text_row + 5, 40).attr, main_attr);
  // The frame is left alone.
  EXPECT_EQ(h.screen.cell(0, 0).ch, 0xDA);
}

TEST(EditorScreen, ViewOnlyShowsViewAndRefusesChanges) {
  EditorHarness h;
  EditRequest r = request_for("abc");
  r.edit_mode = 0;
  std::string header;
  h.keys.type("x").then([&] { header = h.header(); }).type("<f10>");
  const EditResult result = edit_text(h.console, r);
  EXPECT_NE(header.find("View only"), std::string::npos) << header;
  EXPECT_TRUE(ends_with(header, " Ln 1 Col 1  View   "));
  EXPECT_EQ(result.new_text, "abc");
}

TEST(EditorScreen, TextRowsShowTabsAndWrapAtWords) {
  EditorHarness h;
  std::string words;
  // The 20 words make 100 characters. Fifteen of them take 75 columns, and the sixteenth would end
  // in column 79, one too many, so the row breaks at 75 and the other 25 characters follow on the
  // next.
  for (int i = 0; i < 20; ++i) words += "word ";
  h.edit(request_for("a\tb\n" + words + "\n\x82\x01z"), "<f10>");
  EXPECT_EQ(h.text_row(0), padded("a       b"));
  EXPECT_EQ(h.text_row(1), padded(words.substr(0, 75)));
  EXPECT_EQ(h.text_row(2), padded(words.substr(75)));
  EXPECT_EQ(h.text_row(3), padded("\x82\x01z"));
  EXPECT_EQ(h.text_row(4), padded(""));
}

// A tab at the edge of a wrapped row ends the row there: the next row starts
// with the word after it, not with a tab's width of blanks.
TEST(EditorScreen, TabAtTheEdgeOfAWrappedRowEndsThere) {
  EditorHarness h;
  // A tab after 73 characters would reach to column 80, past the 78 of the row.
  const std::string long_word(73, 'x');
  std::string row_after_tab;
  h.keys.type("<end>").then([&] { row_after_tab = h.text_row(1); }).type("<f10>");
  edit_text(h.console, request_for(long_word + "	next word"));
  EXPECT_EQ(h.text_row(0), padded(long_word));
  EXPECT_EQ(row_after_tab, padded("next word"));
}

TEST(EditorScreen, TabWidthComesFromTheSettings) {
  EditorHarness h;
  h.memory.tab_width = 4;
  const EditResult result = h.edit(request_for("a\tb\n\t\tc"), "<f10>");
  EXPECT_EQ(h.text_row(0), padded("a   b"));
  // With a width of 4 the two tabs reach 4 and then 8, so c follows 8 blanks. The text given back
  // still holds the tabs themselves.
  EXPECT_EQ(h.text_row(1), padded("        c"));
  EXPECT_EQ(result.new_text, "a\tb\n\t\tc");
}

// The column in the header is the one the cursor is seen in: a tab counts
// up to its tab stop.
TEST(EditorScreen, ColumnCountsTabsAsTheyShow) {
  struct Case {
    int tab_width;
    std::string text;
    std::size_t start;
    const char* column;
  };
  // In the third case x and y fill two cells, the first tab reaches 8 and the second 16, so the
  // cursor is seen in column 17. The last case starts counting afresh after the line feed. The
  // blanks around the expected text keep Col 1 from matching Col 10.
  const Case cases[] = {
      {8, "\tab", 1, " Col 9 "}, {8, "\tab", 2, " Col 10 "}, {8, "xy\t\tz", 4, " Col 17 "},
      {4, "a\tb", 2, " Col 5 "}, {8, "abc", 3, " Col 4 "},   {8, "ab\n\tc", 4, " Col 9 "},
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.memory.tab_width = c.tab_width;
    h.edit(request_for(c.text, c.start), "<f10>");
    EXPECT_NE(h.header().find(c.column), std::string::npos)
        << "\"" << c.text << "\" at " << c.start << ": " << h.header();
  }
}

TEST(EditorScreen, CursorStandsWhereTheTextCursorIs) {
  EditorHarness h;
  std::optional<ScreenPos> at_start, after_tab;
  h.keys.then([&] { at_start = h.screen.hardware_cursor(); })
      .type("<down><right>")
      .then([&] { after_tab = h.screen.hardware_cursor(); })
      .type("<f10>");
  h.edit(request_for("abc\nx\tyz", 1), "");
  // Screen columns count from 0 at the frame, so the text begins in column 1 and position 1 is
  // seen in column 2.
  EXPECT_EQ(at_start, (ScreenPos{2, 2}));
  EXPECT_EQ(after_tab, (ScreenPos{3, 1 + 8}));  // after x and the tab
}

TEST(EditorScreen, SelectionIsHighlighted) {
  EditorHarness h;
  std::vector<int> attrs;
  // The selection starts at 1, before the b, and ends at 8, before the h. The line feed counts as
  // selected and is shown as one highlighted cell after the d, which is why the first row has
  // four.
  h.keys.type("<right><s-right><s-right><s-down>").then([&] {
    for (int c = 1; c <= 6; ++c) attrs.push_back(h.screen.cell(2, c).attr);
    for (int c = 1; c <= 6; ++c) attrs.push_back(h.screen.cell(3, c).attr);
  });
  h.keys.type("<f10>");
  h.edit(request_for("abcd\nefgh"), "");
  // Row one from b to its line feed, row two up to the cursor below d's column.
  const std::vector<int> expected = {0x70, 0x07, 0x07, 0x07, 0x07, 0x70,
                                     0x07, 0x07, 0x07, 0x70, 0x70, 0x70};
  EXPECT_EQ(attrs, expected);
}

TEST(EditorScreen, LongLinesScrollSidewaysWithoutWrap) {
  EditorHarness h;
  std::string line;
  for (int i = 0; i < 10; ++i) line += std::string(9, char('0' + i)) + "|";
  EditRequest r = request_for(line + "\nshort");
  // Zero turns wrapping off, so a line stays on one row and the view has to move sideways.
  r.text_mode = 0;
  std::string start_row, end_row, short_row;
  std::optional<ScreenPos> cursor;
  h.keys.then([&] { start_row = h.text_row(0); })
      .type("<end>")
      .then([&] {
        end_row = h.text_row(0);
        short_row = h.text_row(1);
        cursor = h.screen.hardware_cursor();
      })
      .type("<f10>");
  edit_text(h.console, r);
  EXPECT_EQ(start_row, line.substr(0, 78));
  // The line has 100 characters. With the cursor behind the last one the view starts at column 23,
  // so that 77 characters and a cell for the cursor fill the 78 columns.
  EXPECT_EQ(end_row, padded(line.substr(100 - 77)));
  EXPECT_EQ(short_row, padded(""));  // scrolled out of view with the long line
  EXPECT_EQ(cursor, (ScreenPos{2, 78}));
}

// Coming back left of the view, it shows as much of the line before the
// cursor as fits: a short line is seen whole again.
TEST(EditorScreen, SidewaysViewComesBackForAShortLine) {
  EditorHarness h;
  std::string line;
  for (int i = 0; i < 30; ++i) line += std::string(9, char('0' + i % 10)) + "|";
  EditRequest r = request_for(line + "\nshort line\n" + line);
  r.text_mode = 0;
  std::string short_row, third_row;
  std::optional<ScreenPos> on_short, back_left;
  h.keys.type("<end><down>")
      .then([&] {
        short_row = h.text_row(1);
        on_short = h.screen.hardware_cursor();
      })
      .type(
          "<down><end><c-left><c-left><c-left><c-left><c-left><c-left><c-left><c-left>"
          "<c-left><c-left>")  // 100 columns back
      .then([&] {
        third_row = h.text_row(2);
        back_left = h.screen.hardware_cursor();
      })
      .type("<f10>");
  edit_text(h.console, r);
  EXPECT_EQ(short_row, padded("short line"));
  EXPECT_EQ(on_short, (ScreenPos{3, 11}));
  // From the end (view from column 223) word by word back to column 200: on
  // passing the left edge at 220 the view went a screen back, to 143.
  EXPECT_EQ(third_row, line.substr(220 - 77, 78));
  // Columns 210 and 200 are inside the view from 143, so the last two words back move only the
  // cursor. The 1 is for the frame.
  EXPECT_EQ(back_left, (ScreenPos{4, 1 + 200 - 143}));
}

TEST(EditorScreen, PageDownShowsTheNextPage) {
  EditorHarness h;
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\n";
  std::string top_after_one, top_after_two, top_after_up, header;
  h.keys.type("<pgdn>")
      .then([&] { top_after_one = h.text_row(0); })
      .type("<pgdn>")
      .then([&] {
        top_after_two = h.text_row(0);
        header = h.header();
      })
      .type("<pgup>")
      .then([&] { top_after_up = h.text_row(0); })
      .type("<f10>");
  const EditResult result = h.edit(request_for(text), "");
  EXPECT_EQ(top_after_one, padded("line 21"));
  EXPECT_EQ(top_after_two, padded("line 41"));
  EXPECT_TRUE(ends_with(header, " Ln 41 Col 1  Ins   "));
  EXPECT_EQ(top_after_up, padded("line 21"));
  EXPECT_EQ(result.end_pos, text.find("line 21"));
}

TEST(EditorScreen, PageDownOnTheLastPageGoesToTheEnd) {
  EditorHarness h;
  // The first press reaches the last row, keeping the column; the next the end.
  EXPECT_EQ(h.edit(request_for("ab\nb\ncd", 1), "<pgdn><f10>").end_pos, 6u);
  EXPECT_EQ(h.edit(request_for("ab\nb\ncd", 1), "<pgdn><pgdn><f10>").end_pos, 7u);
  // Upwards it works the same way: from column 2 of the last row to column 2 of the first, then to
  // the start of the text.
  EXPECT_EQ(h.edit(request_for("ab\nb\ncd", 7), "<pgup><f10>").end_pos, 2u);
  EXPECT_EQ(h.edit(request_for("ab\nb\ncd", 7), "<pgup><pgup><f10>").end_pos, 0u);
}

TEST(EditorScreen, PageDownNearTheEndKeepsTheLastPageFull) {
  EditorHarness h;
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  // 31 rows (the last one empty): the view can start no lower than row 11.
  std::string top_one, bottom_one, top_two, top_three;
  h.keys.type("<pgdn>")
      .then([&] {
        top_one = h.text_row(0);
        bottom_one = h.text_row(20);
      })
      .type("<pgdn>")
      .then([&] { top_two = h.text_row(0); })
      .type("<pgdn>")
      .then([&] { top_three = h.text_row(0); })
      .type("<f10>");
  const EditResult result = h.edit(request_for(text, 2), "");
  EXPECT_EQ(top_one, padded("line 11"));
  EXPECT_EQ(bottom_one, padded(""));
  EXPECT_EQ(top_two, padded("line 11"));
  EXPECT_EQ(top_three, padded("line 11"));
  EXPECT_EQ(result.end_pos, text.size());
}

TEST(EditorScreen, PageDownKeepsTheCursorOnScreenWhenTheViewStops) {
  EditorHarness h;
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  std::optional<ScreenPos> cursor;
  std::string header;
  // From line 15 the cursor goes a page down to the last row (31, empty).
  h.keys.type("<pgdn>")
      .then([&] {
        cursor = h.screen.hardware_cursor();
        header = h.header();
      })
      .type("<f10>");
  h.edit(request_for(text, text.find("line 15") + 3), "");
  EXPECT_TRUE(ends_with(header, " Ln 31 Col 1  Ins   "));
  ASSERT_TRUE(cursor);
  // The view stops with row 11 on top, so row 31 is the last of the 21 text rows, index 20. A
  // cursor that simply kept its place on the screen would be on the wrong row.
  EXPECT_EQ(cursor->row, EditorHarness::first_text_row + 20);
}

TEST(EditorScreen, CursorDownScrollsOneRowAtTheBottom) {
  EditorHarness h;
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "row " + std::to_string(i) + "\n";
  std::string top, bottom;
  // From row 1 the first 20 presses reach the last text row on screen, and the 21st goes to row 22
  // and has to scroll by one.
  for (int i = 0; i < 21; ++i) h.keys.type("<down>");
  h.keys.then([&] {
    top = h.text_row(0);
    bottom = h.text_row(20);
  });
  h.keys.type("<f10>");
  h.edit(request_for(text), "");
  EXPECT_EQ(top, padded("row 2"));
  EXPECT_EQ(bottom, padded("row 22"));
}

TEST(EditorScreen, StartPosFarDownIsShown) {
  EditorHarness h;
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "n" + std::to_string(i) + "\n";
  const std::size_t start = text.find("n150\n");
  std::string header;
  bool shown = false;
  // Queued before the first key, so it sees the screen as the editor first shows it. The row may
  // be anywhere among the 21 text rows.
  h.keys.then([&] {
    header = h.header();
    for (int i = 0; i < 21; ++i) shown = shown || h.text_row(i) == padded("n150");
  });
  h.keys.type("<f10>");
  const EditResult result = h.edit(request_for(text, start), "");
  EXPECT_TRUE(shown);
  EXPECT_TRUE(ends_with(header, " Ln 150 Col 1  Ins   "));
  EXPECT_EQ(result.end_pos, start);
}

TEST(EditorScreen, FindNotFoundSaysSo) {
  EditorHarness h;
  std::string header, prompt;
  h.keys.type("<c-f>zz")
      .then([&] { prompt = h.header(); })
      .type("<cr>")
      .then([&] { header = h.header(); })
      .type("<f10>");
  h.edit(request_for("abc"), "");
  // While it is open the prompt takes the whole header row, names and position included.
  EXPECT_EQ(prompt, padded(" Find: zz"));
  EXPECT_NE(header.find("Not found: zz"), std::string::npos) << header;
}

TEST(EditorScreen, PromptShowsItsCursorInALongInput) {
  EditorHarness h;
  const std::string typed(100, 'q');
  std::string at_end, after_home;
  std::optional<ScreenPos> cursor_end, cursor_home, cursor_mid;
  h.keys.type("<c-f>" + typed)
      .then([&] {
        at_end = h.header();
        cursor_end = h.screen.hardware_cursor();
      })
      .type("<home>")
      .then([&] {
        after_home = h.header();
        cursor_home = h.screen.hardware_cursor();
      })
      .type("<right><right>")
      .then([&] { cursor_mid = h.screen.hardware_cursor(); })
      .type("<esc><f10>");
  h.edit(request_for("abc"), "");
  // " Find: " then as much of the input as fits with a cell for the cursor.
  EXPECT_EQ(at_end, " Find: " + std::string(70, 'q') + " ");
  EXPECT_EQ(cursor_end, (ScreenPos{1, 1 + 77}));
  EXPECT_EQ(after_home, " Find: " + std::string(71, 'q'));
  EXPECT_EQ(cursor_home, (ScreenPos{1, 1 + 7}));
  EXPECT_EQ(cursor_mid, (ScreenPos{1, 1 + 9}));
}

TEST(EditorScreen, WorksInASmallWindow) {
  EditorHarness h;
  h.screen.open_window(7, 0x1E, 0x19, "", 5, 10, 6, 20);  // 4 rows of 18 columns inside
  // Down lands before four, since the X goes in there. That word thus starts the second row,
  // although the first four words would fill the 18 columns exactly.
  const EditResult result = h.edit(request_for("one two three four five six"), "<down>X<f10>");
  EXPECT_NE(h.screen.row_text(6).find("Ins *"), std::string::npos);
  // The window's frame is at row 5 and column 10, so the header is on row 6 and the text starts on
  // row 7, column 11.
  EXPECT_EQ(h.screen.row_text(7).substr(11, 18), padded("one two three ", 18));
  EXPECT_EQ(result.new_text, "one two three Xfour five six");
}

}  // namespace
}  // namespace quill::testing
