// Helpers that build whole expected screen rows for comparing with
// Screen::row_text, that show a part of the screen as the terminal draws it
// (through the CP437 table) for comparing with literal rows, and a terminal
// stand-in that records what the console asks of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/cp437.hpp"
#include "platform/screen/screen.hpp"
#include "platform/screen/terminal_port.hpp"

namespace quill::testing {

// An 80-column row of blanks with the given pieces placed at their columns.
struct Piece {
  int col;
  std::string_view text;
};
inline std::string screen_row(std::initializer_list<Piece> pieces) {
  std::string row(screen_cols, ' ');
  for (const auto& p : pieces) row.replace(std::size_t(p.col), p.text.size(), p.text);
  return row;
}

// CP437 box characters of the single and double frames.
inline constexpr std::string_view s_tl = "\xDA", s_tr = "\xBF", s_bl = "\xC0", s_br = "\xD9",
                                  s_h = "\xC4", s_v = "\xB3";
inline std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The rectangle's rows as UTF-8, each byte through the code page's table, so
// that a frame compares with a literal such as "┌──┐". Columns count cells.
inline std::vector<std::string> drawn_rows(const Screen& s, int row, int col, int height,
                                           int width) {
  std::vector<std::string> rows;
  for (int r = row; r < row + height; ++r)
    rows.push_back(cp437::to_utf8(s.row_text(r).substr(std::size_t(col), std::size_t(width))));
  return rows;
}
using Rows = std::vector<std::string>;

// All 25 rows and every attribute, to compare whole screens.
struct Snapshot {
  std::vector<std::string> rows;
  std::vector<Cell> cells;
  bool operator==(const Snapshot&) const = default;
};
inline Snapshot snapshot(const Screen& s) {
  Snapshot snap;
  for (int r = 0; r < screen_rows; ++r) {
    snap.rows.push_back(s.row_text(r));
    for (int c = 0; c < screen_cols; ++c) snap.cells.push_back(s.cell(r, c));
  }
  return snap;
}

class RecordingPort : public TerminalPort {
 public:
  void present(const Screen&) override { ++presents; }
  void set_border(int colour) override { borders.push_back(colour); }
  int run_shell(std::string_view intro_text, const std::string& shell_path,
                std::string_view command_text) override {
    ++shells;
    intro = std::string(intro_text);
    shell = shell_path;
    command = std::string(command_text);
    return 0;
  }
  void suspend() override { events += "suspend;"; }
  void resume() override { events += "resume;"; }
  bool screen_hidden() const override { return hidden; }
  void send_control(std::string_view bytes) override { controls += bytes; }

  int presents = 0;
  std::string controls;  // control sequences sent, one after another
  std::vector<int> borders;
  int shells = 0;
  std::string intro, shell, command;
  std::string events;
  bool hidden = false;  // as behind the notice of a terminal too small
};

}  // namespace quill::testing
