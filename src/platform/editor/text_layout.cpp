#include "platform/editor/text_layout.hpp"

namespace quill {

std::size_t TextLayout::line_start(std::size_t pos) const {
  const auto nl = text_.rfind_byte(pos, '\n');
  return nl == GapBuffer::npos ? 0 : nl + 1;
}

std::size_t TextLayout::line_end(std::size_t pos) const {
  const auto nl = text_.find_byte(pos, '\n');
  return nl == GapBuffer::npos ? text_.size() : nl;
}

TextRow TextLayout::row_from(std::size_t start) const {
  const std::size_t size = text_.size();
  if (!wrap_) return {start, line_end(start), true};
  int col = 0;
  std::size_t after_blank = GapBuffer::npos;
  for (std::size_t p = start;; ++p) {
    const bool at_end = p == size || text_.at(p) == '\n';
    if (at_end) {
      // The cursor at the line's end needs a cell of its own.
      if (col >= width_ && p > start) return {start, p, false};
      return {start, p, true};
    }
    const char c = text_.at(p);
    const int w = cell_width(c, col);
    if (col + w > width_) {
      if (p == start) return {start, p + 1, false};  // a tab wider than the row
      if (after_blank != GapBuffer::npos) return {start, after_blank, false};
      return {start, p, false};
    }
    col += w;
    if (c == ' ' || c == '\t') after_blank = p + 1;
  }
}

TextRow TextLayout::row_at(std::size_t pos) const {
  TextRow row = row_from(line_start(pos));
  while (!row.holds(pos)) row = row_from(row.end);
  return row;
}

std::optional<TextRow> TextLayout::next_row(const TextRow& row) const {
  if (!row.last) return row_from(row.end);
  if (row.end >= text_.size()) return std::nullopt;
  return row_from(row.end + 1);
}

std::optional<TextRow> TextLayout::prev_row(const TextRow& row) const {
  const std::size_t ls = line_start(row.start);
  if (row.start == ls) {
    if (ls == 0) return std::nullopt;
    return row_at(ls - 1);
  }
  TextRow r = row_from(ls);
  while (r.end < row.start) r = row_from(r.end);
  return r;
}

int TextLayout::column_in_row(const TextRow& row, std::size_t pos) const {
  int col = 0;
  for (std::size_t p = row.start; p < pos && p < row.end; ++p) col += cell_width(text_.at(p), col);
  return col;
}

std::size_t TextLayout::pos_at_column(const TextRow& row, int goal) const {
  int col = 0;
  std::size_t p = row.start;
  const std::size_t last = row.last ? row.end : (row.end > row.start ? row.end - 1 : row.start);
  while (p < last) {
    const int w = cell_width(text_.at(p), col);
    if (col + w > goal) break;
    col += w;
    ++p;
  }
  return p;
}

std::string TextLayout::render(const TextRow& row, int skip, int count) const {
  std::string out;
  int col = 0;
  for (std::size_t p = row.start; p < row.end && col < skip + count; ++p) {
    const char c = text_.at(p);
    const int w = cell_width(c, col);
    for (int i = 0; i < w; ++i, ++col)
      if (col >= skip && col < skip + count) out += c == '\t' ? ' ' : c;
  }
  return out;
}

}  // namespace quill
