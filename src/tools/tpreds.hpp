// Small helpers of the popups: list measures, the highlight attribute, and
// the arithmetic that keeps a window on the 25x80 screen.
#pragma once

#include <string>
#include <vector>

#include "platform/base/text_list.hpp"

namespace quill {

struct RowCol {
  int row = 0, col = 0;
  bool operator==(const RowCol&) const = default;
};
struct OuterSize {
  int height = 0, width = 0;
  bool operator==(const OuterSize&) const = default;
};

int list_length(const std::vector<std::string>& items);
int longest_length(const std::vector<std::string>& items, int start);
int list_length(const TextList& items);
int longest_length(const TextList& items, int start);
// Foreground and background change places; intensity stays, blink is lost.
int reverse_attribute(int attr);
int min_of(int a, int b);
int max_of(int a, int b);
// Moves a window of the given outer size up or left just far enough to end on
// the screen; never down or right.
RowCol fit_window(int row, int col, int height, int width);
// The outer size a window with this inner size needs with this frame.
OuterSize framed_size(int frame_attr, int height, int width);

}  // namespace quill
