// The PC text screen as a model: 80x25 cells of a code-page-437 byte and an
// attribute byte, covered by numbered, framed, overlapping windows.
//
// Window 0 is the bare screen. Windows 1..127 each own their cells (frame and
// interior); the visible screen is composed from the bare screen and the open
// windows from back to front, so closing a window shows exactly what lies
// beneath it and bringing one to the front hides what it covers. Positions
// given to the window operations are relative to the current window's
// interior; window rectangles are absolute screen positions of the outer
// edge, frame included. The model knows nothing of terminals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Frame characters: top-left, top-right, bottom-left, bottom-right,
// horizontal, vertical.
struct FrameChars {
  std::uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
  bool operator==(const FrameChars&) const = default;
};
inline constexpr FrameChars single_frame{218, 191, 192, 217, 196, 179};
inline constexpr FrameChars double_frame{201, 187, 200, 188, 205, 186};

inline constexpr int title_centred = 255;

// A rectangle in absolute screen coordinates.
struct ScreenRect {
  int row = 0, col = 0, height = 0, width = 0;
  bool operator==(const ScreenRect&) const = default;
};

// A position inside the current window's interior.
struct WindowPos {
  int row = 0, col = 0;
  bool operator==(const WindowPos&) const = default;
};

// An absolute screen position.
struct ScreenPos {
  int row = 0, col = 0;
  bool operator==(const ScreenPos&) const = default;
};

class Screen {
 public:
  static constexpr int max_open_windows = 32;
  static constexpr std::size_t max_string = 65533;  // longest string a window takes

  Screen();

  void open_window(int number, int screen_attr, int frame_attr, std::string_view title, int row,
                   int col, int height, int width);
  void open_window_styled(int number, int screen_attr, int frame_attr, std::string_view title,
                          int row, int col, int height, int width, bool clear_first, int title_pos,
                          FrameChars frame_chars);
  void select_window(int number);
  int current_window() const { return current_; }
  void close_window();
  void place_window(int row, int col, int height, int width);
  void clear_window();
  void scroll_window(int rows, int cols);
  void set_cursor(int row, int col);
  WindowPos get_cursor() const;
  void write_field(int row, int col, int length, std::string_view text);
  void paint_field(int row, int col, int length, int attr);
  void write_text(std::string_view text);
  void write_real(double value);
  void new_line();

  // Inspection, for the terminal and for tests.
  Cell cell(int row, int col) const;      // the composed, visible cell
  std::string row_text(int row) const;    // the 80 visible characters of a row
  std::vector<int> window_order() const;  // open windows, back to front
  bool is_open(int number) const;
  ScreenRect window_rect(int number) const;           // outer rectangle of an open window
  ScreenRect interior_rect() const;                   // of the current window
  std::optional<ScreenPos> hardware_cursor() const;   // where the terminal cursor stands
  std::uint64_t version() const { return version_; }  // changes whenever a cell may have

 private:
  struct Window {
    int number = 0;
    ScreenRect rect;
    std::uint8_t screen_attr = 0x07;
    std::uint8_t frame_attr = 0;
    std::string title;
    int title_pos = title_centred;
    FrameChars frame_chars = single_frame;
    WindowPos cursor;
    bool pending_wrap = false;   // a character went into the last column
    int opened_from = 0;         // the window current when this one opened
    std::vector<Cell> interior;  // interior rows x interior cols
    bool framed() const { return frame_attr != 0; }
    int rows() const { return framed() ? rect.height - 2 : rect.height; }
    int cols() const { return framed() ? rect.width - 2 : rect.width; }
    ScreenRect inner() const;
  };

  Window* find(int number);
  const Window* find(int number) const;
  Window& current();
  const Window& current() const;
  void check_number(int number) const;
  void check_inside(const Window& w, int row, int col) const;
  void raise(int number);  // move to the front of the stack
  void put_char(Window& w, std::uint8_t ch);
  void scroll_up_one(Window& w);
  void compose() const;
  void touch() {
    ++version_;
    dirty_ = true;
  }
  Cell& at(Window& w, int row, int col) { return w.interior[std::size_t(row * w.cols() + col)]; }

  Window bare_;                  // window 0
  std::vector<Window> windows_;  // open windows, back to front
  int current_ = 0;
  std::uint64_t version_ = 1;
  mutable bool dirty_ = true;
  mutable std::vector<Cell> composed_;
};

}  // namespace quill
