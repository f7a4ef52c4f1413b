/*
 * Checks the small functions the dialogs are built on: list measures, colour attributes, minimum
 * and maximum, window geometry and the border colour. Nearly all are pure functions run through
 * tables of inputs and expected results. The border tests need a Console, once with a recording
 * terminal port to see what is passed on and once without a port.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "support/screen_rows.hpp"
#include "tools/bios.hpp"
#include "tools/tpreds.hpp"

namespace quill {
namespace {

using Names = std::vector<std::string>;

// An empty text counts as an item, and equal items count separately.
TEST(ListMeasures, ListLength) {
  EXPECT_EQ(list_length(std::vector<std::string>{}), 0);
  EXPECT_EQ(list_length({""}), 1);
  EXPECT_EQ(list_length({"a", "b", "a"}), 3);
}

// `start` is a lower bound: the result is the larger of it and the longest item, so an empty list
// gives back `start` itself.
TEST(ListMeasures, LongestLength) {
  struct Case {
    Names items;
    int start, expected;
  };
  const Case cases[] = {
      {{}, 0, 0},
      {{}, 7, 7},
      {{"ab", "abcd", "wxyz"}, 0, 4},
      {{"ab", "abcd", "wxyz"}, 10, 10},
      {{"ab", "abcd", "wxyz"}, 4, 4},
      {{"", ""}, 0, 0},
      {{"abc", "a", "abcdefgh", "ab"}, 0, 8},
      {{"\x82\x82\x82"}, 0, 3},  // bytes, not letters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(longest_length(c.items, c.start), c.expected);
    // The same list kept in one block measures the same.
    TextList block;
    for (const auto& item : c.items) block.push_back(item);
    EXPECT_EQ(longest_length(block, c.start), c.expected);
    EXPECT_EQ(list_length(block), list_length(c.items));
    EXPECT_EQ(block.to_vector(), c.items);
  }
}

// Bits 0-2 (foreground) and 4-6 (background) change places, bit 3 (bright) stays and bit 7 (blink)
// is cleared. So 0x1E, bright 6 on 1, becomes 0x69, bright 1 on 6, and 25 (0x19) stays the same
// because both colours are 1.
TEST(Attributes, ReverseAttributeExamples) {
  struct Case {
    int attr, expected;
  };
  const Case cases[] = {{30, 105}, {78, 108}, {25, 25},     {7, 112},     {112, 7},    {143, 120},
                        {0, 0},    {8, 8},    {0x70, 0x07}, {0xFF, 0x7F}, {0x1E, 0x69}};
  for (const auto& c : cases) EXPECT_EQ(reverse_attribute(c.attr), c.expected) << c.attr;
}

// Runs through all 256 attributes, since the swap undoes itself except for the lost top bit.
TEST(Attributes, ReverseTwiceGivesBackAllButBlink) {
  for (int a = 0; a < 256; ++a) {
    EXPECT_EQ(reverse_attribute(reverse_attribute(a)), a & 0x7F) << a;
    EXPECT_EQ(reverse_attribute(a) & 0x80, 0) << a;
    EXPECT_EQ(reverse_attribute(a) & 0x08, a & 0x08) << a;
  }
}

TEST(Arithmetic, MinAndMax) {
  struct Case {
    int a, b, min, max;
  };
  const Case cases[] = {{1, 2, 1, 2},   {2, 1, 1, 2},     {3, 3, 3, 3},
                        {-5, 0, -5, 0}, {-1, -2, -2, -1}, {32767, -32768, -32768, 32767}};
  for (const auto& c : cases) {
    EXPECT_EQ(min_of(c.a, c.b), c.min) << c.a << "," << c.b;
    EXPECT_EQ(max_of(c.a, c.b), c.max) << c.a << "," << c.b;
  }
}

// Each coordinate is lowered just enough to fit: row to at most 25 - height, column to at most 80
// - width. A window at row 20 with height 10 moves to 15. Nothing is clamped at 0, so an oversized
// window gets a negative position, as 25 - 30 = -5.
TEST(Geometry, FitWindow) {
  struct Case {
    int row, col, height, width;
    RowCol expected;
  };
  const Case cases[] = {
      {20, 70, 10, 20, {15, 60}},  // both edges
      {24, 0, 1, 10, {24, 0}},     // exactly on the last row
      {2, 3, 30, 5, {-5, 3}},      // taller than the screen
      {5, 5, 3, 10, {5, 5}},       // fits as it is
      {5, 75, 3, 10, {5, 70}},     // only the right edge
      {23, 5, 3, 10, {22, 5}},     // only the bottom edge
      {0, 0, 25, 80, {0, 0}},      // the whole screen
      {22, 70, 3, 10, {22, 70}},   // ends on row 24 and column 79
      {-3, -4, 3, 10, {-3, -4}},   // never raised
      {0, 10, 3, 90, {0, -10}},    // wider than the screen
  };
  for (const auto& c : cases)
    EXPECT_EQ(fit_window(c.row, c.col, c.height, c.width), c.expected)
        << c.row << "," << c.col << " " << c.height << "x" << c.width;
}

// The first argument is the frame: 0 means none and leaves the size alone, while any other value
// here, even -1, adds two rows and two columns.
TEST(Geometry, FramedSize) {
  EXPECT_EQ(framed_size(0, 5, 30), (OuterSize{5, 30}));
  EXPECT_EQ(framed_size(30, 5, 30), (OuterSize{7, 32}));
  EXPECT_EQ(framed_size(1, 1, 58), (OuterSize{3, 60}));
  EXPECT_EQ(framed_size(-1, 0, 0), (OuterSize{2, 2}));
}

TEST(Bios, BorderColourGoesThroughTheVideoInterrupt) {
  Screen screen;
  ScriptedKeyboard keys;
  testing::RecordingPort port;
  Console console(screen, keys, &port);
  set_border_colour(console, 9);
  EXPECT_EQ(console.border_colour(), 9);
  // Comparing the whole list shows that each call reached the port exactly once and in order.
  EXPECT_EQ(port.borders, (std::vector<int>{9}));
  set_border_colour(console, 0);
  EXPECT_EQ(console.border_colour(), 0);
  EXPECT_EQ(port.borders, (std::vector<int>{9, 0}));
}

TEST(Bios, WorksWithoutATerminal) {
  Screen screen;
  ScriptedKeyboard keys;
  // Without a port the console must still remember the colour.
  Console console(screen, keys);
  set_border_colour(console, 4);
  EXPECT_EQ(console.border_colour(), 4);
}

}  // namespace
}  // namespace quill
