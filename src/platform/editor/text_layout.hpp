// How the text falls into screen rows. With wrapping on, a line longer than
// the width breaks after its last blank that fits (or, in a word longer than
// the row, at the edge); with wrapping off, every line is one row and the view
// scrolls sideways. Tabs reach the next multiple of the tab width, counted
// from the start of the row; one that would pass the row's edge ends at the
// edge, and the row breaks after it. Everything here works on the neighbourhood of a
// position, so its cost depends on line lengths, never on the text's size;
// for very long lines the row starts found so far are kept (for a few lines),
// and an edit throws away only those it may have moved.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <cstdint>

#include "platform/editor/gap_buffer.hpp"

namespace quill {

// One screen row of text: the bytes [start, end). In the last row of a line,
// end is the line's end (its line feed or the end of the text) and the cursor
// may stand on it; in other rows the cursor stands on [start, end) only.
struct TextRow {
  std::size_t start = 0;
  std::size_t end = 0;
  bool last = true;
  bool operator==(const TextRow&) const = default;
  bool holds(std::size_t pos) const { return pos >= start && (pos < end || (last && pos == end)); }
};

class TextLayout {
 public:
  TextLayout(const GapBuffer& text, int width, int tab_width, bool wrap)
      : text_(text), width_(width < 1 ? 1 : width), tab_(tab_width < 1 ? 1 : tab_width),
        wrap_(wrap) {}

  int width() const { return width_; }
  int tab_width() const { return tab_; }
  bool wraps() const { return wrap_; }

  std::size_t line_start(std::size_t pos) const;
  std::size_t line_end(std::size_t pos) const;

  TextRow row_from(std::size_t start) const;  // start must begin a row
  TextRow row_at(std::size_t pos) const;      // the row the cursor at pos stands in
  std::optional<TextRow> next_row(const TextRow& row) const;
  std::optional<TextRow> prev_row(const TextRow& row) const;

  // The screen column of pos within its row (pos inside the row or at its end).
  int column_in_row(const TextRow& row, std::size_t pos) const;
  // The cursor position in row nearest to column goal without passing it.
  std::size_t pos_at_column(const TextRow& row, int goal) const;
  // How many columns the byte c takes at column col.
  int cell_width(char c, int col) const { return c == '\t' ? tab_ - col % tab_ : 1; }
  // The row as it shows: tabs turned into blanks, from column `skip` on, at
  // most `count` cells.
  std::string render(const TextRow& row, int skip, int count) const;

  // Tells the layout that at pos `removed` bytes gave way to `inserted`
  // (call after the buffer has changed; newline: either held a line feed).
  void text_changed(std::size_t pos, std::size_t removed, std::size_t inserted, bool newline);

 private:
  // The rows of one line, as far as they have been needed.
  struct LineRows {
    bool valid = false;
    std::size_t start = 0, end = 0;  // the line: [start, end), end at its line feed
    std::vector<std::size_t> row_starts;  // from the line's start, increasing; [0] == 0
    std::uint64_t used = 0;
  };
  LineRows& rows_of_line(std::size_t pos) const;
  const LineRows* cached_line(std::size_t pos) const;
  std::size_t scan_line_start(std::size_t pos) const;
  std::size_t scan_line_end(std::size_t pos) const;

  const GapBuffer& text_;
  int width_;
  int tab_;
  bool wrap_;
  mutable std::array<LineRows, 4> lines_;
  mutable std::uint64_t clock_ = 0;
};

}  // namespace quill
