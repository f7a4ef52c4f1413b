/*
 * Checks the status line by driving a fresh Screen through show, set and remove calls, then
 * reading the character cells back. Row 24, the last of 25, must hold the text in one attribute
 * across all 80 columns. The tests also require that the current window, its cursor and whatever
 * lay beneath survive these calls. Setting or removing only works between a show and its remove.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/base/fatal.hpp"
#include "platform/screen/screen.hpp"
#include "support/screen_rows.hpp"
#include "tools/status.hpp"

namespace quill {
namespace {

using testing::screen_row;

// Yields 0 when nothing is thrown, so a call that wrongly succeeds fails the comparison with the
// expected code. Exceptions of other types pass through to the test framework.
int error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const PlatformError& e) {
    return e.code();
  }
  return 0;
}

// Builds the expected row by cutting to 80 characters, then padding with blanks: "a" becomes "a"
// plus 79 spaces, and 84 characters lose their last four. Padding cells must carry the attribute
// too.
void expect_status_row(const Screen& s, const std::string& text, int attr = 14) {
  std::string row = text.substr(0, std::min<std::size_t>(text.size(), 80));
  row.resize(80, ' ');
  EXPECT_EQ(s.row_text(24), row);
  for (int c = 0; c < 80; ++c) EXPECT_EQ(s.cell(24, c).attr, attr) << c;
}

TEST(StatusLine, ShowOpensWindow83OnTheLastRow) {
  Screen s;
  show_status_line(s, 14, " Press any key to begin");
  EXPECT_TRUE(s.is_open(status_window));
  EXPECT_EQ(s.window_rect(status_window), (ScreenRect{24, 0, 1, 80}));
  expect_status_row(s, " Press any key to begin");
  EXPECT_EQ(s.current_window(), 0);  // the bare screen was current
  EXPECT_EQ(s.row_text(23), std::string(80, ' '));
}

TEST(StatusLine, TextIsCutAndPadded) {
  const std::string eighty(80, 'x');
  const std::string long_text = std::string(80, 'y') + "TAIL";
  for (const std::string& text : {std::string(), std::string("a"), eighty, long_text}) {
    Screen s;
    // The earlier text makes leftovers visible: an empty or one-letter replacement must blank out
    // the rest.
    show_status_line(s, 14, "something else first");
    set_status_text(s, text);
    expect_status_row(s, text);
    Screen t;
    show_status_line(t, 0x4E, text);
    expect_status_row(t, text, 0x4E);
  }
}

TEST(StatusLine, ChangesLeaveTheCurrentWindowAsItWas) {
  Screen s;
  // Covers rows 0 to 23, leaving row 24 free.
  s.open_window(1, 0x70, 0x71, "", 0, 0, 24, 80);
  s.write_text("hello");
  const auto main_rows = testing::snapshot(s).rows;
  show_status_line(s, 14, "one");
  EXPECT_EQ(s.current_window(), 1);
  EXPECT_EQ(s.get_cursor(), (WindowPos{0, 5}));
  set_status_text(s, "two");
  EXPECT_EQ(s.current_window(), 1);
  EXPECT_EQ(s.get_cursor(), (WindowPos{0, 5}));
  expect_status_row(s, "two");
  for (int r = 0; r < 24; ++r) EXPECT_EQ(s.row_text(r), main_rows[std::size_t(r)]) << r;
  // Writing on goes on from the same place.
  s.write_text("!");
  // Window position (0, 0) lies at screen row 1, column 1, hence the offset.
  EXPECT_EQ(s.row_text(1).substr(1, 6), "hello!");
  remove_status_line(s);
  EXPECT_EQ(s.current_window(), 1);
  EXPECT_EQ(s.get_cursor(), (WindowPos{0, 6}));
}

TEST(StatusLine, RemoveRestoresWhatWasBeneath) {
  Screen s;
  s.set_cursor(24, 0);
  // Non-blank text here tells restoring the row apart from merely clearing it.
  s.write_field(24, 0, 80, "bare screen text");
  const auto before = testing::snapshot(s);
  show_status_line(s, 14, "status");
  remove_status_line(s);
  EXPECT_FALSE(s.is_open(status_window));
  EXPECT_EQ(testing::snapshot(s), before);
}

TEST(StatusLine, MissingStatusWindowStopsTheProgram) {
  Screen s;
  EXPECT_EQ(error_of([&] { set_status_text(s, "x"); }), error::no_such_window);
  EXPECT_EQ(error_of([&] { remove_status_line(s); }), error::no_such_window);
  show_status_line(s, 14, "x");
  remove_status_line(s);
  EXPECT_EQ(error_of([&] { set_status_text(s, "x"); }), error::no_such_window);
  EXPECT_EQ(error_of([&] { remove_status_line(s); }), error::no_such_window);
}

TEST(StatusLine, OtherWindowsCoverItOnlyWhereTheyLie) {
  Screen s;
  show_status_line(s, 14, "status");
  s.open_window(81, 0x1E, 0x19, "", 5, 5, 10, 20);
  s.place_window(10, 20, 14, 20);  // down to row 23
  s.close_window();
  expect_status_row(s, "status");
  // This window covers row 24 as well, so the new text must stay hidden until it closes.
  s.open_window(5, 0x00, 0, "", 0, 0, 25, 80);
  set_status_text(s, "changed behind");
  EXPECT_EQ(s.row_text(24), std::string(80, ' '));
  EXPECT_EQ(s.current_window(), 5);
  s.close_window();
  expect_status_row(s, "changed behind");
}

}  // namespace
}  // namespace quill
