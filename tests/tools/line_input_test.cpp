/*
 * Drives line_input, the one-line prompt box, with scripted keys and checks the text it gives
 * back, the cursor, the visible cells and the screen after closing. A step added with then runs
 * between the queued keys, so a test can look at the box while it is open. Steps and keys are
 * queued before the call, because line_input runs until a key ends it. The insert mode and the
 * last line state live on after a call, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lineinp.hpp"
#include "longmenu.hpp"
#include "platform/base/fatal.hpp"
#include "support/desk.hpp"
#include "support/screen_rows.hpp"

namespace quill {
namespace {

using testing::Desk;

// Every test starts as the program does: overwrite mode.
class LineInput : public ::testing::Test {
 protected:
  void SetUp() override { reset_line_input_state(); }
  void TearDown() override { reset_line_input_state(); }
};

// A narrow box for the editing cases: prompt "> " (PLen 2), Width 10, so the
// field is 8 columns, 2 to 9.
constexpr int narrow_width = 10;
const std::string narrow_prompt = "> ";

// An empty optional means Escape; Enter and F10 give the text, which may itself be empty.
std::optional<std::string> narrow_input(Desk& desk, const std::string& initial) {
  return line_input(desk.console, 5, 5, narrow_width, 30, 25, narrow_prompt, initial);
}

TEST_F(LineInput, PromptBoxGeometry) {
  Desk desk;
  const std::string prompt = "What File do you want to edit? ";
  // Set inside the step: without it, a step that never ran would leave its expectations unchecked
  // and the test would still pass.
  bool checked = false;
  desk.keys.then([&] {
    Screen& s = desk.screen;
    EXPECT_EQ(s.current_window(), popup_window);
    // The box is asked for 58 interior columns and the frame adds one cell on each side, so it has
    // 60 columns and 3 rows. Its last corner is at row 10 + 3 - 1 = 12 and column 10 + 60 - 1 =
    // 69.
    EXPECT_EQ(s.window_rect(popup_window), (ScreenRect{10, 10, 3, 60}));
    EXPECT_EQ(s.cell(10, 10), (Cell{218, 25}));
    EXPECT_EQ(s.cell(12, 69), (Cell{217, 25}));
    EXPECT_EQ(s.row_text(11).substr(11, prompt.size()), prompt);
    const testing::Rows box{
        "┌──────────────────────────────────────────────────────────┐",
        "│What File do you want to edit?                            │",
        "└──────────────────────────────────────────────────────────┘",
    };
    EXPECT_EQ(testing::drawn_rows(s, 10, 10, 3, 60), box);
    for (int c = 11; c < 69; ++c) EXPECT_EQ(s.cell(11, c).attr, 30) << c;
    EXPECT_EQ(s.get_cursor(), (WindowPos{0, int(prompt.size())}));
    EXPECT_EQ(s.hardware_cursor(), (ScreenPos{11, 11 + int(prompt.size())}));
    checked = true;
  });
  desk.keys.type("<cr>");
  // Enter on an empty line gives an optional that holds an empty string, which does not equal the
  // empty optional given for Escape.
  EXPECT_EQ(line_input(desk.console, 10, 10, 58, 30, 25, prompt, ""), "");
  EXPECT_TRUE(checked);
}

struct Box {
  const char* name;
  int row, col, width, frame_attr;
  ScreenRect rect;
};

class LineInputBox : public LineInput, public ::testing::WithParamInterface<Box> {};

TEST_P(LineInputBox, WindowPlacement) {
  const Box& b = GetParam();
  Desk desk;
  ScreenRect seen;
  // The rectangle is copied while the box is open, since the window is closed by the time
  // line_input returns.
  desk.keys.then([&] { seen = desk.screen.window_rect(popup_window); }).type("<cr>");
  line_input(desk.console, b.row, b.col, b.width, 30, b.frame_attr, "? ", "");
  EXPECT_EQ(seen, b.rect);
}

// A frame attribute of 0 means no frame, so the box is one row high and exactly as wide as asked.
// The screen has 25 rows and 80 columns: a framed box at row 23, column 30 would need 23 + 3 = 26
// rows and 30 + 60 = 90 columns, so it moves to row 22 and column 20.
INSTANTIATE_TEST_SUITE_P(
    Boxes, LineInputBox,
    ::testing::Values(Box{"framed", 10, 10, 58, 25, {10, 10, 3, 60}},
                      Box{"frameless", 5, 5, 30, 0, {5, 5, 1, 30}},
                      Box{"pulled_back_up_and_left", 23, 30, 58, 25, {22, 20, 3, 60}},
                      Box{"frameless_on_last_row", 24, 0, 80, 0, {24, 0, 1, 80}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Edit {
  const char* name;
  std::string initial;
  bool insert;  // insert mode before the input
  const char* keys;
  // Can hold more than was typed: the cursor may go past the end, and a character typed there
  // fills the gap with blanks. ab leaves position 2, Ctrl-Right makes it 7, and c then gives ab,
  // five blanks and c.
  std::string text;   // the text given back after Enter
  int cursor;         // cursor column before Enter
  std::string field;  // the 8 field cells before Enter
};

class LineInputEdits : public LineInput, public ::testing::WithParamInterface<Edit> {};

TEST_P(LineInputEdits, TextCursorAndField) {
  const Edit& e = GetParam();
  Desk desk;
  // Insert mode is set here through the keys: a first input presses Ins and Enter, and the mode
  // carries over to the input under test.
  if (e.insert) {
    desk.keys.type("<ins><cr>");
    narrow_input(desk, "");
    ASSERT_TRUE(line_input_insert_mode());
  }
  bool checked = false;
  // The step stands after the keys and before Enter, so it sees the box with all edits done. It
  // also counts as a moment with no key waiting, which makes line_input draw the field; without it
  // the cells could be stale.
  desk.keys.type(e.keys)
      .then([&] {
        EXPECT_EQ(desk.screen.get_cursor(), (WindowPos{0, e.cursor}));
        EXPECT_EQ(desk.shown_row(0), narrow_prompt + e.field);
        checked = true;
      })
      .type("<cr>");
  EXPECT_EQ(narrow_input(desk, e.initial), e.text);
  EXPECT_TRUE(checked);
}

// The cursor column is 2 + position - scroll, kept within 2 to 9. Ten typed characters give
// position 10, so the scroll is 3, the cursor is at 9 and the field shows defghij and a blank.
// Ctrl-Left and Ctrl-Right move by 5: over abc one Ctrl-Right gives column 7, a second gives
// position 10, and the scroll of 3 hides the whole text. A character as first key replaces the
// initial text, while after a key such as Right or Home it is edited.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineInputEdits,
    ::testing::Values(
        Edit{"enter_at_once_keeps_initial", "abc", false, "", "abc", 2, "abc     "},
        Edit{"first_char_replaces_initial", "abc", false, "x", "x", 3, "x       "},
        Edit{"first_char_replaces_in_insert_mode", "abc", true, "x", "x", 3, "x       "},
        Edit{"right_then_char_overwrites", "abc", false, "<right>x", "axc", 4, "axc     "},
        Edit{"right_then_char_inserts", "abc", true, "<right>x", "axbc", 4, "axbc    "},
        Edit{"home_then_char_overwrites", "", false, "abc<home>X", "Xbc", 3, "Xbc     "},
        Edit{"overwrites_the_last_character", "abc", false, "<end><left>x", "abx", 5, "abx     "},
        Edit{"inserts_before_the_last_character", "abc", true, "<end><left>x", "abxc", 5,
             "abxc    "},
        Edit{"overwrite_at_the_end_appends", "abc", false, "<end>x", "abcx", 6, "abcx    "},
        Edit{"home_then_char_inserts", "", true, "abc<home>X", "Xabc", 3, "Xabc    "},
        Edit{"ins_switches_mode_midway", "", false, "ab<home><ins>X", "Xab", 3, "Xab     "},
        Edit{"blanks_fill_up_to_the_cursor", "", false, "ab<right><right>c", "ab  c", 7,
             "ab  c   "},
        Edit{"backspace_at_field_start", "abc", false, "<bs>", "abc", 2, "abc     "},
        Edit{"backspace_deletes_left", "", false, "abc<bs>", "ab", 4, "ab      "},
        Edit{"backspace_in_the_middle", "", false, "abc<left><bs>", "ac", 3, "ac      "},
        Edit{"del_under_cursor", "abc", false, "<home><del>", "bc", 2, "bc      "},
        Edit{"del_at_end_does_nothing", "", false, "abc<del>", "abc", 5, "abc     "},
        Edit{"del_beyond_end_does_nothing", "", false, "abc<right><right><del>", "abc", 7,
             "abc     "},
        Edit{"typing_scrolls_past_the_field", "", false, "abcdefghij", "abcdefghij", 9, "defghij "},
        Edit{"end_on_short_text", "abc", false, "<end>", "abc", 5, "abc     "},
        Edit{"end_on_text_one_short_of_field", "abcdefg", false, "<end>", "abcdefg", 9, "abcdefg "},
        Edit{"end_on_text_as_long_as_field", "abcdefgh", false, "<end>", "abcdefgh", 9, "bcdefgh "},
        Edit{"end_on_long_text", "abcdefghijkl", false, "<end>", "abcdefghijkl", 9, "fghijkl "},
        Edit{"home_after_scrolling", "", false, "abcdefghij<home>", "abcdefghij", 2, "abcdefgh"},
        Edit{"left_at_field_start_shows_one_more", "abcdefghijkl", false,
             "<end><left><left><left><left><left><left><left><left>", "abcdefghijkl", 2,
             "efghijkl"},
        Edit{"ctrl_left_at_field_start_stops_at_text_start", "abcdefghijkl", false,
             "<end><left><left><left><left><left><left><left><c-left>", "abcdefghijkl", 2,
             "abcdefgh"},
        Edit{"ctrl_left_at_field_start_moves_five", "abcdefghijklmn", false,
             "<end><left><left><left><left><left><left><left><c-left>", "abcdefghijklmn", 2,
             "cdefghij"},
        Edit{"ctrl_left_inside_field", "", false, "abcdefg<c-left>", "abcdefg", 4, "abcdefg "},
        Edit{"ctrl_right_inside_field", "abc", false, "<c-right>", "abc", 7, "abc     "},
        Edit{"ctrl_right_past_the_field", "abc", false, "<c-right><c-right>", "abc", 9, "        "},
        Edit{"char_far_beyond_the_end", "", false, "ab<c-right>c", "ab     c", 9, "b     c "},
        Edit{"backspace_at_field_start_when_scrolled", "abcdefghijkl", false,
             "<end><left><left><left><left><left><left><left><bs>", "abcdefghijkl", 2, "fghijkl "},
        Edit{"ctrl_backspace_empties", "abc", false, "<right><c-bs>", "", 2, "        "},
        Edit{"f8_restores_initial", "abc", false, "xy<f8>", "abc", 2, "abc     "},
        Edit{"f8_restores_scrolled_initial", "abcdefghijkl", false, "<end>x<f8>", "abcdefghijkl", 2,
             "abcdefgh"},
        Edit{"f8_with_empty_initial_does_nothing", "", false, "xy<f8>", "xy", 4, "xy      "},
        Edit{"control_characters_are_text", "", false, "a<c-a>b",
             "a\x01"
             "b",
             5,
             "a\x01"
             "b     "},
        Edit{"ignored_keys", "", false,
             "ab<tab><c-c><up><down><pgup><pgdn><f1><f2><f9><s-f1><c-home><s-tab>", "ab", 4,
             "ab      "},
        Edit{"non_char_first_key_keeps_initial", "abc", false, "<home>x", "xbc", 3, "xbc     "},
        Edit{"ignored_first_key_keeps_initial", "abc", true, "<up>x", "xabc", 3, "xabc    "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineInput, F10AcceptsLikeEnter) {
  Desk desk;
  desk.keys.type("abc<f10>");
  EXPECT_EQ(narrow_input(desk, "zz"), "abc");
}

// A paste types its characters up to its first line break; the rest goes,
// and only a key pressed accepts the input.
TEST_F(LineInput, PasteTypesUpToItsFirstLineBreak) {
  struct Case {
    const char* name;
    const char* before;
    std::string pasted;
    const char* after;
    std::optional<std::string> result;
  };
  // In the case with Ins, c-bs first empties the initial text, and ab with Left leaves the cursor
  // on b, so the pasted XY goes between: aXYb. A paste that starts with a line break types
  // nothing, so it does not replace the initial text either.
  const Case cases[] = {
      {"line_break_never_accepts", "", "name\nmore", "<cr>", "name"},
      {"rest_dropped_then_typing_goes_on", "", "ab\ncd\n", "x<cr>", "abx"},
      {"leading_line_break_types_nothing", "", "\nabc", "<f10>", "init"},
      {"overwrites_from_the_cursor", "ab<left>", "XY\nZ", "<cr>", "aXY"},
      {"inserts_at_the_cursor", "<ins><c-bs>ab<left>", "XY\nZ", "<cr>", "aXYb"},
      {"first_pasted_character_replaces_the_initial", "", "pq", "<cr>", "pq"},
      {"escape_after_a_paste", "", "abc\n", "<esc>", std::nullopt},
      {"tab_left_out", "", "a\tb", "<cr>", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, and one case turns insert mode on, so the state is reset
    // before each case.
    reset_line_input_state();
    Desk desk;
    desk.keys.type(c.before).paste(c.pasted).type(c.after);
    EXPECT_EQ(line_input(desk.console, 10, 10, 58, 30, 25, "Name? ", "init"), c.result);
    EXPECT_EQ(desk.keys.pending(), 0u);
  }
}

TEST_F(LineInput, PasteStopsAtTheStringLimit) {
  Desk desk;
  // The paste is ten characters too long and stops at max_string. The typed z is still added, so
  // the limit binds the paste and not the key, and the result has max_string + 1 characters.
  desk.keys.paste(std::string(Screen::max_string + 10, 'a') + "\nb").type("z<cr>");
  const auto result = line_input(desk.console, 10, 10, 58, 30, 25, "Name? ", "");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->size(), Screen::max_string + 1);
  EXPECT_EQ(result->back(), 'z');
}

TEST_F(LineInput, BlanksAreGivenBackUntrimmed) {
  Desk desk;
  desk.keys.type(" a <cr>");
  EXPECT_EQ(narrow_input(desk, ""), " a ");
}

TEST_F(LineInput, EscapeFailsAfterClosingTheWindow) {
  for (const char* keys : {"<esc>", "abc<esc>", "<end><c-bs><esc>"}) {
    SCOPED_TRACE(keys);
    Desk desk;
    desk.screen.set_cursor(2, 7);
    const auto before = testing::snapshot(desk.screen);
    const auto order = desk.screen.window_order();
    desk.keys.type(keys);
    EXPECT_EQ(narrow_input(desk, "abc"), std::nullopt);
    EXPECT_FALSE(desk.screen.is_open(popup_window));
    EXPECT_EQ(desk.screen.current_window(), 1);
    EXPECT_EQ(desk.screen.window_order(), order);
    EXPECT_EQ(desk.screen.get_cursor(), (WindowPos{2, 7}));
    EXPECT_EQ(testing::snapshot(desk.screen), before);
  }
}

TEST_F(LineInput, LineStateStaysBehindAfterTheInput) {
  Desk desk;
  desk.keys.type("abcdefghij<esc>");
  EXPECT_EQ(narrow_input(desk, ""), std::nullopt);
  // The state holds the text and how many characters have scrolled off on the left: 10 typed
  // characters with 7 of them in the field before the cursor leave 10 - 7 = 3. Escape does not
  // clear it.
  EXPECT_EQ(line_input_last_state(), (LineInputState{"abcdefghij", 3}));
  desk.keys.type("<cr>");
  narrow_input(desk, "new");  // set afresh at the start of the next input
  EXPECT_EQ(line_input_last_state(), (LineInputState{"new", 0}));
}

TEST_F(LineInput, AcceptingAlsoClosesAndReselects) {
  Desk desk;
  const auto before = testing::snapshot(desk.screen);
  desk.keys.type("hello<cr>");
  EXPECT_EQ(narrow_input(desk, ""), "hello");
  EXPECT_FALSE(desk.screen.is_open(popup_window));
  EXPECT_EQ(desk.screen.current_window(), 1);
  EXPECT_EQ(testing::snapshot(desk.screen), before);
}

TEST_F(LineInput, InsertModeStartsOffAndCarriesOverToTheNextInput) {
  Desk desk;
  EXPECT_FALSE(line_input_insert_mode());
  desk.keys.type("abc<home>X<cr>");
  EXPECT_EQ(narrow_input(desk, ""), "Xbc");
  desk.keys.type("<ins>abc<home>X<cr>");
  EXPECT_EQ(narrow_input(desk, ""), "Xabc");
  EXPECT_TRUE(line_input_insert_mode());
  desk.keys.type("abc<home>X<esc>");  // Escape keeps the mode too
  EXPECT_EQ(narrow_input(desk, ""), std::nullopt);
  desk.keys.type("abc<home>X<cr>");
  EXPECT_EQ(narrow_input(desk, ""), "Xabc");
  // The mode is on at this point, so three presses of Ins end with it off.
  desk.keys.type("<ins><ins><ins><cr>");
  narrow_input(desk, "");
  EXPECT_FALSE(line_input_insert_mode());
}

// Each input starts afresh: the first character key of the next input
// replaces its initial text again.
TEST_F(LineInput, FirstCharacterRuleAppliesToEveryInput) {
  Desk desk;
  desk.keys.type("<right>x<cr>");
  EXPECT_EQ(narrow_input(desk, "abc"), "axc");
  desk.keys.type("y<cr>");
  EXPECT_EQ(narrow_input(desk, "abc"), "y");
}

// A keyboard that lets the test look at the screen each time the input asks
// for the next key, whether or not the key was already waiting.
class WatchedKeyboard : public ScriptedKeyboard {
 public:
  // Runs before the key is taken from the script, so it sees the screen as line_input left it
  // after the key before. Left empty, it is skipped.
  std::function<void()> before_each;
  std::optional<KeyEvent> next_event() override {
    if (before_each) before_each();
    return ScriptedKeyboard::next_event();
  }
};

TEST_F(LineInput, FieldIsNotDrawnWhileKeysAreWaiting) {
  Screen screen;
  WatchedKeyboard keys;
  Console console(screen, keys);
  std::vector<std::string> fields;
  std::vector<int> cursors;
  keys.before_each = [&] {
    const ScreenRect in = screen.interior_rect();
    fields.push_back(screen.row_text(in.row).substr(std::size_t(in.col + 2), 8));
    cursors.push_back(screen.get_cursor().col);
  };
  // The empty step is what makes the keyboard look idle after c; with Enter queued directly behind
  // it the field would not be drawn. The hook runs four times, before a, b, c and Enter, and the
  // step itself adds no entry.
  keys.type("abc").then([] {}).type("<cr>");
  EXPECT_EQ(line_input(console, 5, 5, narrow_width, 30, 25, narrow_prompt, "xyz"), "abc");
  // The initial text was never drawn, and the typed characters only once the
  // keyboard had nothing more; the cursor moved with every key.
  EXPECT_EQ(fields, (std::vector<std::string>{"        ", "        ", "        ", "abc     "}));
  EXPECT_EQ(cursors, (std::vector<int>{2, 3, 4, 5}));
}

TEST_F(LineInput, FieldIsDrawnWhenNoKeyWaits) {
  Desk desk;
  desk.keys.then([&] { EXPECT_EQ(desk.shown_row(0), "> xyz     "); }).type("<cr>");
  narrow_input(desk, "xyz");
}

TEST_F(LineInput, ShadowWindowIsNotTouched) {
  Desk desk;
  const ScreenRect shadow = desk.screen.window_rect(20);
  desk.keys.type("abc<cr>");
  narrow_input(desk, "");
  EXPECT_EQ(desk.screen.window_rect(20), shadow);
}

TEST_F(LineInput, PromptAsWideAsTheBoxStopsTheProgram) {
  Desk desk;
  desk.keys.type("<cr>");
  try {
    // Four prompt characters in a width of 4 take columns 0 to 3, so the field would have to start
    // at column 4, outside the window. The error comes out of line_input, and the FAIL line is
    // reached only if it returns.
    line_input(desk.console, 5, 5, 4, 30, 25, "abcd", "");
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), error::outside_window);
  }
}

TEST_F(LineInput, LongTextScrollsUnderTheField) {
  Desk desk;
  // More than 65535 characters, so a 16-bit position would wrap. End sets the scroll to 70000 - 7
  // = 69993 and shows seven q and a blank for the cursor.
  const std::string long_text(70000, 'q');
  desk.keys.type("<end>").then([&] { EXPECT_EQ(desk.shown_row(0), "> qqqqqqq "); }).type("z<cr>");
  EXPECT_EQ(narrow_input(desk, long_text), long_text + "z");
}

}  // namespace
}  // namespace quill
