/*
 * Pure arithmetic for popups: how long a list is, how wide its text, and where a window fits.
 */
#include "tools/tpreds.hpp"

namespace quill {

int list_length(const std::vector<std::string>& items) { return int(items.size()); }

int longest_length(const std::vector<std::string>& items, int start) {
  int longest = start;
  for (const auto& s : items)
    if (int(s.size()) > longest) longest = int(s.size());
  return longest;
}

int list_length(const TextList& items) { return int(items.size()); }

int longest_length(const TextList& items, int start) {
  return int(items.longest()) > start ? int(items.longest()) : start;
}

// Bit 7 is in no mask, so it drops out: 30 gives 96 + 1 + 8 = 105, and so does 158.
int reverse_attribute(int a) { return ((a & 7) << 4) + ((a & 112) >> 4) + (a & 8); }

int min_of(int a, int b) { return a <= b ? a : b; }
int max_of(int a, int b) { return a >= b ? a : b; }

// With height 5 the last row a window can start on is 20, so row 22 becomes 20.
RowCol fit_window(int row, int col, int height, int width) {
  if (row < 25 - height && col < 80 - width) return {row, col};
  if (row < 25 - height) return {row, 80 - width};
  if (col < 80 - width) return {25 - height, col};
  return {25 - height, 80 - width};
}

OuterSize framed_size(int frame_attr, int height, int width) {
  if (frame_attr == 0) return {height, width};
  return {height + 2, width + 2};
}

}  // namespace quill
