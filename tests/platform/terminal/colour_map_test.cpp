/*
 * Checks how PC text attributes become what curses can show. Single colours are renumbered first,
 * then whole attributes are turned into looks for terminals with many, eight or no colours, and
 * last the colour pairs are numbered.
 */
#include "platform/terminal/colour_map.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quill {
namespace {

// curses colour numbers.
constexpr int black = 0, red = 1, green = 2, yellow = 3, blue = 4, magenta = 5, cyan = 6, white = 7;

TEST(ColourMap, PcOrderBecomesCursesOrder) {
  // The two orders swap the bits for red and blue: PC 1 is curses 4 and PC 6 is curses 3, while 0,
  // 2, 5 and 7 stay as they are.
  const int expected[8] = {black, blue, green, cyan, red, magenta, yellow, white};
  for (int pc = 0; pc < 8; ++pc) {
    EXPECT_EQ(curses_colour(pc, 8), expected[pc]) << "PC colour " << pc;
    EXPECT_EQ(curses_colour(pc, 16), expected[pc]) << "PC colour " << pc;
    EXPECT_EQ(curses_colour(pc + 8, 16), expected[pc] + 8) << "bright PC colour " << pc + 8;
    // With 8 colours the bright half folds onto the normal one: PC 12 gives 1 here, but 9 with 16
    // colours.
    EXPECT_EQ(curses_colour(pc + 8, 8), expected[pc]) << "bright PC colour " << pc + 8 << " on 8";
  }
}

TEST(ColourMap, AttributesOfTheProgram) {
  struct Case {
    std::uint8_t attr;
    int colours;
    CellLook look;
  };
  // The low four bits are the foreground, the next three the background, the top one blink: 0x1E
  // is 14, bright yellow, on 1, blue.
  const Case cases[] = {
      {0x1E, 16, {yellow + 8, blue, false, false, false}},  // menu: yellow on blue
      {0x1E, 8, {yellow, blue, true, false, false}},        // bold where only 8 colours
      {0x70, 16, {black, white, false, false, false}},      // main window
      {0x4E, 16, {yellow + 8, red, false, false, false}},   // delete confirmation
      {0x19, 256, {blue + 8, blue, false, false, false}},   // prompt frame
      {0x9F, 16, {white + 8, blue, false, true, false}},    // blink bit
      {0x00, 16, {black, black, false, false, false}},      // shadow
  };
  for (const auto& c : cases)
    EXPECT_EQ(look_of(c.attr, c.colours), c.look) << "attr " << int(c.attr);
}

TEST(ColourMap, WithoutColoursHighlightsAreReverseVideo) {
  EXPECT_TRUE(look_of(0x70, 0).reverse);
  EXPECT_FALSE(look_of(0x07, 0).reverse);
  EXPECT_FALSE(look_of(0x1E, 0).reverse);  // menu text
  EXPECT_TRUE(look_of(0x69, 0).reverse);   // its highlight
  EXPECT_FALSE(look_of(0x4E, 0).reverse);
  EXPECT_TRUE(look_of(0x6C, 0).reverse);
  EXPECT_TRUE(look_of(0x0F, 0).bold);
  // -1 is no colour number; 0 would be black.
  EXPECT_EQ(look_of(0x0F, 0).foreground, -1);
  // An attribute and its highlight always look different where they differ.
  for (int a = 0; a < 128; ++a) {
    const int fg = a & 7, bg = (a >> 4) & 7;
    // Swapping equal colours gives the same attribute, so there is no difference to look for.
    if (fg == bg) continue;
    // Swaps the colours and keeps the bright bit: 0x1E becomes 0x69, the menu pair checked above.
    const int highlight = (fg << 4) | bg | (a & 8);
    EXPECT_NE(look_of(std::uint8_t(a), 0).reverse, look_of(std::uint8_t(highlight), 0).reverse)
        << "attr " << a;
  }
}

TEST(ColourMap, PairIndicesAreUniqueAndInRange) {
  for (const int colours : {8, 16}) {
    std::set<int> seen;
    for (int fg = 0; fg < colours; ++fg)
      for (int bg = 0; bg < colours; ++bg) {
        const int index = colour_pair_index(fg, bg, colours);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, colours * colours);
        // Being both unique and below colours * colours, the indices leave no gaps.
        EXPECT_TRUE(seen.insert(index).second);
      }
    EXPECT_EQ(colour_pair_index(black, black, colours), 0);
  }
}

}  // namespace
}  // namespace quill
