// Drawing the editor into the current window: a header row on top (the
// document's names, the message or a notice, the cursor's line and column,
// Ins/Ovr and the changed mark) and the text rows beneath it. Only the rows
// on screen are looked at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/editor/editor_core.hpp"

namespace quill {

class Screen;

struct EditorLabels {
  std::string header1;
  std::string header2;  // the document name
  std::string message;
  bool view_only = false;
};

// Where the editor's parts sit in a window interior of the given size.
struct EditorGeometry {
  int width = 78;
  int text_top = 1;  // interior row of the first text row
  int text_rows = 21;
  bool has_header() const { return text_top > 0; }
};
EditorGeometry editor_geometry(int interior_rows, int interior_cols);

// The attribute with foreground and background swapped (blink dropped):
// the header row and the selection.
std::uint8_t swapped_attr(std::uint8_t attr);

// The header row's text, exactly as wide as width.
std::string header_text(const EditorLabels& labels, EditorCore& core, std::string_view notice,
                        int width);

void draw_editor(Screen& screen, const EditorGeometry& geometry, std::uint8_t text_attr,
                 const EditorLabels& labels, EditorCore& core, std::string_view notice);

// A prompt in the header row: label, the input so far and the cursor at byte
// `at` of it (npos: after it). A long input scrolls to keep the cursor seen.
void draw_prompt(Screen& screen, const EditorGeometry& geometry, std::uint8_t text_attr,
                 std::string_view label, std::string_view input,
                 std::size_t at = std::string_view::npos);

}  // namespace quill
