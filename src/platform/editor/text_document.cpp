/*
 * Edits, undo and redo all end in apply, which corrects the line count's reference point, then
 * changes the buffer and last calls the listener, so the listener already reads the new text.
 * replace also records the change in the history; undo and redo replay recorded changes without
 * recording them again. All three finish with the invariant check when it is switched on.
 */
#include "platform/editor/text_document.hpp"

#include <algorithm>
#include <string>

#include "platform/base/fatal.hpp"
#include "platform/editor/edit_text.hpp"

namespace quill {

namespace {

#ifdef NDEBUG
// One flag for the whole process, so switching it affects every document.
bool checking_every_change = false;
#else
bool checking_every_change = true;
#endif

// Recounting the line feeds before the reference point costs its distance
// from the start; beyond this the check trusts the count.
constexpr std::size_t line_recount_reach = 1024 * 1024;

std::size_t count_lf(std::string_view s) {
  return std::size_t(std::count(s.begin(), s.end(), '\n'));
}

void broken(const std::string& rule) {
  fatal_error(error::bad_parameters, "editor text broke its rule: " + rule);
}

}  // namespace

void TextDocument::check_every_change(bool on) { checking_every_change = on; }

TextDocument::TextDocument(std::string_view text) : text_(text) {
  if (text.size() > max_edit_text)
    fatal_error(error::string_too_long, "the text is longer than 64 MiB");
}

void TextDocument::apply(std::size_t pos, std::size_t count, std::string_view with) {
  // Copied before the erase, because the line feeds in these bytes are still needed afterwards.
  const std::string removed = text_.substr(pos, count);
  // Keep the line count's reference point valid.
  if (pos < count_pos_) {
    // The change lies wholly before the reference point, which moves with its text: with the point
    // at 10, putting 2 bytes for 3 at position 4 takes it to 9.
    if (pos + count <= count_pos_) {
      line_count_ = line_count_ - count_lf(removed) + count_lf(with);
      count_pos_ = count_pos_ - count + with.size();
    } else {
      // The change reaches past the point, so only the removed bytes before it had been counted.
      // The point falls back to pos, which leaves the inserted text after it and uncounted.
      line_count_ -= count_lf(std::string_view(removed).substr(0, count_pos_ - pos));
      count_pos_ = pos;
    }
  }
  text_.erase(pos, count);
  text_.insert(pos, with);
  if (listener_)
    listener_->text_changed(pos, count, with.size(),
                            removed.find('\n') != std::string::npos ||
                                with.find('\n') != std::string_view::npos);
}

void TextDocument::after_change() const {
  if (checking_every_change) check_invariant();
}

void TextDocument::replace(std::size_t pos, std::size_t count, std::string_view with,
                           ChangeKind kind, std::size_t cursor_before, std::size_t cursor_after) {
  // count must not exceed the text's size, or the unsigned subtraction wraps.
  if (text_.size() - count + with.size() > max_edit_text)
    fatal_error(error::string_too_long, "the text would grow beyond 64 MiB");
  TextChange record{pos, text_.substr(pos, count), std::string(with)};
  apply(pos, count, with);
  history_.record(std::move(record), kind, cursor_before, cursor_after);
  after_change();
}

bool TextDocument::room_for(std::size_t removed, std::size_t added) {
  // The text never holds more than max_edit_text, so the subtraction holds.
  if (added <= removed || added - removed <= max_edit_text - text_.size()) return true;
  refused_ = true;
  return false;
}

std::optional<std::size_t> TextDocument::undo() {
  const EditStep* step = history_.undo();
  if (!step) return std::nullopt;
  // Last change first, since each position is valid only in the text as it stood right after that
  // change.
  for (auto c = step->changes.rbegin(); c != step->changes.rend(); ++c)
    apply(c->pos, c->inserted.size(), c->removed);
  after_change();
  return step->cursor_before;
}

std::optional<std::size_t> TextDocument::redo() {
  const EditStep* step = history_.redo();
  if (!step) return std::nullopt;
  for (const auto& c : step->changes) apply(c.pos, c.removed.size(), c.inserted);
  after_change();
  return step->cursor_after;
}

std::size_t TextDocument::line_number(std::size_t pos) {
  if (pos >= count_pos_)
    line_count_ += text_.count_byte(count_pos_, pos, '\n');
  else
    line_count_ -= text_.count_byte(pos, count_pos_, '\n');
  count_pos_ = pos;
  return line_count_ + 1;
}

void TextDocument::check_invariant() const {
  if (!text_.consistent()) broken("the buffer's gap lies outside its bytes");
  if (text_.size() > max_edit_text) broken("the text is longer than 64 MiB");
  if (!history_.consistent()) broken("the undo history points past its steps");
  if (count_pos_ > text_.size()) broken("the line count stands past the end");
  if (count_pos_ <= line_recount_reach && text_.count_byte(0, count_pos_, '\n') != line_count_)
    broken("the line count is not that of the text");
}

}  // namespace quill
