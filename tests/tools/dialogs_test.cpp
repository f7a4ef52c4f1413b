/*
 * Drives the centred menu, the title screen and the prompt box with scripted keys on a simulated
 * screen, and checks the list functions on plain data. Where a window must be examined while it is
 * up, a test queues a callback with `then`, queues the keys behind it with `type`, and only then
 * calls the dialog, which runs the callback when it comes to read its key. What the callback finds
 * is checked on the spot or kept in a local for later. The list tests compare results with tables
 * and, for removing duplicates, with a slow second implementation.
 */
#include <gtest/gtest.h>
#include <algorithm>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lineinp.hpp"
#include "longmenu.hpp"
#include "platform/base/fatal.hpp"
#include "support/desk.hpp"
#include "support/screen_rows.hpp"
#include "tools/tdoms.hpp"
#include "utilpred.hpp"

namespace quill {
namespace {

using testing::Desk;
using Names = std::vector<std::string>;

// One case of the table below. `name` becomes part of the gtest name, so it must be unique and
// hold only letters, digits and '_'. `menu` is the outer rectangle, frame included, as row,
// column, height and width.
struct Centring {
  const char* name;
  Names items;
  std::string title;
  ScreenRect menu;
};

class CentredMenu : public ::testing::TestWithParam<Centring> {};

TEST_P(CentredMenu, PlacesTheMenuInTheMiddle) {
  const Centring& c = GetParam();
  Desk desk;
  ScreenRect seen;
  // The rectangle has to be read before Enter is delivered, while the menu still has its window
  // open; Enter then takes the first item, hence the result 1.
  desk.keys.then([&] { seen = desk.screen.window_rect(popup_window); }).type("<cr>");
  EXPECT_EQ(centred_menu(desk.console, 20, 30, 30, c.items, c.title), 1);
  EXPECT_EQ(seen, c.menu);
}

Names repeated(int n, std::string item) { return Names(std::size_t(n), item); }

// The expected rectangles follow from the item count n (at most 20), the longest item and the
// title length t: height n + 2, width max(longest, t + 4) + 2, row (22 - n) / 2 and column (80 -
// max(longest, t) - 4) / 2. For "title_moves_the_menu_left", n is 3 and t is 20: height 5, width
// 26, row 9.5 taken as 10, column 28.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CentredMenu,
    ::testing::Values(
        // 32.5 and 8.5 round up to 33 and 9.
        Centring{"half_way_rounds_up", repeated(5, "abcdefghijk"), "Title words", {9, 33, 7, 17}},
        Centring{"whole_numbers_stay", repeated(2, "abcdefghijkl"), "", {10, 32, 4, 14}},
        Centring{"title_longer_than_items", repeated(5, "EDITOR"), "Quillery v1.5", {9, 32, 7, 19}},
        Centring{"title_moves_the_menu_left",
                 repeated(3, "abcdefghij"),
                 "abcdefghijklmnopqrst",
                 {10, 28, 5, 26}},
        Centring{"one_short_item", {"a"}, "", {11, 38, 3, 6}},
        Centring{"rows_capped_at_max", repeated(25, "abcdefghijklmnopqrst"), "", {1, 28, 22, 22}},
        Centring{"confirmation", {" Yes ", " No "}, " Are you sure? ", {10, 31, 4, 21}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CentredMenuResult, PassesChoiceAndEscapeThrough) {
  Desk desk;
  desk.keys.type("<down><down><cr>");
  EXPECT_EQ(centred_menu(desk.console, 20, 30, 30, {"a", "b", "c"}, ""), 3);
  // Escape gives 0 even though the bar has moved to the second item. The same desk serves both
  // calls, so the first menu must have left nothing behind that disturbs the second.
  desk.keys.type("<down><esc>");
  EXPECT_EQ(centred_menu(desk.console, 20, 30, 30, {"a", "b", "c"}, ""), 0);
  EXPECT_EQ(desk.screen.current_window(), 1);
}

TEST(CentredMenuResult, EmptyListFailsWithoutAWindow) {
  Desk desk;
  const auto before = testing::snapshot(desk.screen);
  // An empty list gives no value at all, which a caller can tell from the 0 of an escape. No keys
  // are scripted, so an attempt to read one would end the test with InputExhausted.
  EXPECT_EQ(centred_menu(desk.console, 20, 30, 30, std::vector<std::string>{}, "Title"),
            std::nullopt);
  EXPECT_EQ(testing::snapshot(desk.screen), before);
  EXPECT_FALSE(desk.screen.is_open(popup_window));
}

TEST(TitleScreen, BoxShadowNoticesAndStatus) {
  Desk desk;
  // Set at the end of the callback and tested after the call; without it the test would pass if
  // the callback, and every check in it, were never run.
  bool checked = false;
  desk.keys.then([&] {
    Screen& s = desk.screen;
    EXPECT_EQ(s.current_window(), 28);
    EXPECT_EQ(s.window_rect(28), (ScreenRect{10, 15, 4, 49}));
    // The shadow spans rows 11 to 14 and columns 17 to 64, the box rows 10 to 13 and columns 15 to
    // 63, so only row 14 and column 64 of the shadow show.
    EXPECT_EQ(s.window_rect(shadow_window), (ScreenRect{11, 17, 4, 48}));
    // Double frame in yellow on blue, the title centred in it.
    EXPECT_EQ(s.cell(10, 15), (Cell{201, 0x1E}));
    EXPECT_EQ(s.cell(10, 63), (Cell{187, 0x1E}));
    EXPECT_EQ(s.cell(13, 15), (Cell{200, 0x1E}));
    EXPECT_EQ(s.cell(13, 63), (Cell{188, 0x1E}));
    EXPECT_EQ(s.cell(11, 15), (Cell{186, 0x1E}));
    // The title takes 16 of the 47 columns between the corners. Of the 31 left over, 15 go before
    // it, so it starts at column 15 + 1 + 15 = 31.
    EXPECT_EQ(s.row_text(10).substr(31, 16), " Quillery V 1.5 ");
    EXPECT_EQ(s.cell(10, 31).attr, 0x1E);
    const testing::Rows title_box{
        "╔═══════════════ Quillery V 1.5 ════════════════╗",
        "║ Copyright (C) 2026 the Quillery developers    ║",
        "║            All rights reserved.               ║",
        "╚═══════════════════════════════════════════════╝",
        "                                                 ",
    };
    EXPECT_EQ(testing::drawn_rows(s, 10, 15, 5, 49), title_box);  // and the shadow row
    // The two notices: one blank before the first, twelve before the second,
    // each on its own line of the 47-column interior.
    const std::string first = s.row_text(11).substr(16, 47);
    const std::string second = s.row_text(12).substr(16, 47);
    EXPECT_EQ(first[0], ' ');
    EXPECT_NE(first[1], ' ');
    EXPECT_NE(first.find("Quillery"), std::string::npos) << first;
    EXPECT_EQ(second.substr(0, 12), std::string(12, ' '));
    EXPECT_NE(second[12], ' ');
    EXPECT_NE(second.find("reserved"), std::string::npos) << second;
    for (int c = 16; c < 63; ++c) {
      EXPECT_EQ(s.cell(11, c).attr, 0x19) << c;
      EXPECT_EQ(s.cell(12, c).attr, 0x19) << c;
    }
    // The shadow: below the box and two columns to its right.
    for (int c = 17; c <= 64; ++c) EXPECT_EQ(s.cell(14, c), (Cell{' ', 0})) << c;
    for (int r = 11; r <= 13; ++r) EXPECT_EQ(s.cell(r, 64), (Cell{' ', 0})) << r;
    // These two cells touch the shadow from outside, left of its first column and above its first
    // row, and so must not be black.
    EXPECT_NE(s.cell(14, 16).attr, 0);
    EXPECT_NE(s.cell(10, 64).attr, 0);
    // The whole row is compared, so any rest of the desk's earlier status message would fail here.
    EXPECT_EQ(s.row_text(24), testing::screen_row({{0, " Press the spacebar to continue  "}}));
    checked = true;
  });
  desk.keys.type(" ");
  show_title_screen(desk.console);
  EXPECT_TRUE(checked);
  // The main window covers the title box, which stays open behind it.
  EXPECT_EQ(desk.screen.current_window(), 1);
  EXPECT_EQ(desk.screen.window_order().back(), 1);
  EXPECT_TRUE(desk.screen.is_open(28));
  // This cell lies inside the title box and had attribute 0x19 while the box was in front; 0x70 is
  // the main window's.
  EXPECT_EQ(desk.screen.cell(11, 20).attr, 0x70);
  EXPECT_EQ(desk.keys.pending(), 0u);
}

TEST(TitleScreen, NoticesFitTheInteriorWithoutWrapping) {
  Desk desk;
  desk.keys.then([&] {
    Screen& s = desk.screen;
    // Nothing ran past the second line: the box did not scroll and the
    // cursor stands on the second line after its notice.
    EXPECT_EQ(s.get_cursor().row, 1);
    EXPECT_GT(s.get_cursor().col, 12);
    // The blank that leads the first notice is still at the interior's first column.
    EXPECT_EQ(s.row_text(11)[16], ' ');
  });
  desk.keys.type("x");
  show_title_screen(desk.console);
}

// Any key continues; of a key without a character only the leading 0 is
// taken, and its scan code is the next character read.
TEST(TitleScreen, FunctionKeyLeavesItsScanCode) {
  Desk desk;
  desk.keys.type("<f1>");
  show_title_screen(desk.console);
  EXPECT_EQ(read_char(desk.console), 59);
}

// With no keys scripted, the first read throws, and the dialog must let the exception through
// instead of catching it or waiting on.
TEST(TitleScreen, EndOfInputEndsTheRun) {
  Desk desk;
  EXPECT_THROW(show_title_screen(desk.console), InputExhausted);
}

TEST(PromptBox, ShadowThenInputBox) {
  // Takes no desk, so the state it clears outlives one; clearing it first keeps this test
  // independent of those run before it.
  reset_line_input_state();
  Desk desk;
  bool checked = false;
  desk.keys.then([&] {
    // The box covers rows 10 to 12 and columns 10 to 69. The shadow, one row down, one column
    // right and one column wider, shows in row 13 and columns 70 and 71.
    EXPECT_EQ(desk.screen.window_rect(popup_window), (ScreenRect{10, 10, 3, 60}));
    EXPECT_EQ(desk.screen.window_rect(shadow_window), (ScreenRect{11, 11, 3, 61}));
    EXPECT_EQ(desk.screen.cell(13, 12).attr, 0);   // below the box
    EXPECT_EQ(desk.screen.cell(11, 70).attr, 0);   // right of it
    EXPECT_EQ(desk.screen.cell(10, 11).attr, 25);  // the frame
    EXPECT_EQ(desk.shown_row(0).substr(0, 31), "What word are you looking for? ");
    checked = true;
  });
  desk.keys.type("word<cr>");
  // Only the typed word comes back, without the question shown before it.
  EXPECT_EQ(prompt_box(desk.console, "What word are you looking for? "), "word");
  EXPECT_TRUE(checked);
  // The shadow was current when the input box opened, so it is again now.
  EXPECT_EQ(desk.screen.current_window(), shadow_window);
}

TEST(PromptBox, PlaceShadowMakesItCurrentAndFrontmost) {
  Desk desk;
  place_prompt_shadow(desk.console);
  EXPECT_EQ(desk.screen.current_window(), shadow_window);
  EXPECT_EQ(desk.screen.window_order().back(), shadow_window);
  EXPECT_EQ(desk.screen.window_rect(shadow_window), (ScreenRect{11, 11, 3, 61}));
}

// Items count from 1; 0, negative numbers and numbers past the end give no value. Each case runs
// on a vector and on a TextList, which must agree.
TEST(ListHelpers, NthItem) {
  const Names abc{"a", "b", "c"};
  struct Case {
    int index;
    Names items;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {1, abc, "a"},          {2, abc, "b"},          {3, abc, "c"},
      {4, abc, std::nullopt}, {0, abc, std::nullopt}, {-1, abc, std::nullopt},
      {1, {}, std::nullopt},  {0, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nth_item(c.index, c.items), c.expected) << c.index;
    TextList block;
    for (const auto& item : c.items) block.push_back(item);
    EXPECT_EQ(nth_item(c.index, block), c.expected) << c.index;
  }
}

TEST(ListHelpers, ContainsStringComparesBytes) {
  // A hex escape takes in every hex digit that follows, so "\x82" ends here only because 'n' is
  // not one. Before a letter from a to f the literal would have to be split.
  const Names names{"Alpha", "beta", "", "g\x82nial"};
  EXPECT_TRUE(contains_string(names, "Alpha"));
  EXPECT_TRUE(contains_string(names, "beta"));
  EXPECT_TRUE(contains_string(names, ""));
  EXPECT_TRUE(contains_string(names, "g\x82nial"));
  EXPECT_FALSE(contains_string(names, "alpha"));
  EXPECT_FALSE(contains_string(names, "Alph"));
  EXPECT_FALSE(contains_string(names, "beta "));
  EXPECT_FALSE(contains_string({}, ""));
}

// Which copy survives shows in the order: "a b a c" becomes "b a c", where keeping the first copy
// would give "a b c".
TEST(ListHelpers, RemoveDuplicatesKeepsTheLastOfEqualElements) {
  struct Case {
    Names in, out;
  };
  const Case cases[] = {
      {{"a", "b", "a", "c"}, {"b", "a", "c"}},
      {{}, {}},
      {{"a"}, {"a"}},
      {{"a", "a", "a"}, {"a"}},
      {{"a", "b", "c"}, {"a", "b", "c"}},
      {{"b", "a", "b", "a"}, {"b", "a"}},
      {{"x", "y", "z", "x"}, {"y", "z", "x"}},
      {{"A", "a", "A"}, {"a", "A"}},
      {{"", "a", ""}, {"a", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(remove_duplicates(c.in), c.out);
}

// The walk as first described: an element stays when no later element
// equals it. Quadratic, so only for small lists.
Names keep_last_slowly(const Names& items) {
  Names out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < items.size() && !later; ++j) later = items[j] == items[i];
    if (!later) out.push_back(items[i]);
  }
  return out;
}

TEST(ListHelpers, RemoveDuplicatesAgreesWithTheElementWiseWalk) {
  // The fixed seed makes a failure come back on the next run.
  std::mt19937 random(20261222);
  for (int round = 0; round < 200; ++round) {
    Names items(std::size_t(random() % 40));
    // Eight letters by three digits make 24 possible texts for up to 39 items, so repeats are
    // frequent.
    for (auto& s : items) s = std::string(1, char('a' + random() % 8)) + char('0' + random() % 3);
    EXPECT_EQ(remove_duplicates(items), keep_last_slowly(items));
    // Sorted lists, as the index gives them, take their own path.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(remove_duplicates(items), keep_last_slowly(items));
    // Bytes above 127 sort after ASCII, as the index orders them.
    items.push_back("\xE9" + std::to_string(round % 3));
    // Repeating the last item keeps the list sorted and guarantees an equal pair at its very end.
    items.push_back(items.back());
    EXPECT_EQ(remove_duplicates(items), keep_last_slowly(items));
  }
}

}  // namespace
}  // namespace quill
