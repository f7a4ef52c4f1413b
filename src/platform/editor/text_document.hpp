// The editor's text apart from any view of it: the bytes in a gap buffer,
// the undo history and a count of the lines before one position. Every
// change goes through replace(), which records it for undo, keeps the line
// count in step and tells the listener (the viewport) what moved, so nothing
// else can change the text. The document knows nothing of rows, columns or
// scrolling. check_invariant() holds it to its own rules; debug builds run it
// after every change, and so does a process that asks for it (the fuzzer).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/editor/edit_history.hpp"
#include "platform/editor/gap_buffer.hpp"

namespace quill {

// Told of every change after it is made: at pos, `removed` bytes gave way to
// `inserted`; newline says whether either held a line feed.
class TextListener {
 public:
  virtual ~TextListener() = default;
  virtual void text_changed(std::size_t pos, std::size_t removed, std::size_t inserted,
                            bool newline) = 0;
};

class TextDocument {
 public:
  // A text longer than max_edit_text is fatal error 2008.
  explicit TextDocument(std::string_view text);
  TextDocument(const TextDocument&) = delete;
  TextDocument& operator=(const TextDocument&) = delete;

  const GapBuffer& buffer() const { return text_; }
  std::size_t size() const { return text_.size(); }
  char at(std::size_t pos) const { return text_.at(pos); }
  std::string text() const { return text_.text(); }
  std::string substr(std::size_t pos, std::size_t count) const { return text_.substr(pos, count); }

  void set_listener(TextListener* listener) { listener_ = listener; }

  // The one way to change the text: at pos, count bytes give way to `with`,
  // recorded for undo with the cursor moving from cursor_before to
  // cursor_after. The caller asks room_for first; a change past the limit
  // here is a fault of the editor (fatal error 2008).
  void replace(std::size_t pos, std::size_t count, std::string_view with, ChangeKind kind,
               std::size_t cursor_before, std::size_t cursor_after);

  // Whether removing `removed` bytes and adding `added` keeps the text
  // within max_edit_text; when not, the refusal is noted.
  bool room_for(std::size_t removed, std::size_t added);
  void note_refusal() { refused_ = true; }
  // Whether an edit was refused for the size limit since the last call.
  bool take_refusal() { return std::exchange(refused_, false); }

  // Undo and redo: the cursor of the step taken back or done again, or
  // nothing when there is no such step.
  std::optional<std::size_t> undo();
  std::optional<std::size_t> redo();
  void open_group(std::size_t cursor) { history_.open_group(cursor); }
  void close_group(std::size_t cursor) { history_.close_group(cursor); }
  void seal_history() { history_.seal(); }

  // Whether the text differs from the one last stored (at first, the one
  // given); mark_saved says the text as it is now was stored.
  bool changed() const { return !history_.at_saved(); }
  void mark_saved() { history_.mark_saved(); }

  // 1-based number of the line pos stands in. The count is kept from the
  // last position asked about, so nearby questions are cheap.
  std::size_t line_number(std::size_t pos);

  // Ends the program (fatal error 1023) when the document breaks one of its
  // rules: the buffer's gap inside its bytes, the text within the size
  // limit, the history's steps in range, the line count true to the text.
  void check_invariant() const;
  // Makes every change run check_invariant, also in an optimised build.
  static void check_every_change(bool on);

 private:
  void apply(std::size_t pos, std::size_t count, std::string_view with);
  void after_change() const;

  GapBuffer text_;
  EditHistory history_;
  TextListener* listener_ = nullptr;
  std::size_t count_pos_ = 0;   // line_count_ line feeds lie before count_pos_
  std::size_t line_count_ = 0;
  bool refused_ = false;
};

}  // namespace quill
