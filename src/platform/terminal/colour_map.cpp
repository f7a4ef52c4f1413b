#include "platform/terminal/colour_map.hpp"

namespace quill {

namespace {

// curses numbers of the PC colours 0..7.
constexpr int base_colour[8] = {0 /*black*/, 4 /*blue*/,    2 /*green*/, 6 /*cyan*/,
                                1 /*red*/,   5 /*magenta*/, 3 /*brown*/, 7 /*light grey*/};

// Rank of each PC colour 0..7 from darkest (0) to lightest (7), as the eye
// sees them: black, blue, red, magenta, brown, green, cyan, light grey.
constexpr int lightness[8] = {0 /*black*/, 1 /*blue*/,    5 /*green*/, 6 /*cyan*/,
                              2 /*red*/,   3 /*magenta*/, 4 /*brown*/, 7 /*light grey*/};

}  // namespace

int curses_colour(int pc_colour, int colours) {
  const int base = base_colour[pc_colour & 7];
  if ((pc_colour & 8) != 0 && colours >= 16) return base + 8;
  return base;
}

CellLook look_of(std::uint8_t attr, int colours) {
  CellLook look;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  look.blink = (attr & 0x80) != 0;
  if (colours <= 0) {
    look.bold = (fg & 8) != 0;
    look.reverse = lightness[bg] > lightness[fg & 7];
    return look;
  }
  look.foreground = curses_colour(fg, colours);
  look.background = curses_colour(bg, colours);
  look.bold = (fg & 8) != 0 && colours < 16;
  return look;
}

int colour_pair_index(int foreground, int background, int colours) {
  const int n = colours >= 16 ? 16 : 8;
  return foreground % n + n * (background % n);
}

}  // namespace quill
