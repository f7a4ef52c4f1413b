#include "platform/editor/text_layout.hpp"

#include <algorithm>

namespace quill {

namespace {
// Lines shorter than this are laid out afresh each time; it costs less than
// keeping them.
constexpr std::size_t cached_line_length = 4096;
}  // namespace

std::size_t TextLayout::scan_line_start(std::size_t pos) const {
  const auto nl = text_.rfind_byte(pos, '\n');
  return nl == GapBuffer::npos ? 0 : nl + 1;
}

std::size_t TextLayout::scan_line_end(std::size_t pos) const {
  const auto nl = text_.find_byte(pos, '\n');
  return nl == GapBuffer::npos ? text_.size() : nl;
}

const TextLayout::LineRows* TextLayout::cached_line(std::size_t pos) const {
  for (auto& line : lines_)
    if (line.valid && pos >= line.start && pos <= line.end) {
      line.used = ++clock_;
      return &line;
    }
  return nullptr;
}

std::size_t TextLayout::line_start(std::size_t pos) const {
  if (const auto* line = cached_line(pos)) return line->start;
  return scan_line_start(pos);
}

std::size_t TextLayout::line_end(std::size_t pos) const {
  if (const auto* line = cached_line(pos)) return line->end;
  return scan_line_end(pos);
}

// The cache entry of pos's line, made (in place of the least used one) when
// there is none.
TextLayout::LineRows& TextLayout::rows_of_line(std::size_t pos) const {
  if (const auto* line = cached_line(pos)) return const_cast<LineRows&>(*line);
  LineRows* oldest = &lines_[0];
  for (auto& line : lines_)
    if (!line.valid || line.used < oldest->used) oldest = &line;
  oldest->valid = true;
  oldest->start = scan_line_start(pos);
  oldest->end = scan_line_end(pos);
  oldest->row_starts.assign(1, 0);
  oldest->used = ++clock_;
  return *oldest;
}

void TextLayout::text_changed(std::size_t pos, std::size_t removed, std::size_t inserted,
                              bool newline) {
  for (auto& line : lines_) {
    if (!line.valid || pos > line.end) continue;
    if (pos + removed < line.start) {  // wholly before the line: it moves
      const auto shift = [&](std::size_t& p) { p = p - removed + inserted; };
      shift(line.start);
      shift(line.end);
      continue;
    }
    if (newline || pos < line.start) {
      line.valid = false;
      continue;
    }
    // Inside the line: a row depends on at most width+1 bytes from its start.
    line.end = line.end - removed + inserted;
    auto& starts = line.row_starts;
    const std::size_t offset = pos - line.start;
    const auto kept = std::partition_point(starts.begin() + 1, starts.end(), [&](std::size_t s) {
      return s + std::size_t(width_) < offset;
    });
    starts.erase(kept, starts.end());
  }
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
      // A tab that would cross the edge ends there, and the row breaks after
      // it: carried over whole, it would show as its own width of blanks on
      // the next row after the rest of this one (up to 13 blank cells).
      if (c == '\t' || p == start) return {start, p + 1, false};
      if (after_blank != GapBuffer::npos) return {start, after_blank, false};
      return {start, p, false};
    }
    col += w;
    if (c == ' ' || c == '\t') after_blank = p + 1;
  }
}

TextRow TextLayout::row_at(std::size_t pos) const {
  if (!wrap_) return row_from(line_start(pos));
  const std::size_t ls = line_start(pos);
  if (line_end(pos) - ls < cached_line_length) {
    TextRow row = row_from(ls);
    while (!row.holds(pos)) row = row_from(row.end);
    return row;
  }
  LineRows& line = rows_of_line(pos);
  auto& starts = line.row_starts;  // offsets from the line's start
  // Find the rows up to pos, then the last one starting at or before it.
  TextRow row = row_from(line.start + starts.back());
  while (!row.last && row.end <= pos) {
    starts.push_back(row.end - line.start);
    row = row_from(row.end);
  }
  const auto after = std::upper_bound(starts.begin(), starts.end(), pos - line.start);
  return row_from(line.start + *(after - 1));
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
  if (wrap_ && line_end(ls) - ls >= cached_line_length) return row_at(row.start - 1);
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
