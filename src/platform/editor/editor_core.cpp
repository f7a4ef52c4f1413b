#include "platform/editor/editor_core.hpp"

#include <algorithm>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/editor/edit_text.hpp"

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

bool word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
         u == '_' || u >= 128;
}

std::size_t count_lf(std::string_view s) {
  return std::size_t(std::count(s.begin(), s.end(), '\n'));
}

}  // namespace

EditorCore::EditorCore(std::string_view text, std::size_t cursor, const EditorOptions& options)
    : text_(text),
      layout_(text_, options.width, options.tab_width, options.wrap),
      cursor_(std::min(cursor, text.size())),
      insert_(options.insert_mode),
      auto_indent_(options.auto_indent),
      rows_(std::max(1, options.rows)) {
  if (text.size() > max_edit_text)
    fatal_error(error::string_too_long, "the text is longer than 64 MiB");
  ensure_visible();
}

std::optional<std::pair<std::size_t, std::size_t>> EditorCore::selection() const {
  if (!anchor_ || *anchor_ == cursor_) return std::nullopt;
  return std::pair{std::min(*anchor_, cursor_), std::max(*anchor_, cursor_)};
}

std::string EditorCore::selected_text() const {
  const auto sel = selection();
  return sel ? text_.substr(sel->first, sel->second - sel->first) : std::string();
}

std::size_t EditorCore::line_number() {
  if (cursor_ >= count_pos_)
    line_count_ += text_.count_byte(count_pos_, cursor_, '\n');
  else
    line_count_ -= text_.count_byte(cursor_, count_pos_, '\n');
  count_pos_ = cursor_;
  return line_count_ + 1;
}

// Tabs count up to their tab stops. More than display_column_reach bytes
// into a line each byte counts one, so that the header stays cheap in a huge
// paragraph.
std::size_t EditorCore::column() const {
  const std::size_t ls = layout_.line_start(cursor_);
  if (cursor_ - ls > display_column_reach || text_.count_byte(ls, cursor_, '\t') == 0)
    return cursor_ - ls + 1;
  int col = 0;
  for (std::size_t p = ls; p < cursor_; ++p) col += layout_.cell_width(text_.at(p), col);
  return std::size_t(col) + 1;
}

void EditorCore::toggle_marking() {
  marking_ = !marking_;
  if (marking_)
    anchor_ = cursor_;
  history_.seal();
}

void EditorCore::select_all() {
  anchor_ = 0;
  cursor_ = text_.size();
  goal_.reset();
  history_.seal();
}

void EditorCore::clear_selection() {
  anchor_.reset();
  marking_ = false;
}

void EditorCore::begin_move(bool extend) {
  history_.seal();
  if (extend || marking_) {
    if (!anchor_) anchor_ = cursor_;
  } else {
    anchor_.reset();
  }
}

void EditorCore::set_cursor(std::size_t pos) {
  begin_move(false);
  cursor_ = std::min(pos, text_.size());
  end_horizontal_move();
}

void EditorCore::place_at_view_cell(int row, int col, bool extend) {
  const TextRow at = rows_away(layout_, layout_.row_at(top_), row);
  begin_move(extend);
  cursor_ = layout_.pos_at_column(at, std::max(0, col) + left_);
  end_horizontal_move();
}

// --- movement --------------------------------------------------------------

void EditorCore::move_left(bool extend) {
  begin_move(extend);
  if (cursor_ > 0) --cursor_;
  end_horizontal_move();
}

void EditorCore::move_right(bool extend) {
  begin_move(extend);
  if (cursor_ < text_.size()) ++cursor_;
  end_horizontal_move();
}

// Moves the cursor n screen rows down (n < 0: up), keeping its column.
void EditorCore::move_rows(int n) {
  TextRow row = layout_.row_at(cursor_);
  if (!goal_) goal_ = layout_.column_in_row(row, cursor_);
  row = rows_away(layout_, row, n);
  cursor_ = layout_.pos_at_column(row, *goal_);
}

void EditorCore::move_up(bool extend) {
  begin_move(extend);
  move_rows(-1);
}

void EditorCore::move_down(bool extend) {
  begin_move(extend);
  move_rows(1);
}

// Home goes to the start of a wrapped line's screen row first (a row past
// the line's indent). Otherwise it goes to the line's first non-blank, and
// from there to the line's start, so pressing it again switches between them.
void EditorCore::line_home(bool extend) {
  begin_move(extend);
  const std::size_t ls = layout_.line_start(cursor_);
  const std::size_t le = layout_.line_end(cursor_);
  std::size_t indent_end = ls;
  while (indent_end < le && (text_.at(indent_end) == ' ' || text_.at(indent_end) == '\t'))
    ++indent_end;
  if (indent_end == le) indent_end = ls;  // a line of blanks only: its start
  const TextRow row = layout_.row_at(cursor_);
  if (row.start > indent_end && cursor_ != row.start)
    cursor_ = row.start;
  else
    cursor_ = cursor_ == indent_end ? ls : indent_end;
  end_horizontal_move();
}

// End goes to the last place of a wrapped line's screen row first, then to
// the line's end.
void EditorCore::line_end(bool extend) {
  begin_move(extend);
  const TextRow row = layout_.row_at(cursor_);
  if (!row.last && cursor_ + 1 != row.end)
    cursor_ = row.end - 1;
  else
    cursor_ = layout_.line_end(cursor_);
  end_horizontal_move();
}

// A page is the view's height less one row, so one row of context stays.
// The view moves with the cursor, but stops where the text's last row
// reaches the bottom of the screen, so the last page is always full; on the
// first or last page the cursor goes to the first or last row.
void EditorCore::page_down(bool extend) {
  begin_move(extend);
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
  const TextRow before = layout_.row_at(cursor_);
  move_rows(page);
  if (layout_.row_at(cursor_) == before) cursor_ = text_.size();  // already on the last row
}

void EditorCore::page_up(bool extend) {
  begin_move(extend);
  const int page = std::max(1, rows_ - 1);
  TextRow top = layout_.row_at(top_);
  for (int i = 0; i < page; ++i) {
    const auto prev = layout_.prev_row(top);
    if (!prev) break;
    top = *prev;
  }
  top_ = top.start;
  const TextRow before = layout_.row_at(cursor_);
  move_rows(-page);
  if (layout_.row_at(cursor_) == before) cursor_ = 0;  // already on the first row
}

void EditorCore::text_start(bool extend) {
  begin_move(extend);
  cursor_ = 0;
  end_horizontal_move();
}

void EditorCore::text_end(bool extend) {
  begin_move(extend);
  cursor_ = text_.size();
  end_horizontal_move();
}

std::size_t EditorCore::word_left_of(std::size_t pos) const {
  while (pos > 0 && !word_byte(text_.at(pos - 1))) --pos;
  while (pos > 0 && word_byte(text_.at(pos - 1))) --pos;
  return pos;
}

std::size_t EditorCore::word_right_of(std::size_t pos) const {
  const std::size_t n = text_.size();
  while (pos < n && word_byte(text_.at(pos))) ++pos;
  while (pos < n && !word_byte(text_.at(pos))) ++pos;
  return pos;
}

void EditorCore::word_left(bool extend) {
  begin_move(extend);
  cursor_ = word_left_of(cursor_);
  end_horizontal_move();
}

void EditorCore::word_right(bool extend) {
  begin_move(extend);
  cursor_ = word_right_of(cursor_);
  end_horizontal_move();
}

void EditorCore::go_to_line(std::size_t line) {
  begin_move(false);
  if (line < 1) line = 1;
  cursor_ = 0;
  count_pos_ = 0;
  line_count_ = 0;
  for (std::size_t i = 1; i < line; ++i) {
    const auto nl = text_.find_byte(cursor_, '\n');
    if (nl == GapBuffer::npos) break;
    cursor_ = nl + 1;
  }
  end_horizontal_move();
  centre_view();
}

// --- editing ---------------------------------------------------------------

void EditorCore::apply(std::size_t pos, std::size_t count, std::string_view with) {
  const std::string removed = text_.substr(pos, count);
  // Keep the line count's reference point valid.
  if (pos < count_pos_) {
    if (pos + count <= count_pos_) {
      line_count_ = line_count_ - count_lf(removed) + count_lf(with);
      count_pos_ = count_pos_ - count + with.size();
    } else {
      line_count_ -= count_lf(std::string_view(removed).substr(0, count_pos_ - pos));
      count_pos_ = pos;
    }
  }
  // And the view's first row.
  if (pos < top_) top_ = pos + count <= top_ ? top_ - count + with.size() : pos;
  text_.erase(pos, count);
  text_.insert(pos, with);
  layout_.text_changed(pos, count, with.size(),
                       removed.find('\n') != std::string::npos ||
                           with.find('\n') != std::string_view::npos);
}

std::size_t EditorCore::selection_length() const {
  const auto sel = selection();
  return sel ? sel->second - sel->first : 0;
}

bool EditorCore::room_for(std::size_t removed, std::size_t added) {
  // The text never holds more than max_edit_text, so the subtraction holds.
  if (added <= removed || added - removed <= max_edit_text - text_.size()) return true;
  refused_ = true;
  return false;
}

// Every edit asks room_for first, so a change past the limit here is a fault
// of the editor itself.
void EditorCore::change(std::size_t pos, std::size_t count, std::string_view with,
                        ChangeKind kind, std::size_t new_cursor) {
  if (text_.size() - count + with.size() > max_edit_text)
    fatal_error(error::string_too_long, "the text would grow beyond 64 MiB");
  TextChange record{pos, text_.substr(pos, count), std::string(with)};
  const std::size_t before = cursor_;
  apply(pos, count, with);
  cursor_ = new_cursor;
  anchor_.reset();
  marking_ = false;
  goal_.reset();
  history_.record(std::move(record), kind, before, cursor_);
}

bool EditorCore::delete_selection() {
  const auto sel = selection();
  if (!sel) return false;
  history_.seal();
  change(sel->first, sel->second - sel->first, {}, ChangeKind::other, sel->first);
  return true;
}

void EditorCore::type_char(char c) {
  const bool over = !insert_ && cursor_ < text_.size() && text_.at(cursor_) != '\n';
  if (!room_for(selection() ? selection_length() : std::size_t(over), 1)) return;
  if (selection()) {
    open_group();
    delete_selection();
    change(cursor_, 0, std::string_view(&c, 1), ChangeKind::other, cursor_ + 1);
    close_group();
    return;
  }
  change(cursor_, over ? 1 : 0, std::string_view(&c, 1), ChangeKind::typing, cursor_ + 1);
}

std::string EditorCore::indent_for_new_line(std::size_t pos) const {
  if (!auto_indent_) return {};
  std::string indent;
  for (std::size_t p = layout_.line_start(pos); p < pos; ++p) {
    const char c = text_.at(p);
    if (c != ' ' && c != '\t') break;
    indent += c;
  }
  return indent;
}

void EditorCore::new_line() {
  // A selection goes first; the indent is that of the line it starts in.
  const auto sel = selection();
  const std::string text = "\n" + indent_for_new_line(sel ? sel->first : cursor_);
  if (!room_for(selection_length(), text.size())) return;
  open_group();
  delete_selection();
  change(cursor_, 0, text, ChangeKind::other, cursor_ + text.size());
  close_group();
}

void EditorCore::backspace() {
  if (delete_selection() || cursor_ == 0) return;
  change(cursor_ - 1, 1, {}, ChangeKind::erase_back, cursor_ - 1);
}

void EditorCore::delete_forward() {
  if (delete_selection() || cursor_ >= text_.size()) return;
  change(cursor_, 1, {}, ChangeKind::erase_forward, cursor_);
}

// Ctrl-Backspace takes the word to the left, but stops at the start of the
// line; at the start of a line it joins the line to the one above.
void EditorCore::delete_word_left() {
  if (delete_selection() || cursor_ == 0) return;
  history_.seal();
  const std::size_t ls = layout_.line_start(cursor_);
  const std::size_t from = cursor_ == ls ? cursor_ - 1 : std::max(ls, word_left_of(cursor_));
  change(from, cursor_ - from, {}, ChangeKind::other, from);
}

void EditorCore::delete_word_right() {
  if (delete_selection() || cursor_ >= text_.size()) return;
  history_.seal();
  const std::size_t le = layout_.line_end(cursor_);
  const std::size_t to = cursor_ == le ? cursor_ + 1 : std::min(le, word_right_of(cursor_));
  change(cursor_, to - cursor_, {}, ChangeKind::other, cursor_);
}

std::string EditorCore::delete_line() {
  const std::size_t ls = layout_.line_start(cursor_);
  std::size_t le = layout_.line_end(cursor_);
  if (le < text_.size()) ++le;  // with its line feed
  if (le == ls) return {};
  history_.seal();
  std::string removed = text_.substr(ls, le - ls);
  change(ls, le - ls, {}, ChangeKind::other, ls);
  return removed;
}

void EditorCore::insert_block(std::string_view block) {
  if (!room_for(selection_length(), block.size())) return;
  open_group();
  delete_selection();
  change(cursor_, 0, block, ChangeKind::other, cursor_ + block.size());
  close_group();
}

bool EditorCore::indent_lines(bool outdent) {
  const auto sel = selection();
  if (!sel) return false;
  const std::size_t first = layout_.line_start(sel->first);
  // A selection ending at the start of a line leaves that line alone.
  std::size_t last = layout_.line_start(sel->second);
  if (last == sel->second && last > first) last = layout_.line_start(last - 1);
  if (first == last) return false;
  if (!outdent) {
    std::size_t tabs = 0;
    for (std::size_t ls = first;; ls = layout_.line_end(ls) + 1) {
      if (ls != layout_.line_end(ls)) ++tabs;
      if (ls >= last) break;
    }
    if (!room_for(0, tabs)) return true;
  }
  history_.seal();
  open_group();
  std::size_t end = sel->second;  // the selection's end, moved by the edits
  // From the last line up, so the starts of the lines above stay put.
  for (std::size_t ls = last;;) {
    std::size_t n = 0;
    if (outdent) {
      if (ls < text_.size() && text_.at(ls) == '\t') {
        n = 1;
      } else {
        while (n < std::size_t(layout_.tab_width()) && ls + n < text_.size() &&
               text_.at(ls + n) == ' ')
          ++n;
      }
    }
    if (outdent && n > 0) {
      change(ls, n, {}, ChangeKind::other, ls);
      end -= std::min(n, end - ls);
    } else if (!outdent && ls != layout_.line_end(ls)) {  // empty lines stay empty
      change(ls, 0, "\t", ChangeKind::other, ls);
      ++end;
    }
    if (ls == first) break;
    ls = layout_.line_start(ls - 1);
  }
  close_group();
  // The lines stay selected, for another Tab or Shift-Tab.
  anchor_ = first;
  cursor_ = end;
  return true;
}

bool EditorCore::undo() {
  const EditStep* step = history_.undo();
  if (!step) return false;
  for (auto c = step->changes.rbegin(); c != step->changes.rend(); ++c)
    apply(c->pos, c->inserted.size(), c->removed);
  cursor_ = step->cursor_before;
  anchor_.reset();
  marking_ = false;
  goal_.reset();
  return true;
}

bool EditorCore::redo() {
  const EditStep* step = history_.redo();
  if (!step) return false;
  for (const auto& c : step->changes) apply(c.pos, c.removed.size(), c.inserted);
  cursor_ = step->cursor_after;
  anchor_.reset();
  marking_ = false;
  goal_.reset();
  return true;
}

// --- find and replace ------------------------------------------------------

FindResult EditorCore::find(std::string_view needle, std::size_t from, bool wrap) {
  if (needle.empty()) return FindResult::not_found;
  FindResult result = FindResult::found;
  std::size_t at = from <= text_.size() ? text_.find(needle, from) : GapBuffer::npos;
  if (at == GapBuffer::npos) {
    if (!wrap) return FindResult::not_found;
    at = text_.find(needle, 0);
    if (at == GapBuffer::npos || at >= from) return FindResult::not_found;
    result = FindResult::wrapped;
  }
  history_.seal();
  marking_ = false;
  anchor_ = at + needle.size();
  cursor_ = at;
  goal_.reset();
  return result;
}

bool EditorCore::replace_selection(std::string_view with) {
  const auto sel = selection();
  if (!sel || !room_for(sel->second - sel->first, with.size())) return false;
  history_.seal();
  change(sel->first, sel->second - sel->first, with, ChangeKind::other,
         sel->first + with.size());
  return true;
}

std::size_t EditorCore::replace_all(std::string_view needle, std::string_view with) {
  if (needle.empty()) return 0;
  if (with.size() > needle.size()) {
    // All or nothing: the matches are counted before the first is replaced.
    std::size_t matches = 0;
    for (std::size_t at = text_.find(needle, cursor_); at != GapBuffer::npos;
         at = text_.find(needle, at + needle.size()))
      ++matches;
    const std::size_t growth = with.size() - needle.size();
    if (matches > (max_edit_text - text_.size()) / growth) {
      refused_ = true;
      return 0;
    }
  }
  std::size_t count = 0;
  open_group();
  for (std::size_t at = text_.find(needle, cursor_); at != GapBuffer::npos;
       at = text_.find(needle, at + with.size())) {
    change(at, needle.size(), with, ChangeKind::other, at + with.size());
    ++count;
  }
  close_group();
  return count;
}

// --- view ------------------------------------------------------------------

void EditorCore::ensure_visible() {
  top_ = layout_.row_at(std::min(top_, text_.size())).start;
  const TextRow here = layout_.row_at(cursor_);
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
    const int col = layout_.column_in_row(here, cursor_);
    const int width = layout_.width();
    // Left of the view or right of it, the cursor comes to the right edge:
    // the part of the line before it is what the view shows.
    if (col < left_ || col >= left_ + width) left_ = std::max(0, col - width + 1);
  }
}

void EditorCore::scroll_view(int n) {
  begin_move(false);
  TextRow top = layout_.row_at(top_);
  top = rows_away(layout_, top, n);
  top_ = top.start;
  // Bring the cursor back between the first and the last row on screen.
  const TextRow here = layout_.row_at(cursor_);
  if (here.start < top_) {
    if (!goal_) goal_ = layout_.column_in_row(here, cursor_);
    cursor_ = layout_.pos_at_column(top, *goal_);
    return;
  }
  TextRow bottom = top;
  for (int i = 1; i < rows_ && bottom.start < here.start; ++i) {
    const auto next = layout_.next_row(bottom);
    if (!next) break;
    bottom = *next;
  }
  if (here.start > bottom.start) {
    if (!goal_) goal_ = layout_.column_in_row(here, cursor_);
    cursor_ = layout_.pos_at_column(bottom, *goal_);
  }
}

void EditorCore::centre_view() {
  TextRow r = layout_.row_at(cursor_);
  for (int i = 0; i < rows_ / 2; ++i) {
    const auto prev = layout_.prev_row(r);
    if (!prev) break;
    r = *prev;
  }
  top_ = r.start;
  ensure_visible();
}

}  // namespace quill
