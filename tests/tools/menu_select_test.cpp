/*
 * Drives menu_select, the popup list with a bar on one item, with scripted keys, mouse events and
 * pastes. The call runs until a key or a double click ends it, so looks at the open menu are
 * queued as steps between the keys. The result is the item's number counted from 1, 0 for Escape,
 * or an empty optional for an empty list. The geometry cases check windows and cells at opening,
 * the movement cases the view and the bar after a run of keys, and other tests what must stay or
 * come back after closing or an error.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "longmenu.hpp"
#include "platform/base/fatal.hpp"
#include "support/desk.hpp"
#include "support/screen_rows.hpp"
#include "tools/tpreds.hpp"

namespace quill {
namespace {

using testing::Desk;

// Each name is 7 characters long for n up to 99. With an empty title the rows are 7 wide too, so
// they can be compared without padding.
std::vector<std::string> numbered_items(int n) {
  std::vector<std::string> items;
  for (int i = 1; i <= n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Item %02d", i);
    items.push_back(name);
  }
  return items;
}

std::string padded(std::string text, int width) {
  text.resize(std::size_t(width), ' ');
  return text;
}

constexpr int menu_attr = 30;

TEST(MenuSelect, EmptyListFailsWithoutTouchingTheScreen) {
  Desk desk;
  // Queued so that a menu that did read a key would use it up and show in the pending count.
  desk.keys.type("<cr>");
  const auto before = testing::snapshot(desk.screen);
  const auto order = desk.screen.window_order();
  EXPECT_EQ(menu_select(desk.console, 5, 5, 20, menu_attr, menu_attr, std::vector<std::string>{},
                        "Title", 1),
            std::nullopt);
  EXPECT_EQ(testing::snapshot(desk.screen), before);
  EXPECT_EQ(desk.screen.window_order(), order);
  EXPECT_EQ(desk.screen.current_window(), 1);
  EXPECT_EQ(desk.keys.pending(), 1u);  // no key was read
}

struct Geometry {
  const char* name;
  std::vector<std::string> items;
  std::string title;
  int frame_attr, row, col, max_rows;
  // The shadow starts one row down and one column right of the menu, with the same height and one
  // column more width. A menu of 7 columns at column 10 ends at 16, its shadow of 8 at column 11
  // ends at 18, so two columns show.
  ScreenRect menu, shadow;
  int width;  // W, the width of every row
};

class MenuGeometry : public ::testing::TestWithParam<Geometry> {};

TEST_P(MenuGeometry, WindowShadowAndRows) {
  const Geometry& g = GetParam();
  Desk desk;
  bool checked = false;
  desk.keys.then([&] {
    Screen& s = desk.screen;
    EXPECT_EQ(s.current_window(), popup_window);
    EXPECT_EQ(s.window_rect(popup_window), g.menu);
    EXPECT_EQ(s.window_rect(shadow_window), g.shadow);
    // The shadow lies directly behind the menu, both in front of the rest.
    const auto order = s.window_order();
    // Needed before the subtraction below, as size() is unsigned and would wrap with fewer than
    // two windows. A failed ASSERT leaves only this step, but checked then stays false and fails
    // the test at the end.
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[order.size() - 2], shadow_window);
    EXPECT_EQ(order.back(), popup_window);
    EXPECT_EQ(s.interior_rect().width, g.width);
    const int h = min_of(int(g.items.size()), g.max_rows);
    EXPECT_EQ(s.interior_rect().height, h);
    for (int r = 0; r < h; ++r) {
      EXPECT_EQ(desk.shown_row(r), padded(g.items[std::size_t(r)], g.width)) << "row " << r;
      for (int c = 0; c < g.width; ++c)
        EXPECT_EQ(desk.shown_attr(r, c), r == 0 ? reverse_attribute(menu_attr) : menu_attr)
            << "row " << r << " col " << c;
    }
    EXPECT_EQ(s.get_cursor(), (WindowPos{0, 0}));
    // The shadow shows below the menu and in the two columns right of it.
    const ScreenRect m = g.menu;
    EXPECT_EQ(s.cell(m.row + m.height, m.col + 1).attr, 0);
    EXPECT_EQ(s.cell(m.row + 1, m.col + m.width).attr, 0);
    EXPECT_EQ(s.cell(m.row + 1, m.col + m.width + 1).attr, 0);
    EXPECT_NE(s.cell(m.row + m.height, m.col).attr, 0);  // left of the shadow
    checked = true;
  });
  desk.keys.type("<esc>");
  EXPECT_EQ(menu_select(desk.console, g.row, g.col, g.max_rows, menu_attr, g.frame_attr, g.items,
                        g.title, 1),
            0);
  EXPECT_TRUE(checked);
}

// The rows are as wide as the longest item, 5 for Three, or as the title with 4 columns more, 14
// for a title of 10, whichever is larger. A frame adds 2 to the height and to the width, so 20
// rows shown of 25 items give a height of 22; with frame attribute 0 the outer and inner sizes are
// the same.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MenuGeometry,
    ::testing::Values(
        Geometry{
            "framed", {"One", "Two", "Three"}, "", 30, 5, 10, 20, {5, 10, 5, 7}, {6, 11, 5, 8}, 5},
        Geometry{"title_wider_than_items",
                 {"One", "Two", "Three"},
                 "Long title",
                 30,
                 5,
                 10,
                 20,
                 {5, 10, 5, 16},
                 {6, 11, 5, 17},
                 14},
        Geometry{"frameless",
                 {"One", "Two", "Three"},
                 "",
                 0,
                 5,
                 10,
                 20,
                 {5, 10, 3, 5},
                 {6, 11, 3, 6},
                 5},
        Geometry{"more_items_than_rows",
                 numbered_items(25),
                 "",
                 30,
                 1,
                 30,
                 20,
                 {1, 30, 22, 9},
                 {2, 31, 22, 10},
                 7},
        Geometry{
            "max_rows_one", numbered_items(3), "", 30, 3, 3, 1, {3, 3, 3, 9}, {4, 4, 3, 10}, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MenuSelect, TitleIsShownInTheFrame) {
  Desk desk;
  desk.keys.then([&] {
    // Outer width 16, title of 10 centred: columns 13 to 22; the shadow
    // blanks the row below and the column to the right.
    EXPECT_EQ(desk.screen.row_text(5).substr(13, 10), "Long title");
    const testing::Rows menu{
        "┌──Long title──┐ ",
        "│a             │ ",
        "└──────────────┘ ",
        "                 ",
    };
    EXPECT_EQ(testing::drawn_rows(desk.screen, 5, 10, 4, 17), menu);
  });
  desk.keys.type("<cr>");
  EXPECT_EQ(menu_select(desk.console, 5, 10, 20, menu_attr, 25, {"a"}, "Long title", 1), 1);
}

KeyEvent double_click(int row, int col) {
  // A double click is a press event with its flag set, not an action of its own.
  KeyEvent e = KeyEvent::mouse_at(KeyEvent::Mouse::press, row, col);
  e.double_click = true;
  return e;
}

// The wheel moves the bar like Up and Down; a click on an item moves the
// bar to it, and Enter then picks it; a double click picks it at once; a
// click beside the items does nothing.
TEST(MenuSelect, TheMouseMovesTheBar) {
  using Mouse = KeyEvent::Mouse;
  const auto items = numbered_items(30);
  struct Case {
    const char* what;
    std::vector<KeyEvent> mouse;
    int selected;
  };
  // The menu at row 1, column 30: its first item on screen row 2, from
  // column 31 on, 10 rows.
  for (const auto& c : {
           // A press counts from the first item's row: row 6 is 6 - 2 = 4 rows down, item 5, and
           // row 11 is item 10, the last one shown. The wheel acts wherever the pointer is, so
           // position 0, 0 will do, and twelve turns from item 1 give 13.
           Case{"wheel down twice",
                {KeyEvent::mouse_at(Mouse::wheel_down, 0, 0),
                 KeyEvent::mouse_at(Mouse::wheel_down, 0, 0)},
                3},
           Case{"wheel up at the top", {KeyEvent::mouse_at(Mouse::wheel_up, 5, 5)}, 1},
           Case{"wheel past the last row scrolls",
                std::vector(12, KeyEvent::mouse_at(Mouse::wheel_down, 0, 0)), 13},
           Case{"click on the fifth row", {KeyEvent::mouse_at(Mouse::press, 6, 33)}, 5},
           Case{"click, then the wheel",
                {KeyEvent::mouse_at(Mouse::press, 11, 31),
                 KeyEvent::mouse_at(Mouse::wheel_down, 0, 0)},
                11},
           Case{"click on the frame", {KeyEvent::mouse_at(Mouse::press, 1, 33)}, 1},
           Case{"click beside the menu", {KeyEvent::mouse_at(Mouse::press, 6, 10)}, 1},
           Case{"double click on the fifth row: picked without Enter",
                {KeyEvent::mouse_at(Mouse::press, 6, 33), double_click(6, 33),
                 KeyEvent::mouse_at(Mouse::press, 8, 33)},
                5},
           Case{"double click beside the menu", {double_click(6, 10)}, 1},
           Case{"release and drag alone",
                {KeyEvent::mouse_at(Mouse::release, 6, 33), KeyEvent::mouse_at(Mouse::drag, 7, 33)},
                1},
       }) {
    Desk desk;
    for (const auto& event : c.mouse) desk.keys.press(event);
    // Enter is queued behind the mouse events in each case. After the double click on an item it
    // must not be needed, nor may the press on row 8 be read, which would move the bar to item 7
    // and change the result.
    desk.keys.type("<cr>");
    EXPECT_EQ(menu_select(desk.console, 1, 30, 10, menu_attr, menu_attr, items, "", 1), c.selected)
        << c.what;
  }
}

struct Moves {
  const char* name;
  int n, max_rows, initial;
  const char* keys;
  int top_item;  // 1-based item on the first row
  int selected;  // 1-based item under the bar
};

class MenuMoves : public ::testing::TestWithParam<Moves> {};

// Runs the keys, looks at the menu, then confirms with Enter (and, in a
// second run, with F10): both give the selected item.
TEST_P(MenuMoves, ViewAndResult) {
  const Moves& m = GetParam();
  const auto items = numbered_items(m.n);
  const int h = min_of(m.n, m.max_rows);
  for (const char* confirm : {"<cr>", "<f10>"}) {
    SCOPED_TRACE(confirm);
    Desk desk;
    bool checked = false;
    desk.keys.type(m.keys).then([&] {
      // The row of the bar in the window, counted from 0. Outside the visible rows the comparisons
      // below would make no sense, so the ASSERTs end the step and checked stays false.
      const int bar = m.selected - m.top_item;
      ASSERT_GE(bar, 0);
      ASSERT_LT(bar, h);
      for (int r = 0; r < h; ++r) {
        EXPECT_EQ(desk.shown_row(r), items[std::size_t(m.top_item - 1 + r)]) << "row " << r;
        EXPECT_EQ(desk.shown_attr(r, 0), r == bar ? reverse_attribute(menu_attr) : menu_attr)
            << "row " << r;
        // Column 6 is the last of the 7, so the bar is checked at both ends of the row.
        EXPECT_EQ(desk.shown_attr(r, 6), r == bar ? reverse_attribute(menu_attr) : menu_attr)
            << "row " << r;
      }
      EXPECT_EQ(desk.screen.get_cursor(), (WindowPos{bar, 0}));
      checked = true;
    });
    desk.keys.type(confirm);
    EXPECT_EQ(
        menu_select(desk.console, 1, 30, m.max_rows, menu_attr, menu_attr, items, "", m.initial),
        m.selected);
    EXPECT_TRUE(checked);
  }
}

std::string times(const char* key, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += key;
  return out;
}

// Moves keeps only a pointer, so these strings must live as long as the tests; c_str() of a
// temporary would dangle. From the first item, 19 steps reach the bottom of 20 rows and the 20th
// scrolls. The two strings that begin with End do the same upwards from item 25.
const std::string down19 = times("<down>", 19);
const std::string down20 = times("<down>", 20);
const std::string end_up19 = "<end>" + times("<up>", 19);
const std::string end_up20 = "<end>" + times("<up>", 20);

INSTANTIATE_TEST_SUITE_P(OneItem, MenuMoves,
                         ::testing::Values(Moves{"none", 1, 20, 1, "", 1, 1},
                                           Moves{"every_movement", 1, 20, 1,
                                                 "<up><down><pgup><pgdn><home><end><down><up>", 1,
                                                 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The list is shorter than the 20 rows, so PgUp and PgDn stop at its ends and the first row stays
// item 1. The last case moves down once first, so that a stray key that moved the bar either way
// would show.
INSTANTIATE_TEST_SUITE_P(
    ThreeItems, MenuMoves,
    ::testing::Values(Moves{"end", 3, 20, 1, "<end>", 1, 3},
                      Moves{"pgup_from_last", 3, 20, 1, "<end><pgup>", 1, 1},
                      Moves{"pgdn_from_first", 3, 20, 1, "<pgdn>", 1, 3},
                      Moves{"down_stops_at_last", 3, 20, 1, "<down><down><down><down>", 1, 3},
                      Moves{"up_stops_at_first", 3, 20, 1, "<up>", 1, 1},
                      Moves{"down_then_up", 3, 20, 1, "<down><down><up>", 1, 2},
                      Moves{"home", 3, 20, 1, "<end><home>", 1, 1},
                      Moves{"other_keys_change_nothing", 3, 20, 1,
                            "<down><left><right><tab>x<ins><del><f1><s-f10><c-pgdn><bs><f11>", 1,
                            2}),
    [](const auto& info) { return std::string(info.param.name); });

// End puts item 25 on the bottom row, so the first row shows 25 - 20 + 1 = 6. PgUp and PgDn move
// the bar by 19, one less than the rows. PgDn from item 3 gives 22 and scrolls just enough to show
// it, first row 3; from 20 it would give 39 and stops at 25. PgUp from 23 gives 4, which becomes
// the first row.
INSTANTIATE_TEST_SUITE_P(
    TwentyFiveItems, MenuMoves,
    ::testing::Values(Moves{"down_to_bottom_row", 25, 20, 1, down19.c_str(), 1, 20},
                      Moves{"down_past_bottom_scrolls", 25, 20, 1, down20.c_str(), 2, 21},
                      Moves{"end", 25, 20, 1, "<end>", 6, 25},
                      Moves{"end_then_home", 25, 20, 1, "<end><home>", 1, 1},
                      Moves{"down_on_last_changes_nothing", 25, 20, 1, "<end><down>", 6, 25},
                      Moves{"up_to_top_row", 25, 20, 1, end_up19.c_str(), 6, 6},
                      Moves{"up_past_top_scrolls", 25, 20, 1, end_up20.c_str(), 5, 5},
                      Moves{"pgdn_from_top_row", 25, 20, 1, "<pgdn>", 1, 20},
                      Moves{"pgdn_past_the_end", 25, 20, 1, "<pgdn><pgdn>", 6, 25},
                      Moves{"pgup_from_bottom_row", 25, 20, 1, "<end><pgup>", 6, 6},
                      Moves{"pgup_past_the_start", 25, 20, 1, "<end><pgup><pgup>", 1, 1},
                      Moves{"pgdn_from_middle", 25, 20, 1, "<down><down><pgdn>", 3, 22},
                      Moves{"pgup_from_middle", 25, 20, 1, "<end><up><up><pgup>", 4, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Values below 1 count as 1 and values past the list as its last item. An initial item below the
// window comes in on the bottom row: 22 gives a first row of 22 - 20 + 1 = 3.
INSTANTIATE_TEST_SUITE_P(InitialSelection, MenuMoves,
                         ::testing::Values(Moves{"zero_starts_on_first", 25, 20, 0, "", 1, 1},
                                           Moves{"negative_starts_on_first", 25, 20, -3, "", 1, 1},
                                           Moves{"within_window", 25, 20, 5, "", 1, 5},
                                           Moves{"last_visible_row", 25, 20, 20, "", 1, 20},
                                           Moves{"beyond_window_on_bottom_row", 25, 20, 22, "", 3,
                                                 22},
                                           Moves{"beyond_list_on_last", 25, 20, 30, "", 6, 25},
                                           Moves{"beyond_short_list", 3, 20, 9, "", 1, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// With one row the page step, rows less one, is 0, so PgUp and PgDn stay on the item; Down still
// moves by one and scrolls.
INSTANTIATE_TEST_SUITE_P(OneRow, MenuMoves,
                         ::testing::Values(Moves{"down_scrolls", 3, 1, 1, "<down>", 2, 2},
                                           Moves{"pgdn_does_not_move", 3, 1, 1, "<pgdn>", 1, 1},
                                           Moves{"pgup_does_not_move", 3, 1, 1, "<end><pgup>", 3,
                                                 3},
                                           Moves{"end", 3, 1, 1, "<end>", 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MenuSelect, EscapeGivesZeroWhereverTheBarStands) {
  for (const char* keys : {"<esc>", "<down><down><esc>", "<end><esc>"}) {
    Desk desk;
    desk.keys.type(keys);
    EXPECT_EQ(menu_select(desk.console, 1, 30, 20, menu_attr, menu_attr, numbered_items(25), "", 1),
              0)
        << keys;
  }
}

// A paste picks nothing and moves nothing, whatever it holds: all of it goes,
// and the keys pressed after it act as usual.
TEST(MenuSelect, PasteIsIgnoredWhole) {
  struct Case {
    const char* name;
    std::string pasted;
    const char* after;
    int result;
  };
  // In the second case a pasted line break taken as Enter would pick item 1 instead of 2.
  const Case cases[] = {
      {"line_breaks", "a\nb\n", "<cr>", 1},
      {"line_break_after_moving", "\n", "<down><cr>", 2},
      {"text_then_escape_key", "abc", "<esc>", 0},
      {"large", std::string(100000, '\n'), "<down><down><cr>", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Desk desk;
    desk.keys.paste(c.pasted).type(c.after);
    EXPECT_EQ(menu_select(desk.console, 1, 30, 20, menu_attr, menu_attr, numbered_items(5), "", 1),
              c.result);
    // In the first case the result would be 1 even if a pasted line break had acted as Enter. The
    // count tells them apart, since the pressed Enter would then be left unread.
    EXPECT_EQ(desk.keys.pending(), 0u);
  }
}

TEST(MenuSelect, PasteLeavesTheBarWhereItWas) {
  Desk desk;
  std::string shown;
  int bar = 0, below = 0;
  desk.keys.type("<down>").paste("\n\n").then([&] {
    // Copied out here, because the menu's window is gone when the expectations are checked.
    shown = desk.shown_row(1);
    bar = desk.shown_attr(1, 0);
    below = desk.shown_attr(2, 0);
  });
  desk.keys.type("<esc>");
  menu_select(desk.console, 1, 30, 20, menu_attr, menu_attr, numbered_items(5), "", 1);
  EXPECT_EQ(shown, padded("Item 02", 7));
  EXPECT_EQ(bar, reverse_attribute(menu_attr));
  EXPECT_EQ(below, menu_attr);
}

TEST(MenuSelect, RowsAreRewrittenOnlyWhenTheViewScrolls) {
  Desk desk;
  const auto items = numbered_items(25);
  // A mark over the text of row 5. Moves within the view change attributes and leave it standing;
  // a rewrite of the rows would remove it.
  desk.keys.then([&] { desk.screen.write_field(5, 0, 3, "###"); })
      .type("<down><left><up><down><f1>")
      .then([&] { EXPECT_EQ(desk.shown_row(5).substr(0, 3), "###"); })
      .type("<pgdn>")  // aims past the bottom row: the view scrolls
      .then([&] {
        EXPECT_EQ(desk.shown_row(0), "Item 02");
        EXPECT_EQ(desk.shown_row(5), "Item 07");
      })
      .type("<cr>");
  // The keys before PgDn leave the bar on item 2, so the aim is 2 + 19 = 21, the first row becomes
  // item 2 and row 5 item 7.
  EXPECT_EQ(menu_select(desk.console, 1, 30, 20, menu_attr, menu_attr, items, "", 1), 21);
}

TEST(MenuSelect, ScrollingUpMovesTheRowsDown) {
  Desk desk;
  const auto items = numbered_items(25);
  desk.keys.type("<end>" + times("<up>", 20))
      .then([&] {
        for (int r = 0; r < 20; ++r) EXPECT_EQ(desk.shown_row(r), items[std::size_t(4 + r)]);
      })
      .type("<cr>");
  EXPECT_EQ(menu_select(desk.console, 1, 30, 20, menu_attr, menu_attr, items, "", 1), 5);
}

TEST(MenuSelect, IgnoredKeyRepaintsTheBarOnItsRow) {
  Desk desk;
  // Down leaves the bar on row 1, where the step then paints it away with the plain attribute.
  // Left moves nothing, yet the bar has to be painted again.
  desk.keys.type("<down>")
      .then([&] { desk.screen.paint_field(1, 0, 7, menu_attr); })  // bar wiped
      .type("<left>")
      .then([&] {
        EXPECT_EQ(desk.shown_attr(1, 0), reverse_attribute(menu_attr));
        EXPECT_EQ(desk.shown_attr(1, 6), reverse_attribute(menu_attr));
      })
      .type("<cr>");
  EXPECT_EQ(menu_select(desk.console, 1, 30, 20, menu_attr, menu_attr, numbered_items(3), "", 1),
            2);
}

TEST(MenuSelect, ClosingRestoresThePreviousWindowAndLeavesTheShadow) {
  for (const char* keys : {"<cr>", "<esc>", "<f10>"}) {
    SCOPED_TRACE(keys);
    Desk desk;
    desk.screen.set_cursor(3, 4);
    const auto before = testing::snapshot(desk.screen);
    const auto order = desk.screen.window_order();
    desk.keys.type(keys);
    menu_select(desk.console, 5, 10, 20, menu_attr, menu_attr, {"One", "Two"}, "T", 1);
    EXPECT_FALSE(desk.screen.is_open(popup_window));
    EXPECT_EQ(desk.screen.current_window(), 1);
    EXPECT_EQ(desk.screen.window_order(), order);  // main window in front again
    // The shadow window keeps the place it was given for this menu, but behind the main window, so
    // the screen looks as before. The title T makes the rows 1 + 4 = 5 wide, the menu 7 and the
    // shadow 8.
    EXPECT_EQ(desk.screen.window_rect(shadow_window), (ScreenRect{6, 11, 4, 8}));
    EXPECT_EQ(desk.screen.get_cursor(), (WindowPos{3, 4}));
    EXPECT_EQ(testing::snapshot(desk.screen), before);
  }
}

TEST(MenuSelect, ReselectsTheBareScreenWhenNoWindowWasCurrent) {
  Desk desk;
  // Window 0 is the bare screen. Selecting it again at the end does not bring the main window to
  // the front, which is why the shadow stays in sight here and is covered in the test above.
  desk.screen.select_window(0);
  desk.keys.type("<cr>");
  EXPECT_EQ(menu_select(desk.console, 5, 10, 20, menu_attr, menu_attr, {"One"}, "", 1), 1);
  EXPECT_EQ(desk.screen.current_window(), 0);
  // The shadow, in front of the main window now, stays visible.
  EXPECT_EQ(desk.screen.cell(8, 12).attr, 0);
}

TEST(MenuSelect, WithoutTheShadowWindowTheProgramStops) {
  // The shadow window has to be open before the menu is called: menu_select does not make one, but
  // stops with no_such_window.
  Desk desk(/*with_shadow=*/false);
  desk.keys.type("<cr>");
  try {
    menu_select(desk.console, 5, 10, 20, menu_attr, menu_attr, {"One"}, "", 1);
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), error::no_such_window);
  }
}

// A menu pulled back against the bottom edge leaves its shadow one row off
// the screen, which the window services refuse.
TEST(MenuSelect, MenuPulledBackAgainstTheEdgeLosesItsShadow) {
  Desk desk;
  desk.keys.type("<cr>");
  try {
    // Three items and a frame are 5 rows high, so row 23 becomes 25 - 5 = 20. The shadow, one row
    // lower, would take rows 21 to 25, and the last row of the screen is 24.
    menu_select(desk.console, 23, 10, 20, menu_attr, menu_attr, {"One", "Two", "Three"}, "", 1);
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), error::bad_place_window);
  }
  // The error comes after the popup was placed and nothing closes it, so the menu window is still
  // open at its pulled-back place.
  EXPECT_EQ(desk.screen.window_rect(popup_window), (ScreenRect{20, 10, 5, 7}));
}

}  // namespace
}  // namespace quill
