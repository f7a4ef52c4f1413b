#include "utilpred.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "lineinp.hpp"
#include "longmenu.hpp"
#include "platform/base/fatal.hpp"
#include "platform/screen/console.hpp"
#include "quillery_version.hpp"
#include "tools/fixed_layout.hpp"
#include "tools/status.hpp"
#include "tools/tpreds.hpp"

namespace quill {

namespace {

// Half-way rounding as the menus have always been placed: real arithmetic,
// 0.5 added, the fraction dropped.
int rounded(double value) { return int(value + 0.5); }

}  // namespace

std::optional<int> centred_menu(Console& console, int max_rows, int attr, int frame_attr,
                                const std::vector<std::string>& items, const std::string& title) {
  const int w = max_of(longest_length(items, 0), int(title.size()));
  const int left_col = rounded(40.0 - (w + 4) / 2.0);
  const int rows = min_of(list_length(items), max_rows);
  const int top_row = rounded((24.0 - (rows + 2)) / 2.0);
  return menu_select(console, top_row, left_col, max_rows, attr, frame_attr, items, title, 1);
}

void show_title_screen(Console& console) {
  Screen& screen = console.screen();
  screen.select_window(shadow_window);
  screen.place_window(11, 17, 4, 48);
  screen.open_window_styled(title_window, title_box_attr, title_frame_attr, title_box_title, 10,
                            15, 4, 49, true, title_centred, double_frame);
  screen.write_text(" Copyright (C) 2026 the Quillery developers");
  screen.new_line();
  screen.write_text("            All rights reserved.");
  set_status_text(screen, " Press the spacebar to continue  ");
  if (!console.read_char()) throw InputExhausted{};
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

std::optional<std::string> nth_item(int index, const std::vector<std::string>& items) {
  if (index < 1 || index > list_length(items)) return std::nullopt;
  return items[std::size_t(index - 1)];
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
