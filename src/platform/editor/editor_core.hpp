// The editor without its screen: one method per editing command, over a
// document (the text, its undo history and line count) and a viewport (the
// rows on screen and the moves by rows). The core keeps the cursor, the
// selection and the modes. Every change of the text goes through change(),
// which hands it to the document. The screen side (editor_view) only reads
// this state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/editor/text_document.hpp"
#include "platform/editor/viewport.hpp"

namespace quill {

struct EditorOptions {
  int width = 78;  // columns of text on screen
  int rows = 21;   // rows of text on screen
  int tab_width = 8;
  bool wrap = true;  // text mode 1
  bool auto_indent = true;
  bool insert_mode = true;
};

enum class FindResult { found, wrapped, not_found };

class EditorCore {
 public:
  EditorCore(std::string_view text, std::size_t cursor, const EditorOptions& options);
  EditorCore(const EditorCore&) = delete;
  EditorCore& operator=(const EditorCore&) = delete;

  // State.
  const TextDocument& document() const { return doc_; }
  const GapBuffer& buffer() const { return doc_.buffer(); }
  const TextLayout& layout() const { return view_.layout(); }
  std::string text() const { return doc_.text(); }
  std::size_t size() const { return doc_.size(); }
  std::size_t cursor() const { return cursor_; }
  std::optional<std::pair<std::size_t, std::size_t>> selection() const;
  std::string selected_text() const;
  bool insert_mode() const { return insert_; }
  void toggle_insert_mode() { insert_ = !insert_; }
  bool marking() const { return marking_; }
  // Whether the text differs from the one last stored (at first, the one
  // given); mark_saved says the text as it is now was stored.
  bool changed() const { return doc_.changed(); }
  void mark_saved() { doc_.mark_saved(); }
  std::size_t line_number() { return doc_.line_number(cursor_); }  // 1-based
  // 1-based column of the cursor in its line as shown, tabs up to their
  // stops (counted from the line's start).
  std::size_t column() const { return view_.column(cursor_); }
  static constexpr std::size_t display_column_reach = Viewport::display_column_reach;
  std::size_t top() const { return view_.top(); }
  int left_column() const { return view_.left_column(); }
  int rows() const { return view_.rows(); }

  // Selection: movement with extend set (Shift held) or while marking
  // stretches the selection from where it began.
  void toggle_marking();
  void select_all();
  void clear_selection();

  // Movement.
  void move_left(bool extend);
  void move_right(bool extend);
  void move_up(bool extend);
  void move_down(bool extend);
  void line_home(bool extend);
  void line_end(bool extend);
  void page_up(bool extend);
  void page_down(bool extend);
  void text_start(bool extend);
  void text_end(bool extend);
  void word_left(bool extend);
  void word_right(bool extend);
  void go_to_line(std::size_t line);  // 1-based; past the end: the last line
  void set_cursor(std::size_t pos);
  // The cursor to the text shown at a cell of the view: `row` rows below the
  // view's first (negative: above it), `col` columns from its left edge; the
  // nearest position where the row is shorter. extend: as with Shift.
  void place_at_view_cell(int row, int col, bool extend);

  // Editing. A change that would take the text past max_edit_text is not
  // made at all: the text stays as it was and take_refusal() says so.
  void type_char(char c);
  void new_line();
  void backspace();
  void delete_forward();
  void delete_word_left();
  void delete_word_right();
  std::string delete_line();                  // returns the removed bytes
  void insert_block(std::string_view block);  // one undo step; replaces the selection
  bool delete_selection();
  // Tab and Shift-Tab over a selection of whole lines: every line of it
  // gains a tab at its start, or loses one tab or up to tab-width blanks.
  // False when the selection is not over more than one line.
  bool indent_lines(bool outdent);
  bool undo();
  bool redo();

  // Find and replace. find selects the match with the cursor at its start;
  // with wrap set it goes on from the start of the text when the rest has none.
  // Case is smart: a needle without an upper-case letter (ASCII or one of
  // the code page's accented pairs) matches regardless of case; one with an
  // upper-case letter matches exactly.
  static bool matches(std::string_view needle, std::string_view text);
  FindResult find(std::string_view needle, std::size_t from, bool wrap = true);
  FindResult find_next(std::string_view needle) { return find(needle, cursor_ + 1); }
  bool replace_selection(std::string_view with);  // false: nothing selected, or refused
  std::size_t replace_all(std::string_view needle, std::string_view with);  // from the cursor on
  void open_group() { doc_.open_group(cursor_); }
  void close_group() { doc_.close_group(cursor_); }

  // Whether an edit was refused for the size limit since the last call.
  bool take_refusal() { return doc_.take_refusal(); }

  // Keeps the cursor inside the view; call after each command.
  void ensure_visible() { view_.ensure_visible(cursor_); }
  // Puts the cursor's row in the middle of the view (after a jump).
  void centre_view() { view_.centre(cursor_); }
  // Moves the view by rows (> 0: down the text); the cursor moves only as far
  // as it must to stay in view.
  void scroll_view(int rows);

 private:
  void begin_move(bool extend);
  void end_horizontal_move() { goal_.reset(); }
  // False, and the refusal noted, when removing `removed` bytes and adding
  // `added` would take the text past max_edit_text.
  bool room_for(std::size_t removed, std::size_t added) { return doc_.room_for(removed, added); }
  std::size_t selection_length() const;
  void change(std::size_t pos, std::size_t count, std::string_view with, ChangeKind kind,
              std::size_t new_cursor);
  void after_history_step(std::size_t cursor);
  std::size_t word_left_of(std::size_t pos) const;
  // The first match of needle at or after from, with smart case, or npos.
  std::size_t locate(std::string_view needle, std::size_t from) const;
  std::size_t word_right_of(std::size_t pos) const;
  std::string indent_for_new_line(std::size_t pos) const;

  TextDocument doc_;
  Viewport view_;
  std::size_t cursor_ = 0;
  std::optional<std::size_t> anchor_;  // the fixed end of the selection
  bool marking_ = false;
  std::optional<int> goal_;  // column kept by up and down
  bool insert_ = true;
  bool auto_indent_ = true;
};

}  // namespace quill
