#include "utilpred.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "lineinp.hpp"
#include "longmenu.hpp"
#include "platform/base/fatal.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "quillery_version.hpp"
#include "tools/fixed_layout.hpp"
#include "tools/status.hpp"
#include "tools/tdoms.hpp"
#include "tools/tpreds.hpp"

namespace quill {

namespace {

// Half-way rounding as the menus have always been placed: real arithmetic,
// 0.5 added, the fraction dropped.
int rounded(double value) { return int(value + 0.5); }

template <class Items>
std::optional<int> centre_menu(Console& console, int max_rows, int attr, int frame_attr,
                               const Items& items, const std::string& title) {
  const int w = max_of(longest_length(items, 0), int(title.size()));
  const int left_col = rounded(40.0 - (w + 4) / 2.0);
  const int rows = min_of(list_length(items), max_rows);
  const int top_row = rounded((24.0 - (rows + 2)) / 2.0);
  return menu_select(console, top_row, left_col, max_rows, attr, frame_attr, items, title, 1);
}

}  // namespace

std::optional<int> centred_menu(Console& console, int max_rows, int attr, int frame_attr,
                                const std::vector<std::string>& items, const std::string& title) {
  return centre_menu(console, max_rows, attr, frame_attr, items, title);
}

std::optional<int> centred_menu(Console& console, int max_rows, int attr, int frame_attr,
                                const TextList& items, const std::string& title) {
  return centre_menu(console, max_rows, attr, frame_attr, items, title);
}

void show_title_screen(Console& console) {
  Screen& screen = console.screen();
  screen.select_window(shadow_window);
  screen.place_window(11, 17, 4, 48);
  screen.open_window_styled(title_window, title_box_attr, title_frame_attr, title_box_title, 10, 15,
                            4, 49, true, title_centred, double_frame);
  screen.write_text(" Copyright (C) 2026 the Quillery developers");
  screen.new_line();
  screen.write_text("            All rights reserved.");
  set_status_text(screen, " Press the spacebar to continue  ");
  if (!read_char(console)) throw InputExhausted{};
  screen.select_window(main_window);
}

void place_prompt_shadow(Console& console) {
  Screen& screen = console.screen();
  screen.select_window(shadow_window);
  screen.place_window(11, 11, 3, 61);
}

std::optional<std::string> prompt_box(Console& console, const std::string& prompt) {
  place_prompt_shadow(console);
  return line_input(console, 10, 10, 58, menu_attr, prompt_frame_attr, prompt, "");
}

void message_box(Console& console, const std::string& title,
                 const std::vector<std::string>& lines) {
  Screen& screen = console.screen();
  const int previous = screen.current_window();
  // One blank column on either side of the longest line, inside the frame.
  const int w = min_of(max_of(longest_length(lines, 0), int(title.size())) + 2, screen_cols - 4);
  const int h = min_of(list_length(lines), screen_rows - 5);
  const OuterSize outer = framed_size(prompt_frame_attr, h, w);
  const RowCol at = fit_window(rounded((24.0 - outer.height) / 2.0),
                               rounded(40.0 - outer.width / 2.0), outer.height, outer.width);
  screen.open_window(popup_window, menu_attr, prompt_frame_attr, title, at.row, at.col,
                     outer.height, outer.width);
  screen.select_window(shadow_window);
  screen.place_window(at.row + 1, at.col + 1, outer.height, outer.width + 1);
  screen.select_window(popup_window);
  for (int r = 0; r < h; ++r) screen.write_field(r, 1, w - 1, lines[std::size_t(r)]);
  set_status_text(screen, " Press any key to continue");
  for (;;) {
    const auto event = console.read_event();
    if (!event) throw InputExhausted{};
    // Text put in is no answer, nor is the mouse.
    if (event->kind == KeyEvent::Kind::key) break;
  }
  screen.close_window();
  screen.select_window(previous);
}

std::optional<std::string> nth_item(int index, const std::vector<std::string>& items) {
  if (index < 1 || index > list_length(items)) return std::nullopt;
  return items[std::size_t(index - 1)];
}

std::optional<std::string> nth_item(int index, const TextList& items) {
  if (index < 1 || index > list_length(items)) return std::nullopt;
  return std::string(items[std::size_t(index - 1)]);
}

bool contains_string(const std::vector<std::string>& items, const std::string& text) {
  return std::find(items.begin(), items.end(), text) != items.end();
}

// Of equal elements only the last one stays, the others keep their order.
// Walking from the back with a set of the names already kept gives that in
// linear time.
std::vector<std::string> remove_duplicates(std::vector<std::string>&& items) {
  // Sorted, as names straight from the index are: equal ones stand
  // together, and which of them stays cannot be seen.
  if (std::is_sorted(items.begin(), items.end())) {
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return std::move(items);
  }
  return remove_duplicates(static_cast<const std::vector<std::string>&>(items));
}

std::vector<std::string> remove_duplicates(const std::vector<std::string>& items) {
  // Names straight from the index come sorted: equal ones stand together, so
  // one pass keeps one of each, and which of equals is kept cannot be seen.
  if (std::is_sorted(items.begin(), items.end())) {
    std::vector<std::string> unique;
    unique.reserve(items.size());
    for (const auto& item : items)
      if (unique.empty() || unique.back() != item) unique.push_back(item);
    return unique;
  }
  std::unordered_set<std::string_view> later;
  later.reserve(items.size());
  std::vector<const std::string*> kept;
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (later.insert(*it).second) kept.push_back(&*it);
  std::vector<std::string> unique;
  unique.reserve(kept.size());
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) unique.push_back(**it);
  return unique;
}

}  // namespace quill
