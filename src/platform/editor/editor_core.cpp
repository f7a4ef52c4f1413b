/*
 * Turns editing commands into cursor arithmetic on byte offsets and replacements in the document.
 * A move calls begin_move while cursor_ still holds the old place, then sets the new one; moves
 * that are not by rows also drop goal_, the column that up and down aim for. An edit checks its
 * room while the selection is still whole, then goes through change(), which leaves nothing
 * selected. Edits made of several changes are wrapped in a group so that they undo together. The
 * selection is not stored: it is the span between anchor_ and cursor_.
 */
#include "platform/editor/editor_core.hpp"

#include <algorithm>
#include <vector>

#include "platform/base/cp437.hpp"
#include "platform/editor/edit_text.hpp"

namespace quill {

namespace {

// Every byte from 128 up counts as part of a word, so accented letters do not split one. The cast
// matters because a plain char may be signed, and such bytes would then compare as negative.
bool word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' ||
         u >= 128;
}

}  // namespace

// The view is built on doc_, so doc_ has to stay declared before view_ in the class. A starting
// cursor past the end is pulled back to the end of the text.
EditorCore::EditorCore(std::string_view text, std::size_t cursor, const EditorOptions& options)
    : doc_(text), view_(doc_, options.width, options.rows, options.tab_width, options.wrap),
      cursor_(std::min(cursor, text.size())), insert_(options.insert_mode),
      auto_indent_(options.auto_indent) {
  ensure_visible();
}

std::optional<std::pair<std::size_t, std::size_t>> EditorCore::selection() const {
  // An anchor at the cursor counts as no selection, so a pair returned here has first < second,
  // with second just past the last selected byte.
  if (!anchor_ || *anchor_ == cursor_) return std::nullopt;
  return std::pair{std::min(*anchor_, cursor_), std::max(*anchor_, cursor_)};
}

std::string EditorCore::selected_text() const {
  const auto sel = selection();
  return sel ? doc_.substr(sel->first, sel->second - sel->first) : std::string();
}

// Switching marking off keeps the anchor: the block stays selected until the next plain move or
// edit drops it.
void EditorCore::toggle_marking() {
  marking_ = !marking_;
  if (marking_) anchor_ = cursor_;
  doc_.seal_history();
}

void EditorCore::select_all() {
  anchor_ = 0;
  cursor_ = doc_.size();
  goal_.reset();
  doc_.seal_history();
}

// Marking has to end too, or the next move would set a new anchor and start selecting again.
void EditorCore::clear_selection() {
  anchor_.reset();
  marking_ = false;
}

// Must run before cursor_ changes, because a new selection is anchored at the old place. With the
// cursor at 5, Shift-Right sets the anchor to 5 and the cursor to 6, which selects 5 to 6. While
// marking is on, even a move with extend false stretches the selection.
void EditorCore::begin_move(bool extend) {
  doc_.seal_history();
  if (extend || marking_) {
    if (!anchor_) anchor_ = cursor_;
  } else {
    anchor_.reset();
  }
}

void EditorCore::set_cursor(std::size_t pos) {
  begin_move(false);
  cursor_ = std::min(pos, doc_.size());
  end_horizontal_move();
}

void EditorCore::place_at_view_cell(int row, int col, bool extend) {
  begin_move(extend);
  cursor_ = view_.position_at_cell(row, col);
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
  if (cursor_ < doc_.size()) ++cursor_;
  end_horizontal_move();
}

// goal_ is handed on and not reset, so a run of moves by rows keeps aiming for the same column
// across shorter rows.
void EditorCore::move_up(bool extend) {
  begin_move(extend);
  view_.move_rows(cursor_, goal_, -1);
}

void EditorCore::move_down(bool extend) {
  begin_move(extend);
  view_.move_rows(cursor_, goal_, 1);
}

void EditorCore::line_home(bool extend) {
  begin_move(extend);
  cursor_ = view_.home_of(cursor_);
  end_horizontal_move();
}

void EditorCore::line_end(bool extend) {
  begin_move(extend);
  cursor_ = view_.end_of(cursor_);
  end_horizontal_move();
}

void EditorCore::page_down(bool extend) {
  begin_move(extend);
  view_.page_down(cursor_, goal_);
}

void EditorCore::page_up(bool extend) {
  begin_move(extend);
  view_.page_up(cursor_, goal_);
}

void EditorCore::text_start(bool extend) {
  begin_move(extend);
  cursor_ = 0;
  end_horizontal_move();
}

void EditorCore::text_end(bool extend) {
  begin_move(extend);
  cursor_ = doc_.size();
  end_horizontal_move();
}

// Skips what is not a word, then the word itself. In "ab  cd" from 4, the first loop stops at 2
// and the second at 0. Line feeds are not word bytes, so the search crosses lines.
std::size_t EditorCore::word_left_of(std::size_t pos) const {
  while (pos > 0 && !word_byte(doc_.at(pos - 1))) --pos;
  while (pos > 0 && word_byte(doc_.at(pos - 1))) --pos;
  return pos;
}

// The mirror order: the rest of the word first, then the gap, ending at the start of the next
// word. In "ab  cd", 0 goes to 2 and then to 4.
std::size_t EditorCore::word_right_of(std::size_t pos) const {
  const std::size_t n = doc_.size();
  while (pos < n && word_byte(doc_.at(pos))) ++pos;
  while (pos < n && !word_byte(doc_.at(pos))) ++pos;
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
  // Line n starts after n - 1 line feeds. When they run out early, cursor_ is left at the start of
  // the last line.
  for (std::size_t i = 1; i < line; ++i) {
    const auto nl = doc_.buffer().find_byte(cursor_, '\n');
    if (nl == GapBuffer::npos) break;
    cursor_ = nl + 1;
  }
  end_horizontal_move();
  centre_view();
}

// --- editing ---------------------------------------------------------------

std::size_t EditorCore::selection_length() const {
  const auto sel = selection();
  return sel ? sel->second - sel->first : 0;
}

// Every edit asks room_for first, so a change past the limit here is a fault
// of the editor itself.
void EditorCore::change(std::size_t pos, std::size_t count, std::string_view with, ChangeKind kind,
                        std::size_t new_cursor) {
  // The document gets the cursor from before and after the change, so this call has to come before
  // cursor_ is overwritten.
  doc_.replace(pos, count, with, kind, cursor_, new_cursor);
  cursor_ = new_cursor;
  anchor_.reset();
  marking_ = false;
  goal_.reset();
}

bool EditorCore::delete_selection() {
  const auto sel = selection();
  // False tells callers such as backspace that nothing was selected and that they should delete by
  // their own rule.
  if (!sel) return false;
  doc_.seal_history();
  change(sel->first, sel->second - sel->first, {}, ChangeKind::other, sel->first);
  return true;
}

void EditorCore::type_char(char c) {
  // Overwriting spares line feeds, so typing at the end of a line lengthens it and does not join
  // it to the next.
  const bool over = !insert_ && cursor_ < doc_.size() && doc_.at(cursor_) != '\n';
  // Asked before the selection is deleted: a refused character must leave the selected text in
  // place.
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
  // Stops at pos, so Enter pressed inside the indent copies only the part before the cursor: at
  // column 2 of four blanks, two are copied.
  for (std::size_t p = view_.layout().line_start(pos); p < pos; ++p) {
    const char c = doc_.at(p);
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
  if (delete_selection() || cursor_ >= doc_.size()) return;
  change(cursor_, 1, {}, ChangeKind::erase_forward, cursor_);
}

// Ctrl-Backspace takes the word to the left, but stops at the start of the
// line; at the start of a line it joins the line to the one above.
void EditorCore::delete_word_left() {
  if (delete_selection() || cursor_ == 0) return;
  doc_.seal_history();
  const std::size_t ls = view_.layout().line_start(cursor_);
  // word_left_of may run into earlier lines, and the max holds it at the line start. With a line
  // starting at 10, the cursor at 12 and only blanks between, it may return 5, but the deletion
  // starts at 10.
  const std::size_t from = cursor_ == ls ? cursor_ - 1 : std::max(ls, word_left_of(cursor_));
  change(from, cursor_ - from, {}, ChangeKind::other, from);
}

void EditorCore::delete_word_right() {
  if (delete_selection() || cursor_ >= doc_.size()) return;
  doc_.seal_history();
  const std::size_t le = view_.layout().line_end(cursor_);
  // At the line end the line feed alone goes. The check above ensures there is a byte at the
  // cursor, so cursor_ + 1 stays within the text.
  const std::size_t to = cursor_ == le ? cursor_ + 1 : std::min(le, word_right_of(cursor_));
  change(cursor_, to - cursor_, {}, ChangeKind::other, cursor_);
}

std::string EditorCore::delete_line() {
  const std::size_t ls = view_.layout().line_start(cursor_);
  std::size_t le = view_.layout().line_end(cursor_);
  if (le < doc_.size()) ++le;  // with its line feed
  // Only an empty last line gets here, as any other line has text or a line feed to remove.
  if (le == ls) return {};
  doc_.seal_history();
  std::string removed = doc_.substr(ls, le - ls);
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
  const std::size_t first = view_.layout().line_start(sel->first);
  // A selection ending at the start of a line leaves that line alone.
  std::size_t last = view_.layout().line_start(sel->second);
  if (last == sel->second && last > first) last = view_.layout().line_start(last - 1);
  if (first == last) return false;
  if (!outdent) {
    std::size_t tabs = 0;
    for (std::size_t ls = first;; ls = view_.layout().line_end(ls) + 1) {
      if (ls != view_.layout().line_end(ls)) ++tabs;
      if (ls >= last) break;
    }
    // True although nothing was changed: on false the Tab key would go on to type a tab over the
    // selection.
    if (!room_for(0, tabs)) return true;
  }
  doc_.seal_history();
  open_group();
  std::size_t end = sel->second;  // the selection's end, moved by the edits
  // From the last line up, so the starts of the lines above stay put.
  for (std::size_t ls = last;;) {
    std::size_t n = 0;
    if (outdent) {
      if (ls < doc_.size() && doc_.at(ls) == '\t') {
        n = 1;
      } else {
        while (n < std::size_t(view_.layout().tab_width()) && ls + n < doc_.size() &&
               doc_.at(ls + n) == ' ')
          ++n;
      }
    }
    if (outdent && n > 0) {
      change(ls, n, {}, ChangeKind::other, ls);
      // The selection may end inside the blanks removed. If it ends 2 bytes into the last line and
      // 4 blanks go, end drops by 2, to the line start, and not into the line above.
      end -= std::min(n, end - ls);
    } else if (!outdent && ls != view_.layout().line_end(ls)) {  // empty lines stay empty
      change(ls, 0, "\t", ChangeKind::other, ls);
      ++end;
    }
    // Tested before stepping up, since first can be 0 and ls - 1 would then wrap around.
    if (ls == first) break;
    ls = view_.layout().line_start(ls - 1);
  }
  close_group();
  // The lines stay selected, for another Tab or Shift-Tab.
  anchor_ = first;
  // Set after the loop because each change() clears the anchor and moves the cursor. The anchor is
  // the start of the first line, so a selection that began in mid-line grows to take in all of it.
  cursor_ = end;
  return true;
}

// After an undo or a redo the cursor stands where the step left it, with
// nothing selected.
void EditorCore::after_history_step(std::size_t cursor) {
  cursor_ = cursor;
  anchor_.reset();
  marking_ = false;
  goal_.reset();
}

bool EditorCore::undo() {
  const auto cursor = doc_.undo();
  if (!cursor) return false;
  after_history_step(*cursor);
  return true;
}

bool EditorCore::redo() {
  const auto cursor = doc_.redo();
  if (!cursor) return false;
  after_history_step(*cursor);
  return true;
}

// --- find and replace ------------------------------------------------------

namespace {

bool has_upper_case(std::string_view text) {
  for (const char c : text)
    if (cp437::is_upper_case(std::uint8_t(c))) return true;
  return false;
}

std::string in_lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(cp437::lower_case(std::uint8_t(c)));
  return out;
}

}  // namespace

// Only the text is lowered, as the needle is known to have no upper case by then: "cat" matches
// "Cat", while "Cat" does not match "cat".
bool EditorCore::matches(std::string_view needle, std::string_view text) {
  if (has_upper_case(needle)) return needle == text;
  return text.size() == needle.size() && in_lower_case(text) == needle;
}

std::size_t EditorCore::locate(std::string_view needle, std::size_t from) const {
  // find_next starts at cursor_ + 1, which is past the end when the cursor is at the end.
  if (from > doc_.size()) return GapBuffer::npos;
  if (has_upper_case(needle)) return doc_.buffer().find(needle, from);
  return doc_.buffer().find_any_case(needle, from);
}

FindResult EditorCore::find(std::string_view needle, std::size_t from, bool wrap) {
  if (needle.empty()) return FindResult::not_found;
  FindResult result = FindResult::found;
  std::size_t at = locate(needle, from);
  if (at == GapBuffer::npos) {
    if (!wrap) return FindResult::not_found;
    at = locate(needle, 0);
    if (at == GapBuffer::npos || at >= from) return FindResult::not_found;
    result = FindResult::wrapped;
  }
  doc_.seal_history();
  marking_ = false;
  // The anchor takes the far end so that the cursor stands at the start of the match; find_next
  // then starts one byte into it and can find an overlapping match.
  anchor_ = at + needle.size();
  cursor_ = at;
  goal_.reset();
  return result;
}

bool EditorCore::replace_selection(std::string_view with) {
  const auto sel = selection();
  if (!sel || !room_for(sel->second - sel->first, with.size())) return false;
  doc_.seal_history();
  // The cursor lands after the new text, where a replace run goes on without searching its own
  // replacement.
  change(sel->first, sel->second - sel->first, with, ChangeKind::other, sel->first + with.size());
  return true;
}

std::size_t EditorCore::replace_all(std::string_view needle, std::string_view with) {
  if (needle.empty()) return 0;
  if (with.size() > needle.size()) {
    // All or nothing: the matches are counted before the first is replaced.
    std::size_t matches = 0;
    for (std::size_t at = locate(needle, cursor_); at != GapBuffer::npos;
         at = locate(needle, at + needle.size()))
      ++matches;
    const std::size_t growth = with.size() - needle.size();
    // Dividing avoids an overflow in matches * growth. With 10 bytes left and a growth of 3, 10 /
    // 3 allows 3 matches, and a fourth refuses the whole run.
    if (matches > (max_edit_text - doc_.size()) / growth) {
      doc_.note_refusal();
      return 0;
    }
  }
  std::size_t count = 0;
  open_group();
  // Each search starts after the text just put in, so replacing "a" with "aa" ends and does not
  // keep finding its own result.
  for (std::size_t at = locate(needle, cursor_); at != GapBuffer::npos;
       at = locate(needle, at + with.size())) {
    change(at, needle.size(), with, ChangeKind::other, at + with.size());
    ++count;
  }
  close_group();
  return count;
}

// --- view ------------------------------------------------------------------

void EditorCore::scroll_view(int n) {
  // Scrolling counts as a move even if the cursor can stay put: it drops the selection unless
  // marking is on.
  begin_move(false);
  view_.scroll(cursor_, goal_, n);
}

}  // namespace quill
