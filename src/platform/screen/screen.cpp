/*
 * Models the text screen as a stack of windows, each with its own cells, cursor and colours, above
 * a bare screen that counts as window 0. Output goes into the current window's interior, and
 * compose merges the stack into one picture when somebody reads cells while dirty_ is set.
 * windows_ is kept in stacking order with the topmost last, and current_ must name window 0 or an
 * open window. Arguments are checked before they are used, and the code after a fatal_error call
 * relies on that call not returning.
 */
#include "platform/screen/screen.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/base/fatal.hpp"

namespace quill {

namespace {

bool on_screen(const ScreenRect& r) {
  return r.row >= 0 && r.col >= 0 && r.height >= 1 && r.width >= 1 &&
         r.row + r.height <= screen_rows && r.col + r.width <= screen_cols;
}

std::string describe(const ScreenRect& r) {
  return "row " + std::to_string(r.row) + ", column " + std::to_string(r.col) + ", " +
         std::to_string(r.height) + "x" + std::to_string(r.width);
}

void check_length(std::size_t length) {
  if (length > Screen::max_string)
    fatal_error(error::string_too_long,
                "a string of " + std::to_string(length) + " bytes is over the limit");
}

}  // namespace

// The frame takes one cell on each side, so a framed 10x20 window has an 8x18 interior. Cursor and
// text positions count from this inner corner.
ScreenRect Screen::Window::inner() const {
  if (!framed()) return rect;
  return {rect.row + 1, rect.col + 1, rect.height - 2, rect.width - 2};
}

Screen::Screen() {
  // The bare screen is kept outside windows_, so it cannot be closed or raised and does not count
  // towards the limit on open windows.
  bare_.number = 0;
  bare_.rect = {0, 0, screen_rows, screen_cols};
  bare_.interior.assign(std::size_t(screen_rows * screen_cols), Cell{});
  composed_.assign(std::size_t(screen_rows * screen_cols), Cell{});
}

// The pointer leads into windows_, so opening, closing or raising a window can leave it dangling
// or naming a different window. Look the window up again after such a call.
Screen::Window* Screen::find(int number) {
  if (number == 0) return &bare_;
  for (auto& w : windows_)
    if (w.number == number) return &w;
  return nullptr;
}

const Screen::Window* Screen::find(int number) const {
  return const_cast<Screen*>(this)->find(number);
}

// There is no null check: whoever removes a window must also move current_ to one that still
// exists.
Screen::Window& Screen::current() { return *find(current_); }
const Screen::Window& Screen::current() const { return *find(current_); }

// 0 is refused here because it belongs to the bare screen, which is never opened.
void Screen::check_number(int number) const {
  if (number < 1 || number > 127)
    fatal_error(error::bad_window_number,
                "window number " + std::to_string(number) + " is not between 1 and 127");
}

void Screen::check_inside(const Window& w, int row, int col) const {
  if (row < 0 || col < 0 || row >= w.rows() || col >= w.cols())
    fatal_error(error::outside_window, "position " + std::to_string(row) + "," +
                                           std::to_string(col) + " is outside window " +
                                           std::to_string(w.number));
}

void Screen::open_window(int number, int screen_attr, int frame_attr, std::string_view title,
                         int row, int col, int height, int width) {
  open_window_styled(number, screen_attr, frame_attr, title, row, col, height, width, true,
                     title_centred, single_frame);
}

void Screen::open_window_styled(int number, int screen_attr, int frame_attr, std::string_view title,
                                int row, int col, int height, int width, bool clear_first,
                                int title_pos, FrameChars frame_chars) {
  check_number(number);
  ScreenRect rect{row, col, height, width};
  if (!on_screen(rect))
    fatal_error(error::window_off_screen, "window " + std::to_string(number) + " at " +
                                              describe(rect) + " does not fit on the screen");
  // Two rows and two columns go to the frame, so 3x3 is the smallest size that leaves a cell to
  // write in.
  if (frame_attr != 0 && (height < 3 || width < 3))
    fatal_error(error::window_off_screen,
                "framed window " + std::to_string(number) + " is smaller than 3x3");
  // Opening a number that is already open replaces that window.
  if (find(number) != nullptr) {
    std::erase_if(windows_, [&](const Window& w) { return w.number == number; });
    // Falling back to the bare screen keeps current_ valid and stops the new window from recording
    // its own number in opened_from below.
    if (current_ == number) current_ = 0;
  }
  // Counted after a replaced window is gone, so reopening a number still works with the maximum
  // open.
  if (int(windows_.size()) >= max_open_windows)
    fatal_error(error::too_many_windows,
                "more than " + std::to_string(max_open_windows) + " windows open");

  Window w;
  w.number = number;
  w.rect = rect;
  w.screen_attr = std::uint8_t(screen_attr);
  w.frame_attr = std::uint8_t(frame_attr);
  w.title = std::string(title);
  w.title_pos = title_pos;
  w.frame_chars = frame_chars;
  // close_window goes back to this number, so it has to be taken before current_ changes.
  w.opened_from = current_;
  const ScreenRect in = w.inner();
  w.interior.assign(std::size_t(in.height * in.width), Cell{' ', w.screen_attr});
  // The new window starts with the characters and colours composed at its place. It is not in
  // windows_ yet, so its own blank interior cannot get into the copy.
  if (!clear_first) {
    for (int r = 0; r < in.height; ++r)
      for (int c = 0; c < in.width; ++c)
        w.interior[std::size_t(r * in.width + c)] = cell(in.row + r, in.col + c);
  }
  windows_.push_back(std::move(w));
  current_ = number;
  touch();
}

void Screen::raise(int number) {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&](const Window& w) { return w.number == number; });
  if (it == windows_.end() || it + 1 == windows_.end()) return;
  // Moves the window to the end and keeps the order of the others: with 1, 2, 3 open, raising 1
  // gives 2, 3, 1.
  std::rotate(it, it + 1, windows_.end());
  touch();
}

void Screen::select_window(int number) {
  if (number != 0 && find(number) == nullptr) {
    // A number out of range gets its own error; one within range is reported as not open.
    if (number < 0 || number > 127) check_number(number);
    fatal_error(error::no_such_window, "window " + std::to_string(number) + " is not open");
  }
  // For 0 this finds nothing to move, so the bare screen becomes current but stays beneath the
  // windows.
  raise(number);
  current_ = number;
  touch();
}

void Screen::close_window() {
  if (current_ == 0) fatal_error(error::nothing_to_close, "no window is open to close");
  // Must be read before the erase, after which current_ names no window until it is set again.
  const int from = current().opened_from;
  std::erase_if(windows_, [&](const Window& w) { return w.number == current_; });
  // If the window it was opened from has been closed meanwhile, the topmost remaining one takes
  // over, or the bare screen when none is left.
  current_ = find(from) != nullptr ? from : (windows_.empty() ? 0 : windows_.back().number);
  touch();
}

void Screen::place_window(int row, int col, int height, int width) {
  if (current_ == 0) fatal_error(error::bad_place_window, "the bare screen cannot be moved");
  Window& w = current();
  ScreenRect rect{row, col, height, width};
  if (!on_screen(rect) || (w.framed() && (height < 3 || width < 3)))
    fatal_error(error::bad_place_window,
                "window " + std::to_string(w.number) + " cannot be placed at " + describe(rect));
  // The old width is still needed to find cells in the old buffer: from a window 10 wide, row 2,
  // column 3 is old[23].
  const int old_rows = w.rows(), old_cols = w.cols();
  std::vector<Cell> old = std::move(w.interior);
  w.rect = rect;
  w.interior.assign(std::size_t(w.rows() * w.cols()), Cell{' ', w.screen_attr});
  // The upper left part common to both sizes is kept; cells gained are blank and cells lost are
  // gone for good.
  for (int r = 0; r < std::min(old_rows, w.rows()); ++r)
    for (int c = 0; c < std::min(old_cols, w.cols()); ++c)
      at(w, r, c) = old[std::size_t(r * old_cols + c)];
  // A smaller window could otherwise leave the cursor outside the interior, where put_char would
  // write next.
  w.cursor.row = std::min(w.cursor.row, w.rows() - 1);
  w.cursor.col = std::min(w.cursor.col, w.cols() - 1);
  touch();
}

void Screen::clear_window() {
  Window& w = current();
  std::fill(w.interior.begin(), w.interior.end(), Cell{' ', w.screen_attr});
  w.cursor = {0, 0};
  w.pending_wrap = false;
  touch();
}

// Positive values move the contents up and left, negative ones down and right: with rows = 1, row
// 0 receives row 1 and the last row becomes blank. The cursor stays where it is.
void Screen::scroll_window(int rows, int cols) {
  Window& w = current();
  const int h = w.rows(), wd = w.cols();
  const Cell blank{' ', w.screen_attr};
  if (rows >= h || -rows >= h || cols >= wd || -cols >= wd) {
    std::fill(w.interior.begin(), w.interior.end(), blank);
    touch();
    return;
  }
  // Copying into a second buffer means no cell is overwritten before it is read, whatever the
  // direction. Cells whose source lies outside the window keep the blank.
  std::vector<Cell> out(w.interior.size(), blank);
  for (int r = 0; r < h; ++r) {
    const int from_r = r + rows;
    if (from_r < 0 || from_r >= h) continue;
    for (int c = 0; c < wd; ++c) {
      const int from_c = c + cols;
      if (from_c < 0 || from_c >= wd) continue;
      out[std::size_t(r * wd + c)] = w.interior[std::size_t(from_r * wd + from_c)];
    }
  }
  w.interior = std::move(out);
  touch();
}

void Screen::set_cursor(int row, int col) {
  Window& w = current();
  check_inside(w, row, col);
  w.cursor = {row, col};
  // A wrap left over from earlier output would send the next character to the following row
  // instead of this position.
  w.pending_wrap = false;
  touch();
}

WindowPos Screen::get_cursor() const { return current().cursor; }

// Changes characters only and leaves colours and cursor alone. Short text is padded with blanks to
// length, long text is cut there, and the field ends at the window edge: length 10 at column 75 of
// 80 writes 5 cells.
void Screen::write_field(int row, int col, int length, std::string_view text) {
  check_length(text.size());
  Window& w = current();
  check_inside(w, row, col);
  const int n = std::min(length, w.cols() - col);
  for (int i = 0; i < n; ++i)
    at(w, row, col + i).ch = i < int(text.size()) ? std::uint8_t(text[std::size_t(i)]) : ' ';
  touch();
}

// The counterpart of write_field: it changes colours only, with the same cut at the window edge.
void Screen::paint_field(int row, int col, int length, int attr) {
  Window& w = current();
  check_inside(w, row, col);
  const int n = std::min(length, w.cols() - col);
  for (int i = 0; i < n; ++i) at(w, row, col + i).attr = std::uint8_t(attr);
  touch();
}

void Screen::scroll_up_one(Window& w) {
  const int wd = w.cols();
  // The destination lies before the source, so moving forward is correct despite the overlap. In a
  // window of one row nothing moves and the row is just blanked.
  std::move(w.interior.begin() + wd, w.interior.end(), w.interior.begin());
  std::fill(w.interior.end() - wd, w.interior.end(), Cell{' ', w.screen_attr});
}

// One character of text output. A character written into the last column
// leaves the wrap pending, so that a line that exactly fills the window
// followed by a line feed does not leave an empty row behind.
void Screen::put_char(Window& w, std::uint8_t ch) {
  // Clearing the pending wrap here makes it count once: "abcde" and a line feed in a window 5 wide
  // move down one row, not two.
  auto next_row = [&] {
    w.pending_wrap = false;
    w.cursor.col = 0;
    if (w.cursor.row + 1 < w.rows())
      ++w.cursor.row;
    else
      scroll_up_one(w);
  };
  switch (ch) {
    case '\n': next_row(); return;
    case '\r':
      w.pending_wrap = false;
      w.cursor.col = 0;
      return;
    case '\t': {
      if (w.pending_wrap) next_row();
      // Tab stops are every 8 columns: column 3 goes to 8, and column 8 to 16. A stop beyond the
      // right edge becomes the start of the next row.
      const int target = (w.cursor.col / 8 + 1) * 8;
      if (target >= w.cols()) {
        next_row();
      } else {
        for (int c = w.cursor.col; c < target; ++c) at(w, w.cursor.row, c) = {' ', w.screen_attr};
        w.cursor.col = target;
      }
      return;
    }
    default:
      if (w.pending_wrap) next_row();
      // Text output sets the window's own colour as well, so it replaces what paint_field put on
      // this cell.
      at(w, w.cursor.row, w.cursor.col) = {ch, w.screen_attr};
      if (w.cursor.col + 1 < w.cols())
        ++w.cursor.col;
      else
        w.pending_wrap = true;
  }
}

void Screen::write_text(std::string_view text) {
  check_length(text.size());
  Window& w = current();
  for (char c : text) put_char(w, std::uint8_t(c));
  touch();
}

void Screen::write_real(double value) {
  char buffer[64];
  // %g keeps six significant digits, so 1234567 is written as 1.23457e+06.
  std::snprintf(buffer, sizeof buffer, "%g", value);
  write_text(buffer);
}

void Screen::new_line() { write_text("\n"); }

void Screen::compose() const {
  if (!dirty_) return;
  // Painting starts with the bare screen and goes through windows_ from the bottom up, so later
  // windows cover earlier ones.
  composed_ = bare_.interior;
  auto put = [&](int r, int c, Cell cell) { composed_[std::size_t(r * screen_cols + c)] = cell; };
  for (const Window& w : windows_) {
    const ScreenRect in = w.inner();
    for (int r = 0; r < in.height; ++r)
      for (int c = 0; c < in.width; ++c)
        put(in.row + r, in.col + c, w.interior[std::size_t(r * in.width + c)]);
    if (!w.framed()) continue;
    const ScreenRect& o = w.rect;
    const FrameChars& f = w.frame_chars;
    const std::uint8_t a = w.frame_attr;
    // The edges leave out the corners, which have characters of their own.
    for (int c = 1; c < o.width - 1; ++c) {
      put(o.row, o.col + c, {f.horizontal, a});
      put(o.row + o.height - 1, o.col + c, {f.horizontal, a});
    }
    for (int r = 1; r < o.height - 1; ++r) {
      put(o.row + r, o.col, {f.vertical, a});
      put(o.row + r, o.col + o.width - 1, {f.vertical, a});
    }
    put(o.row, o.col, {f.top_left, a});
    put(o.row, o.col + o.width - 1, {f.top_right, a});
    put(o.row + o.height - 1, o.col, {f.bottom_left, a});
    put(o.row + o.height - 1, o.col + o.width - 1, {f.bottom_right, a});
    if (!w.title.empty()) {
      const int room = o.width - 2;
      // The title stays between the corners, and what does not fit is cut off at its end.
      const int len = std::min(int(w.title.size()), room);
      int start = w.title_pos == title_centred ? (o.width - len) / 2 : w.title_pos;
      // Six characters centred on a width of 20 start at column 7. Because len is at most width -
      // 2, the upper bound never falls below 1, as std::clamp requires.
      start = std::clamp(start, 1, o.width - 1 - len);
      for (int i = 0; i < len; ++i)
        put(o.row, o.col + start + i, {std::uint8_t(w.title[std::size_t(i)]), a});
    }
  }
  dirty_ = false;
}

// row and col count from 0 on the whole screen, not within a window, and must lie on it.
Cell Screen::cell(int row, int col) const {
  compose();
  return composed_[std::size_t(row * screen_cols + col)];
}

// The result has the full width of the screen, trailing blanks included, one byte for each cell.
std::string Screen::row_text(int row) const {
  compose();
  std::string s(screen_cols, ' ');
  for (int c = 0; c < screen_cols; ++c)
    s[std::size_t(c)] = char(composed_[std::size_t(row * screen_cols + c)].ch);
  return s;
}

// Bottom window first, topmost last; the bare screen is not listed.
std::vector<int> Screen::window_order() const {
  std::vector<int> order;
  for (const auto& w : windows_) order.push_back(w.number);
  return order;
}

// find gives the bare screen for 0, so 0 has to be excluded here.
bool Screen::is_open(int number) const { return number != 0 && find(number) != nullptr; }

// The outer rectangle, frame included; for 0 it is the whole screen.
ScreenRect Screen::window_rect(int number) const {
  const Window* w = find(number);
  if (w == nullptr)
    fatal_error(error::no_such_window, "window " + std::to_string(number) + " is not open");
  return w->rect;
}

ScreenRect Screen::interior_rect() const { return current().inner(); }

std::optional<ScreenPos> Screen::hardware_cursor() const {
  const Window& w = current();
  const ScreenRect in = w.inner();
  // Turns the window position into a screen position: in a framed window at row 5, cursor row 0 is
  // screen row 6. While a wrap is pending the cursor still shows on the last column.
  return ScreenPos{in.row + w.cursor.row, in.col + w.cursor.col};
}

}  // namespace quill
