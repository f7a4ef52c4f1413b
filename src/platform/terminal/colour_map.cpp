#include "platform/terminal/colour_map.hpp"

#include <cstdlib>

namespace quill {

namespace {

// curses numbers of the PC colours 0..7.
constexpr int base_colour[8] = {0 /*black*/, 4 /*blue*/,    2 /*green*/, 6 /*cyan*/,
                                1 /*red*/,   5 /*magenta*/, 3 /*brown*/, 7 /*light grey*/};

// Rank of each PC colour 0..7 from darkest (0) to lightest (7), as the eye
// sees them: black, blue, red, magenta, brown, green, cyan, light grey.
constexpr int lightness[8] = {0 /*black*/, 1 /*blue*/,    5 /*green*/, 6 /*cyan*/,
                              2 /*red*/,   3 /*magenta*/, 4 /*brown*/, 7 /*light grey*/};

// The PC's text-mode palette: the low intensity at two thirds, the high
// adding a third, brown with its green halved.
constexpr std::uint32_t pc_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The channel levels of xterm's 256-colour cube (slots 16..231) and its grey
// ramp (232..255: 8, 18, ..., 238).
constexpr int cube_level[6] = {0, 95, 135, 175, 215, 255};

int channel(std::uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }

int distance(int r, int g, int b, int r2, int g2, int b2) {
  return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2);
}

int nearest_cube_level(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(cube_level[i] - value) < std::abs(cube_level[best] - value)) best = i;
  return best;
}

// The slot of the 256 nearest to an RGB value, among the cube and the greys.
int nearest_of_256(std::uint32_t rgb) {
  const int r = channel(rgb, 16), g = channel(rgb, 8), b = channel(rgb, 0);
  const int ri = nearest_cube_level(r), gi = nearest_cube_level(g), bi = nearest_cube_level(b);
  int best = 16 + 36 * ri + 6 * gi + bi;
  int best_distance = distance(r, g, b, cube_level[ri], cube_level[gi], cube_level[bi]);
  for (int i = 0; i < 24; ++i) {
    const int grey = 8 + 10 * i;
    const int d = distance(r, g, b, grey, grey, grey);
    if (d < best_distance) {
      best = 232 + i;
      best_distance = d;
    }
  }
  return best;
}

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

ColourModel colour_model(const ColourAbility& terminal, bool no_colour, bool pc_colours) {
  if (no_colour || terminal.colours < 8 || terminal.pairs < 64) return ColourModel::none;
  // Fixed colours need a pair for each of the 256 combinations.
  if (pc_colours && terminal.pairs >= 256) {
    if (terminal.direct && terminal.colours >= 0x1000000) return ColourModel::direct;
    if (!terminal.direct && terminal.colours >= 256) return ColourModel::fixed256;
  }
  return terminal.colours >= 16 && terminal.pairs >= 256 ? ColourModel::slots16
                                                         : ColourModel::slots8;
}

std::uint32_t pc_rgb(int pc_colour) { return pc_palette[pc_colour & 15]; }

int terminal_colour(int pc_colour, ColourModel model) {
  switch (model) {
    case ColourModel::none: return -1;
    case ColourModel::slots8: return curses_colour(pc_colour, 8);
    case ColourModel::slots16: return curses_colour(pc_colour, 16);
    case ColourModel::fixed256: return nearest_of_256(pc_rgb(pc_colour));
    case ColourModel::direct: {
      // Direct colour numbers below 8 still name palette slots: black is
      // sent as the darkest blue there is, which no eye tells from it.
      const auto rgb = int(pc_rgb(pc_colour));
      return rgb < 8 ? 8 : rgb;
    }
  }
  return -1;
}

CellLook look_of(std::uint8_t attr, ColourModel model) {
  switch (model) {
    case ColourModel::none: return look_of(attr, 0);
    case ColourModel::slots8: return look_of(attr, 8);
    case ColourModel::slots16: return look_of(attr, 16);
    case ColourModel::fixed256:
    case ColourModel::direct: break;
  }
  CellLook look;
  look.foreground = terminal_colour(attr & 0x0F, model);
  look.background = terminal_colour((attr >> 4) & 0x07, model);
  look.blink = (attr & 0x80) != 0;
  return look;
}

int pc_colour_pair(int pc_foreground, int pc_background, ColourModel model) {
  switch (model) {
    case ColourModel::none: return 0;
    case ColourModel::slots8:
    case ColourModel::slots16: {
      const int colours = model == ColourModel::slots8 ? 8 : 16;
      return colour_pair_index(curses_colour(pc_foreground, colours),
                               curses_colour(pc_background, colours), colours);
    }
    case ColourModel::fixed256:
    case ColourModel::direct: break;
  }
  return (pc_foreground & 15) + 16 * (pc_background & 15);
}

}  // namespace quill
