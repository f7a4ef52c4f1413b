// How a PC attribute byte looks on a terminal.
//
// The PC numbers its eight colours blue = 1, green = 2, red = 4; curses
// numbers them red = 1, green = 2, blue = 4, so every colour is translated.
// Bit 3 brightens the foreground (a colour 8..15 where the terminal has 16,
// else bold); bit 7 blinks. Without colours (NO_COLOR or a monochrome
// terminal) a cell whose background is lighter than its foreground, as in a
// highlighted menu line, is shown in reverse video.
#pragma once

#include <cstdint>

namespace quill {

struct CellLook {
  int foreground = -1;  // curses colour number; -1 when colours are off
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const CellLook&) const = default;
};

// The curses colour of PC colour 0..15 on a terminal with that many colours
// (8 or 16 and more); bright colours fold to their base on 8.
int curses_colour(int pc_colour, int colours);

// colours: the terminal's number of colours; 0 means show no colours.
CellLook look_of(std::uint8_t attr, int colours);

// The colour pair number for a foreground and background on a terminal with
// colours colours: 0 is black on black, unique below colours * colours.
int colour_pair_index(int foreground, int background, int colours);

}  // namespace quill
