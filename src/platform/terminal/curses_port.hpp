// The screen model shown on a real terminal through ncursesw.
//
// The 80x25 screen stands in the middle of a larger terminal with the border
// colour around it; a smaller terminal shows one line asking for more room
// until it is large enough again. Only cells that changed since the last
// present() are sent: the port keeps the cells it last showed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/keys/key_decoder.hpp"
#include "platform/screen/screen.hpp"
#include "platform/screen/terminal_port.hpp"
#include "platform/terminal/colour_map.hpp"

namespace quill {

// The key table of a terminal type from the terminfo database, without
// taking over any terminal; nothing when the type is unknown.
std::optional<TerminalKeys> terminal_keys_of_type(const std::string& type);

class CursesPort : public TerminalPort {
 public:
  CursesPort() = default;
  ~CursesPort() override;
  CursesPort(const CursesPort&) = delete;
  CursesPort& operator=(const CursesPort&) = delete;

  // Takes over the terminal on standard output. Colours unless no_colour,
  // the PC's own where the terminal can show them unless pc_colours is
  // false; with mouse, the terminal reports the mouse while the screen is
  // shown.
  void start(bool no_colour, bool mouse = false, bool pc_colours = true);
  // Gives the terminal back as it was found; harmless when not started.
  void stop();
  // The tty has gone: nothing may wait for it any more.
  void hung_up();

  // The key strings of the terminal's terminfo entry.
  TerminalKeys terminal_keys() const;

  // The terminal changed size: shows the screen again to fit.
  void resized();

  void present(const Screen& screen) override;
  void set_border(int colour) override;
  int run_shell(std::string_view intro, const std::string& shell,
                std::string_view command) override;
  void suspend() override;
  void resume() override;
  bool screen_hidden() const override;
  void send_control(std::string_view bytes) override;
  std::optional<std::pair<int, int>> screen_cell(int row, int col) const override;

 private:
  void enter_screen_mode();
  void leave_screen_mode();
  void draw_changed_cells(const Screen& screen);
  void draw_cell(int row, int col, const Cell& cell);
  void show_cursor(const Screen& screen);
  void draw_border();
  void draw_too_small();
  void write_terminal(std::string_view bytes);
  // The colour pair of a PC foreground and background, made on first use.
  short colour_pair(int pc_foreground, int pc_background);

  void* screen_ = nullptr;  // the curses SCREEN
  bool started_ = false;
  bool in_screen_mode_ = false;
  ColourModel colours_ = ColourModel::none;
  int border_colour_ = 0;
  int rows_ = 0, cols_ = 0;
  int top_ = 0, left_ = 0;  // where the 80x25 screen stands
  bool too_small_ = false;
  bool redraw_all_ = true;
  bool utf8_ = false;  // glyphs can be drawn; else ASCII stands in
  std::array<std::optional<Cell>, screen_rows * screen_cols> shown_{};
  std::uint64_t shown_version_ = 0;  // the screen version last drawn
  std::array<bool, 256> pair_ready_{};
  const Screen* last_screen_ = nullptr;
  // What the terminal is told when the screen comes and goes: bracketed
  // paste, Alt as an Esc prefix, the mouse.
  std::string paste_on_, paste_off_;
  bool clear_at_end_ = false;  // no alternate screen: the screen is cleared at the end
  std::vector<std::pair<int, int>> saved_flags_;  // file status flags changed on hang-up
};

}  // namespace quill
