// A popup menu in window 81 with its drop shadow in window 20: a highlight
// bar over a list of strings that scrolls when the list is longer than the
// window. Gives the 1-based chosen item, 0 after Esc; nothing (and no window)
// for an empty list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/text_list.hpp"
#include "tools/fixed_layout.hpp"

namespace quill {

class Console;

std::optional<int> menu_select(Console& console, int row, int col, int max_rows, int attr,
                               int frame_attr, const std::vector<std::string>& items,
                               const std::string& title, int initial_selection);
// The same over a list kept in one block (the names of a large store).
std::optional<int> menu_select(Console& console, int row, int col, int max_rows, int attr,
                               int frame_attr, const TextList& items, const std::string& title,
                               int initial_selection);

}  // namespace quill
