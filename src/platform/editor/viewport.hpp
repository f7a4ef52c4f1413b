// What of the text the editor window shows: how the text falls into rows
// (the layout), the first row on screen, the first column without wrapping,
// and the moves that go by rows and pages. It follows the document's changes
// as its listener; the text itself changes only through the document.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/editor/text_document.hpp"
#include "platform/editor/text_layout.hpp"

namespace quill {

class Viewport : public TextListener {
 public:
  Viewport(TextDocument& document, int width, int rows, int tab_width, bool wrap);
  ~Viewport() override;
  Viewport(const Viewport&) = delete;
  Viewport& operator=(const Viewport&) = delete;

  const TextLayout& layout() const { return layout_; }
  std::size_t top() const { return top_; }
  int left_column() const { return left_; }
  int rows() const { return rows_; }

  // 1-based column of pos in its line as shown, tabs up to their stops
  // (counted from the line's start).
  std::size_t column(std::size_t pos) const;
  static constexpr std::size_t display_column_reach = 16 * 1024;

  // The moves. goal is the column kept by up and down: set by the first
  // such move, kept by the next ones.
  void move_rows(std::size_t& cursor, std::optional<int>& goal, int n) const;
  std::size_t home_of(std::size_t cursor) const;  // where Home goes
  std::size_t end_of(std::size_t cursor) const;   // where End goes
  void page_down(std::size_t& cursor, std::optional<int>& goal);
  void page_up(std::size_t& cursor, std::optional<int>& goal);

  // Keeps the cursor inside the view; call after each command.
  void ensure_visible(std::size_t cursor);
  // Puts the cursor's row in the middle of the view (after a jump).
  void centre(std::size_t cursor);
  // Moves the view by rows (> 0: down the text); the cursor moves only as far
  // as it must to stay in view.
  void scroll(std::size_t& cursor, std::optional<int>& goal, int rows);

  void text_changed(std::size_t pos, std::size_t removed, std::size_t inserted,
                    bool newline) override;

 private:
  TextDocument& document_;
  TextLayout layout_;
  int rows_;
  std::size_t top_ = 0;  // start of the first row on screen
  int left_ = 0;         // first column shown, without wrapping
};

}  // namespace quill
