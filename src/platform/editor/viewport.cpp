#include "platform/editor/viewport.hpp"

#include <algorithm>
#include <vector>

namespace quill {

namespace {

// The screen row n rows below (n > 0) or above (n < 0) row, stopping at the
// first and the last row of the text.
TextRow rows_away(const TextLayout& layout, TextRow row, int n) {
  for (; n > 0; --n) {
    const auto next = layout.next_row(row);
    if (!next) break;
    row = *next;
  }
  for (; n < 0; ++n) {
    const auto prev = layout.prev_row(row);
    if (!prev) break;
    row = *prev;
  }
  return row;
}

}  // namespace

Viewport::Viewport(TextDocument& document, int width, int rows, int tab_width, bool wrap)
    : document_(document), layout_(document.buffer(), width, tab_width, wrap),
      rows_(std::max(1, rows)) {
  document_.set_listener(this);
}

Viewport::~Viewport() { document_.set_listener(nullptr); }

void Viewport::text_changed(std::size_t pos, std::size_t removed, std::size_t inserted,
                            bool newline) {
  // The first row on screen stays on the text it showed.
  if (pos < top_) top_ = pos + removed <= top_ ? top_ - removed + inserted : pos;
  layout_.text_changed(pos, removed, inserted, newline);
}

// Tabs count up to their tab stops. More than display_column_reach bytes
// into a line each byte counts one, so that the header stays cheap in a huge
// paragraph.
std::size_t Viewport::column(std::size_t pos) const {
  const GapBuffer& text = document_.buffer();
  const std::size_t ls = layout_.line_start(pos);
  if (pos - ls > display_column_reach || text.count_byte(ls, pos, '\t') == 0) return pos - ls + 1;
  int col = 0;
  for (std::size_t p = ls; p < pos; ++p) col += layout_.cell_width(text.at(p), col);
  return std::size_t(col) + 1;
}

// Moves the cursor n screen rows down (n < 0: up), keeping its column.
void Viewport::move_rows(std::size_t& cursor, std::optional<int>& goal, int n) const {
  TextRow row = layout_.row_at(cursor);
  if (!goal) goal = layout_.column_in_row(row, cursor);
  row = rows_away(layout_, row, n);
  cursor = layout_.pos_at_column(row, *goal);
}

// Home goes to the start of a wrapped line's screen row first (a row past
// the line's indent). Otherwise it goes to the line's first non-blank, and
// from there to the line's start, so pressing it again switches between them.
std::size_t Viewport::home_of(std::size_t cursor) const {
  const std::size_t ls = layout_.line_start(cursor);
  const std::size_t le = layout_.line_end(cursor);
  std::size_t indent_end = ls;
  while (indent_end < le &&
         (document_.at(indent_end) == ' ' || document_.at(indent_end) == '\t'))
    ++indent_end;
  if (indent_end == le) indent_end = ls;  // a line of blanks only: its start
  const TextRow row = layout_.row_at(cursor);
  if (row.start > indent_end && cursor != row.start) return row.start;
  return cursor == indent_end ? ls : indent_end;
}

// End goes to the last place of a wrapped line's screen row first, then to
// the line's end.
std::size_t Viewport::end_of(std::size_t cursor) const {
  const TextRow row = layout_.row_at(cursor);
  if (!row.last && cursor + 1 != row.end) return row.end - 1;
  return layout_.line_end(cursor);
}

// A page is the view's height less one row, so one row of context stays.
// The view moves with the cursor, but stops where the text's last row
// reaches the bottom of the screen, so the last page is always full; on the
// first or last page the cursor goes to the first or last row.
void Viewport::page_down(std::size_t& cursor, std::optional<int>& goal) {
  const int page = std::max(1, rows_ - 1);
  // The rows from the view's top on, as far as a page and a screen reach.
  std::vector<std::size_t> starts{layout_.row_at(top_).start};
  for (TextRow r = layout_.row_at(top_); int(starts.size()) < page + rows_;) {
    const auto next = layout_.next_row(r);
    if (!next) break;
    r = *next;
    starts.push_back(r.start);
  }
  const int beyond = int(starts.size()) - rows_;  // rows past a screen from the top
  top_ = starts[std::size_t(std::clamp(beyond, 0, page))];
  const TextRow before = layout_.row_at(cursor);
  move_rows(cursor, goal, page);
  if (layout_.row_at(cursor) == before) cursor = document_.size();  // already on the last row
}

void Viewport::page_up(std::size_t& cursor, std::optional<int>& goal) {
  const int page = std::max(1, rows_ - 1);
  TextRow top = layout_.row_at(top_);
  for (int i = 0; i < page; ++i) {
    const auto prev = layout_.prev_row(top);
    if (!prev) break;
    top = *prev;
  }
  top_ = top.start;
  const TextRow before = layout_.row_at(cursor);
  move_rows(cursor, goal, -page);
  if (layout_.row_at(cursor) == before) cursor = 0;  // already on the first row
}

void Viewport::ensure_visible(std::size_t cursor) {
  top_ = layout_.row_at(std::min(top_, document_.size())).start;
  const TextRow here = layout_.row_at(cursor);
  if (here.start < top_) {
    top_ = here.start;
  } else {
    TextRow r = layout_.row_at(top_);
    for (int i = 1; i < rows_ && r.start != here.start; ++i) {
      const auto next = layout_.next_row(r);
      if (!next) break;
      r = *next;
    }
    if (r.start != here.start) {
      r = here;
      for (int i = 1; i < rows_; ++i) {
        const auto prev = layout_.prev_row(r);
        if (!prev) break;
        r = *prev;
      }
      top_ = r.start;
    }
  }
  if (layout_.wraps()) {
    left_ = 0;
  } else {
    const int col = layout_.column_in_row(here, cursor);
    const int width = layout_.width();
    // Left of the view or right of it, the cursor comes to the right edge:
    // the part of the line before it is what the view shows.
    if (col < left_ || col >= left_ + width) left_ = std::max(0, col - width + 1);
  }
}

void Viewport::scroll(std::size_t& cursor, std::optional<int>& goal, int n) {
  TextRow top = layout_.row_at(top_);
  top = rows_away(layout_, top, n);
  top_ = top.start;
  // Bring the cursor back between the first and the last row on screen.
  const TextRow here = layout_.row_at(cursor);
  if (here.start < top_) {
    if (!goal) goal = layout_.column_in_row(here, cursor);
    cursor = layout_.pos_at_column(top, *goal);
    return;
  }
  TextRow bottom = top;
  for (int i = 1; i < rows_ && bottom.start < here.start; ++i) {
    const auto next = layout_.next_row(bottom);
    if (!next) break;
    bottom = *next;
  }
  if (here.start > bottom.start) {
    if (!goal) goal = layout_.column_in_row(here, cursor);
    cursor = layout_.pos_at_column(bottom, *goal);
  }
}

void Viewport::centre(std::size_t cursor) {
  TextRow r = layout_.row_at(cursor);
  for (int i = 0; i < rows_ / 2; ++i) {
    const auto prev = layout_.prev_row(r);
    if (!prev) break;
    r = *prev;
  }
  top_ = r.start;
  ensure_visible(cursor);
}

}  // namespace quill
