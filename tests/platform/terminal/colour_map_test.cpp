#include "platform/terminal/colour_map.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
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

// Which model each terminal gets, with NO_COLOR and the setting.
TEST(ColourMap, TheModelFollowsTheTerminalTheSettingAndNoColor) {
  struct Case {
    ColourAbility terminal;
    bool no_colour, pc;
    ColourModel model;
  };
  constexpr int direct_colours = 0x1000000;
  const Case cases[] = {
      {{256, 65536, false}, false, true, ColourModel::fixed256},     // xterm-256color
      {{256, 65536, false}, false, false, ColourModel::slots16},     // colours = terminal
      {{256, 65536, false}, true, true, ColourModel::none},          // NO_COLOR wins
      {{direct_colours, 65536, true}, false, true, ColourModel::direct},
      {{direct_colours, 65536, true}, false, false, ColourModel::slots16},
      {{direct_colours, 65536, true}, true, true, ColourModel::none},
      {{16, 256, false}, false, true, ColourModel::slots16},         // 16 colours: as before
      {{8, 64, false}, false, true, ColourModel::slots8},            // TERM=linux
      {{8, 64, false}, false, false, ColourModel::slots8},
      {{256, 64, false}, false, true, ColourModel::slots8},          // too few pairs for 256
      {{256, 32, false}, false, true, ColourModel::none},
      {{2, 64, false}, false, true, ColourModel::none},
      {{0, 0, false}, false, true, ColourModel::none},               // monochrome
  };
  for (const auto& c : cases)
    EXPECT_EQ(colour_model(c.terminal, c.no_colour, c.pc), c.model)
        << c.terminal.colours << " colours, " << c.terminal.pairs << " pairs, direct "
        << c.terminal.direct << ", no_colour " << c.no_colour << ", pc " << c.pc;
}

// Each PC colour as the terminal is given it: the palette slot in curses'
// order, the nearest of the 256 (cube 16..231 with levels 0, 95, 135, 175,
// 215, 255; greys 232..255 from 8 by 10), or its RGB value.
TEST(ColourMap, EachPcColourPerModel) {
  struct Case {
    int pc;
    std::uint32_t rgb;
    int slot8, slot16, of256;
  };
  const Case cases[] = {
      {0, 0x000000, black, black, 16},
      {1, 0x0000AA, blue, blue, 19},
      {2, 0x00AA00, green, green, 34},
      {3, 0x00AAAA, cyan, cyan, 37},
      {4, 0xAA0000, red, red, 124},
      {5, 0xAA00AA, magenta, magenta, 127},
      {6, 0xAA5500, yellow, yellow, 130},       // brown
      {7, 0xAAAAAA, white, white, 248},         // light grey: grey 168 is nearer than 175s
      {8, 0x555555, black, black + 8, 240},     // dark grey: grey 88
      {9, 0x5555FF, blue, blue + 8, 63},
      {10, 0x55FF55, green, green + 8, 83},
      {11, 0x55FFFF, cyan, cyan + 8, 87},
      {12, 0xFF5555, red, red + 8, 203},
      {13, 0xFF55FF, magenta, magenta + 8, 207},
      {14, 0xFFFF55, yellow, yellow + 8, 227},
      {15, 0xFFFFFF, white, white + 8, 231},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "PC colour " << c.pc);
    EXPECT_EQ(pc_rgb(c.pc), c.rgb);
    EXPECT_EQ(terminal_colour(c.pc, ColourModel::slots8), c.slot8);
    EXPECT_EQ(terminal_colour(c.pc, ColourModel::slots16), c.slot16);
    EXPECT_EQ(terminal_colour(c.pc, ColourModel::fixed256), c.of256);
    // Exact in direct colour, but for black, which numbers below 8 would
    // send as the palette's slot.
    EXPECT_EQ(terminal_colour(c.pc, ColourModel::direct), c.pc == 0 ? 8 : int(c.rgb));
    EXPECT_EQ(terminal_colour(c.pc, ColourModel::none), -1);
  }
}

TEST(ColourMap, AttributesInFixedColours) {
  struct Case {
    std::uint8_t attr;
    ColourModel model;
    CellLook look;
  };
  const Case cases[] = {
      {0x19, ColourModel::fixed256, {63, 19, false, false, false}},     // title text, prompt frame
      {0x1E, ColourModel::fixed256, {227, 19, false, false, false}},    // menu
      {0x70, ColourModel::fixed256, {16, 248, false, false, false}},    // main window
      {0x9F, ColourModel::fixed256, {231, 19, false, true, false}},     // blink bit
      {0x19, ColourModel::direct, {0x5555FF, 0x0000AA, false, false, false}},
      {0x70, ColourModel::direct, {8, 0xAAAAAA, false, false, false}},
      {0x1E, ColourModel::slots8, {yellow, blue, true, false, false}},  // as before
      {0x19, ColourModel::slots16, {blue + 8, blue, false, false, false}},
      {0x70, ColourModel::none, {-1, -1, false, false, true}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(look_of(c.attr, c.model), c.look)
        << "attr " << int(c.attr) << " model " << int(c.model);
}

// The title box's light blue on blue stays apart by a clear margin in the
// fixed colours, as on the PC.
TEST(ColourMap, LightBlueOnBlueStaysApart) {
  const auto rgb_256 = [](int slot) {
    constexpr int level[6] = {0, 95, 135, 175, 215, 255};
    if (slot >= 232) {
      const int grey = 8 + 10 * (slot - 232);
      return std::array<int, 3>{grey, grey, grey};
    }
    const int i = slot - 16;
    return std::array<int, 3>{level[i / 36], level[i / 6 % 6], level[i % 6]};
  };
  const auto fg = rgb_256(terminal_colour(9, ColourModel::fixed256));
  const auto bg = rgb_256(terminal_colour(1, ColourModel::fixed256));
  EXPECT_GE(fg[0] - bg[0] + fg[1] - bg[1] + std::abs(fg[2] - bg[2]), 150);
}

TEST(ColourMap, PcPairsAreUniqueAndBlackOnBlackIsPairZero) {
  for (const ColourModel model : {ColourModel::fixed256, ColourModel::direct}) {
    std::set<int> seen;
    for (int fg = 0; fg < 16; ++fg)
      for (int bg = 0; bg < 16; ++bg) {
        const int pair = pc_colour_pair(fg, bg, model);
        EXPECT_GE(pair, 0);
        EXPECT_LT(pair, 256);
        EXPECT_TRUE(seen.insert(pair).second) << fg << " on " << bg;
      }
    EXPECT_EQ(pc_colour_pair(0, 0, model), 0);
  }
  // The palette slots keep the pairs they had.
  EXPECT_EQ(pc_colour_pair(14, 1, ColourModel::slots16),
            colour_pair_index(yellow + 8, blue, 16));
  EXPECT_EQ(pc_colour_pair(14, 1, ColourModel::slots8), colour_pair_index(yellow, blue, 8));
  EXPECT_EQ(pc_colour_pair(7, 0, ColourModel::none), 0);
}

}  // namespace
}  // namespace quill
