// The mouse in the editor: a click puts the cursor on the text, a drag
// selects, the wheel scrolls. The editor stands in the main window (screen
// rows 1..22, columns 1..78 inside its frame; row 1 is the header).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_harness.hpp"

namespace quill::testing {
namespace {

using Mouse = KeyEvent::Mouse;

struct MouseCase {
  const char* what;
  std::vector<KeyEvent> mouse;
  // Left empty where the case is only about where the click puts the cursor.
  std::string keys;  // after the mouse, before F10
  std::string expected;
  std::size_t end_pos;
};

TEST(EditorMouse, ClicksAndDrags) {
  const std::string text = "first line\nsecond line";
  for (const auto& c : {
           // The text starts at screen row 2, column 1. A press at row 3, column 5 is thus offset
           // 4 of the second line, which itself begins at 11, giving 15. Past a line's end the
           // cursor stops at that end, and below the text it goes to the last line in the same
           // column. The drag across lines runs from 6 to 14, so deleting it takes out "line", the
           // line feed and "sec". After a drag begun on the header, Del removes just the one
           // character at the cursor, which shows that nothing was selected.
           MouseCase{"a click on the second line",
                     {KeyEvent::mouse_at(Mouse::press, 3, 5)},
                     "",
                     text,
                     15},
           MouseCase{
               "and typing goes in there",
               {KeyEvent::mouse_at(Mouse::press, 3, 5), KeyEvent::mouse_at(Mouse::release, 3, 5)},
               "X",
               "first line\nsecoXnd line",
               16},
           MouseCase{"a click past a line's end",
                     {KeyEvent::mouse_at(Mouse::press, 2, 40)},
                     "",
                     text,
                     10},
           MouseCase{
               "a click below the text", {KeyEvent::mouse_at(Mouse::press, 12, 5)}, "", text, 15},
           MouseCase{
               "a click on the header row", {KeyEvent::mouse_at(Mouse::press, 1, 5)}, "", text, 0},
           MouseCase{"a click on the frame", {KeyEvent::mouse_at(Mouse::press, 3, 0)}, "", text, 0},
           MouseCase{
               "a drag selects what typing replaces",
               {KeyEvent::mouse_at(Mouse::press, 2, 1), KeyEvent::mouse_at(Mouse::drag, 2, 4),
                KeyEvent::mouse_at(Mouse::drag, 2, 6), KeyEvent::mouse_at(Mouse::release, 2, 6)},
               "X",
               "X line\nsecond line",
               1},
           MouseCase{
               "a drag across lines",
               {KeyEvent::mouse_at(Mouse::press, 2, 7), KeyEvent::mouse_at(Mouse::drag, 3, 4)},
               "<del>",
               "first ond line",
               6},
           MouseCase{
               "a drag begun on the header selects nothing",
               {KeyEvent::mouse_at(Mouse::press, 1, 3), KeyEvent::mouse_at(Mouse::drag, 3, 4)},
               "<del>",
               "irst line\nsecond line",
               0},
           MouseCase{
               "a new click drops the selection",
               {KeyEvent::mouse_at(Mouse::press, 2, 1), KeyEvent::mouse_at(Mouse::drag, 2, 6),
                KeyEvent::mouse_at(Mouse::release, 2, 6), KeyEvent::mouse_at(Mouse::press, 3, 1)},
               "X",
               "first line\nXsecond line",
               12},
       }) {
    EditorHarness h;
    // The mouse events are queued ahead of the keys that edit() is given, so the click or drag is
    // over before anything is typed.
    for (const auto& event : c.mouse) h.keys.press(event);
    const EditResult result = h.edit(request_for(text), c.keys + "<f10>");
    EXPECT_EQ(result.new_text, c.expected) << c.what;
    EXPECT_EQ(result.end_pos, c.end_pos) << c.what;
  }
}

TEST(EditorMouse, TheWheelScrollsByThreeRows) {
  std::string text;
  // Sixty lines are far more than the 21 text rows, so there is room to scroll.
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\n";
  EditorHarness h;
  std::string after_down, after_up, after_top;
  h.keys.press(KeyEvent::mouse_at(Mouse::wheel_down, 10, 10))
      .press(KeyEvent::mouse_at(Mouse::wheel_down, 10, 10))
      .then([&] { after_down = h.text_row(0); })
      .press(KeyEvent::mouse_at(Mouse::wheel_up, 10, 10))
      .then([&] { after_up = h.text_row(0); })
      .press(KeyEvent::mouse_at(Mouse::wheel_up, 10, 10))
      .press(KeyEvent::mouse_at(Mouse::wheel_up, 10, 10))
      .then([&] { after_top = h.text_row(0); });
  h.edit(request_for(text), "<f10>");
  EXPECT_EQ(after_down.substr(0, 8), "line 7  ");
  EXPECT_EQ(after_up.substr(0, 8), "line 4  ");
  EXPECT_EQ(after_top.substr(0, 8), "line 1  ");
}

}  // namespace
}  // namespace quill::testing
