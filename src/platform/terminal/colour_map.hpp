// How a PC attribute byte looks on a terminal.
//
// The PC numbers its eight colours blue = 1, green = 2, red = 4; curses
// numbers them red = 1, green = 2, blue = 4, so every colour is translated.
// Bit 3 brightens the foreground (a colour 8..15 where the terminal has 16,
// else bold); bit 7 blinks. Without colours (NO_COLOR or a monochrome
// terminal) a cell whose background is lighter than its foreground, as in a
// highlighted menu line, is shown in reverse video.
//
// Where the terminal has 256 colours, or direct colour, the PC's colours are
// fixed colours instead of palette slots: the RGB values of the PC's text
// mode, exactly in direct colour, else the nearest of the 256-colour cube
// and grey ramp (slots 16..255, which colour schemes leave alone). The
// screen then looks the same whatever colour scheme the terminal has.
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

// How the PC's colours reach a terminal.
enum class ColourModel : std::uint8_t {
  none,       // no colours: reverse video and bold
  slots8,     // the terminal's palette slots 0..7; bright foregrounds bold
  slots16,    // the terminal's palette slots 0..15
  fixed256,   // the nearest colours of the 256-colour cube and greys
  direct,     // colour numbers 0xRRGGBB
};

// What the terminal offers, as terminfo and curses say it.
struct ColourAbility {
  int colours = 0;      // COLORS; 0 without colours
  int pairs = 0;        // COLOR_PAIRS
  bool direct = false;  // the entry's RGB flag: colour numbers are 0xRRGGBB
};

// The model for a terminal: none when no_colour (NO_COLOR) or it has too
// few colours or pairs; the fixed PC colours when pc_colours and it can show
// them; else its palette slots.
ColourModel colour_model(const ColourAbility& terminal, bool no_colour, bool pc_colours);

// The PC text mode's RGB value of colour 0..15 (0xRRGGBB).
std::uint32_t pc_rgb(int pc_colour);

// The terminal colour number of PC colour 0..15 in a model with colours.
int terminal_colour(int pc_colour, ColourModel model);

// look_of for a model: foreground and background are terminal colour
// numbers (-1 without colours).
CellLook look_of(std::uint8_t attr, ColourModel model);

// The colour pair of a PC foreground and background, below 256; 0 is black
// on black, the pair the terminal's blank cells take.
int pc_colour_pair(int pc_foreground, int pc_background, ColourModel model);

}  // namespace quill
