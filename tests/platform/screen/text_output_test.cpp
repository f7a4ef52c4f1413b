/*
 * Checks how text written to a Screen lands in its cells and where it leaves the cursor. A
 * parameterised suite writes the strings of a case one after another into a small window, then
 * compares rows, attributes and cursor. Separate tests cover tabs, line ends inside a frame and
 * the text form of doubles. Each test builds its own Screen, so nothing carries over from one case
 * to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/screen.hpp"

namespace quill {
namespace {

// Text written into a frameless 3x8 window at (0,0): the rows shown and where
// the cursor ends.
struct Output {
  const char* name;
  std::vector<std::string> writes;
  std::vector<std::string> rows;
  WindowPos cursor;
};

class TextOutput : public ::testing::TestWithParam<Output> {};

TEST_P(TextOutput, RowsAndCursor) {
  const Output& t = GetParam();
  Screen s;
  s.open_window(1, 0x1E, 0, "", 0, 0, 3, 8);
  for (const auto& w : t.writes) s.write_text(w);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(s.row_text(r).substr(0, 8), t.rows[std::size_t(r)]) << "row " << r;
    // Blank cells are checked too: rows freed by scrolling must carry the window's attribute, not
    // that of the bare screen.
    for (int c = 0; c < 8; ++c) EXPECT_EQ(s.cell(r, c).attr, 0x1E);
  }
  EXPECT_EQ(s.row_text(0).substr(8), std::string(72, ' '));  // nothing leaks out
  EXPECT_EQ(s.get_cursor(), t.cursor);
}

// A full row wraps only when another character arrives. Eight letters leave the cursor at {0, 7},
// and a line feed after them goes to row 1, not row 2; a ninth letter would land at the start of
// row 1.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextOutput,
    ::testing::Values(
        Output{"plain", {"abc"}, {"abc     ", "        ", "        "}, {0, 3}},
        Output{"pieces_follow_on", {"ab", "cd"}, {"abcd    ", "        ", "        "}, {0, 4}},
        Output{"line_feed_starts_a_line", {"ab\ncd"}, {"ab      ", "cd      ", "        "}, {1, 2}},
        Output{
            "carriage_return_goes_back", {"abc\rX"}, {"Xbc     ", "        ", "        "}, {0, 1}},
        Output{"tab_to_next_multiple_of_eight",
               {"a\tb"},
               {"a       ", "b       ", "        "},
               {1, 1}},
        Output{"long_text_wraps", {"abcdefghij"}, {"abcdefgh", "ij      ", "        "}, {1, 2}},
        Output{"full_line_then_line_feed",
               {"abcdefgh\nx"},
               {"abcdefgh", "x       ", "        "},
               {1, 1}},
        Output{"full_line_keeps_cursor_in_last_column",
               {"abcdefgh"},
               {"abcdefgh", "        ", "        "},
               {0, 7}},
        Output{
            "scrolls_at_the_bottom", {"1\n2\n3\n4"}, {"2       ", "3       ", "4       "}, {2, 1}},
        Output{
            "wrap_scrolls_too", {"1\n2\nabcdefghXY"}, {"2       ", "abcdefgh", "XY      "}, {2, 2}},
        Output{"line_feed_on_last_row_scrolls",
               {"a\nb\nc\n"},
               {"b       ", "c       ", "        "},
               {2, 0}},
        Output{"cp437_bytes_as_they_are",
               {"\x82\xC9\x01"},
               {"\x82\xC9\x01     ", "        ", "        "},
               {0, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextOutput, TabInAWideWindow) {
  Screen s;
  // The tabs go from column 2 to 8, from 9 to 16 and from 16 to 24, so d lands at 24 and the
  // cursor at 25.
  s.write_text("ab\tc\t\td");
  EXPECT_EQ(s.row_text(0).substr(0, 26), "ab      c               d ");
  EXPECT_EQ(s.get_cursor(), (WindowPos{0, 25}));
}

TEST(TextOutput, TabOverwritesWithBlanks) {
  Screen s;
  s.write_text("abcdefghij");
  s.set_cursor(0, 2);
  s.write_text("\t");
  EXPECT_EQ(s.row_text(0).substr(0, 10), "ab      ij");
}

TEST(TextOutput, NewLine) {
  Screen s;
  s.open_window(1, 0x70, 0x71, "", 0, 0, 5, 20);
  s.write_text("abc");
  s.new_line();
  s.write_text("d");
  // The frame shifts the interior by one cell each way, so window position (1,0) is screen
  // position (2,1).
  EXPECT_EQ(s.row_text(2).substr(1, 3), "d  ");
  EXPECT_EQ(s.get_cursor(), (WindowPos{1, 1}));
}

TEST(TextOutput, WriteReal) {
  struct Case {
    double value;
    const char* shown;
  };
  // At most six significant digits are shown: 999999 stays plain, while 1234567 is rounded and
  // takes an exponent.
  const Case cases[] = {{37, "37"},
                        {1e6, "1e+06"},
                        {0, "0"},
                        {0.5, "0.5"},
                        {-2.25, "-2.25"},
                        {123456, "123456"},
                        {1234567, "1.23457e+06"},
                        {999999, "999999"},
                        {1e-5, "1e-05"},
                        {4096.0, "4096"}};
  for (const auto& c : cases) {
    Screen s;
    s.write_real(c.value);
    const std::string expected = c.shown;
    // One cell past the number is compared as well, so surplus digits would fail.
    EXPECT_EQ(s.row_text(0).substr(0, expected.size() + 1), expected + " ") << c.value;
    EXPECT_EQ(s.get_cursor(), (WindowPos{0, int(expected.size())}));
  }
}

}  // namespace
}  // namespace quill
