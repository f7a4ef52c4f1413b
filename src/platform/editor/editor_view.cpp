/*
 * Turns the editor's state into cells of the current window. editor_geometry splits the interior
 * into header and text rows, and the drawing functions take that split as given. draw_editor
 * writes the header from header_text, then walks the layout from the core's top row, painting the
 * selection over each row and noting where the cursor falls. draw_prompt writes over row 0
 * instead, and both place the screen cursor last.
 */
#include "platform/editor/editor_view.hpp"

#include <algorithm>

#include "platform/screen/screen.hpp"

namespace quill {

EditorGeometry editor_geometry(int interior_rows, int interior_cols) {
  EditorGeometry g;
  g.width = std::max(1, interior_cols);
  // A one-row window gives its only row to the text and has no header; width and text_rows never
  // fall below 1, which the width - 1 sums below rely on.
  g.text_top = interior_rows >= 2 ? 1 : 0;
  g.text_rows = std::max(1, interior_rows - g.text_top);
  return g;
}

std::uint8_t swapped_attr(std::uint8_t attr) {
  // Attribute 0x1F becomes 0xF1, and the mask clears the top bit to give 0x71.
  return std::uint8_t(((attr & 0x0F) << 4 | (attr >> 4)) & 0x7F);
}

std::string header_text(const EditorLabels& labels, EditorCore& core, std::string_view notice,
                        int width) {
  std::string right =
      "Ln " + std::to_string(core.line_number()) + " Col " + std::to_string(core.column()) + "  ";
  if (labels.view_only)
    right += "View";
  else
    right += core.insert_mode() ? "Ins" : "Ovr";
  if (core.marking()) right += " Mark";
  right += core.changed() ? " * " : "   ";

  std::string left = " ";
  if (!labels.header1.empty()) left += labels.header1 + " ";
  left += labels.header2;
  const std::string_view note = notice.empty() ? std::string_view(labels.message) : notice;
  // left starts as one blank, so a size above 1 means a name is there and the note needs two
  // blanks before it.
  if (!note.empty()) left += (left.size() > 1 ? "  " : "") + std::string(note);

  const std::size_t w = std::size_t(std::max(0, width));
  // Too narrow even for the position: its right end is kept, with the mode and the changed mark.
  if (right.size() > w) return right.substr(right.size() - w);
  const std::size_t room = w - right.size();
  // A cut left part keeps a blank between itself and the position.
  if (left.size() > room) left.resize(room > 0 ? room - 1 : 0);
  left.append(room - left.size(), ' ');
  return left + right;
}

namespace {

// Paints the selected part of one text row.
void paint_selection(Screen& screen, int screen_row, const TextLayout& layout, const TextRow& row,
                     std::size_t lo, std::size_t hi, int left, int width, std::uint8_t attr) {
  // A selection starting exactly at row.end still counts, because the line feed there may be its
  // only part in this row.
  if (hi <= row.start || lo > row.end) return;
  const std::size_t from = std::max(lo, row.start);
  int a = layout.column_in_row(row, from) - left;
  int b = layout.column_in_row(row, std::min(hi, row.end)) - left;
  if (row.last && hi > row.end) ++b;  // the line feed is selected too
  a = std::max(a, 0);
  b = std::min(b, width);
  if (b > a) screen.paint_field(screen_row, a, b - a, attr);
}

}  // namespace

void draw_editor(Screen& screen, const EditorGeometry& g, std::uint8_t text_attr,
                 const EditorLabels& labels, EditorCore& core, std::string_view notice) {
  const TextLayout& layout = core.layout();
  const std::uint8_t hilite = swapped_attr(text_attr);
  if (g.has_header()) {
    screen.write_field(0, 0, g.width, header_text(labels, core, notice, g.width));
    screen.paint_field(0, 0, g.width, hilite);
  }
  const auto sel = core.selection();
  const std::size_t cursor = core.cursor();
  const int left = core.left_column();
  // Stays at the first text cell if no drawn row holds the cursor.
  WindowPos cursor_at{g.text_top, 0};
  std::optional<TextRow> row = layout.row_at(core.top());
  for (int i = 0; i < g.text_rows; ++i) {
    const int r = g.text_top + i;
    screen.paint_field(r, 0, g.width, text_attr);
    if (!row) {
      screen.write_field(r, 0, g.width, "");
      continue;
    }
    screen.write_field(r, 0, g.width, layout.render(*row, left, g.width));
    if (sel)
      paint_selection(screen, r, layout, *row, sel->first, sel->second, left, g.width, hilite);
    if (row->holds(cursor))
      cursor_at = {r, std::clamp(layout.column_in_row(*row, cursor) - left, 0, g.width - 1)};
    row = layout.next_row(*row);
  }
  screen.set_cursor(cursor_at.row, cursor_at.col);
}

void draw_prompt(Screen& screen, const EditorGeometry& g, std::uint8_t text_attr,
                 std::string_view label, std::string_view input, std::size_t at) {
  const int row = 0;  // the header row, or the first text row in a one-row window
  at = std::min(at, input.size());
  std::string shown = " " + std::string(label);
  const std::size_t label_cells = shown.size();
  const std::size_t room = std::size_t(g.width);
  // The cells after the label; the input scrolls so that the cursor stays in
  // them (after the input's end it needs a cell of its own).
  const std::size_t cells = room > label_cells ? room - label_cells : 0;
  std::size_t start = 0;
  // With width 78 and a 5-byte label, label_cells is 6 and cells is 72; at 72 gives start 1, and
  // the cursor lands in column 77, the last one.
  if (cells > 0 && at >= cells) start = at - (cells - 1);
  shown += input.substr(start, cells);
  // The limit matters when the label alone fills the row: the cursor then stays in the last
  // column.
  const int cursor_col = int(std::min(label_cells + (at - start), room - 1));
  screen.write_field(row, 0, g.width, shown);
  screen.paint_field(row, 0, g.width, swapped_attr(text_attr));
  screen.set_cursor(row, cursor_col);
}

}  // namespace quill
