#include "longmenu.hpp"

#include "platform/base/fatal.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "tools/tdoms.hpp"
#include "tools/tpreds.hpp"

namespace quill {

namespace {

// Which part of the list is on screen: Top is the item on the first row,
// Cursor the row of the highlight bar.
struct MenuView {
  int top = 0;
  int cursor = 0;
};

enum class MenuState { cont, esc, stop, selection };

// Turns a proposed view, whose target item may lie outside the window or the
// list, into one that shows the target (or the nearest end of the list).
MenuView view_rule(MenuView proposed, int n, int h) {
  const int target = proposed.top + proposed.cursor;
  if (proposed.cursor >= 0 && proposed.cursor < h) return proposed;
  if (target >= n) return {n - h, h - 1};
  if (target < 0) return {0, 0};
  if (proposed.cursor < 0) return {target, 0};
  return {target - h + 1, h - 1};
}

struct KeyOutcome {
  MenuState state;
  MenuView view;
};

KeyOutcome answer_key(const key& k, MenuView v, int n, int h) {
  switch (k.kind) {
    case key_case::esc: return {MenuState::esc, {0, -1}};
    case key_case::fkey:
      if (k.number == 10) return {MenuState::stop, v};
      return {MenuState::cont, v};
    case key_case::cr: return {MenuState::selection, v};
    case key_case::home: return {MenuState::cont, {0, 0}};
    case key_case::end: return {MenuState::cont, {n - h, h - 1}};
    case key_case::up: return {MenuState::cont, view_rule({v.top, v.cursor - 1}, n, h)};
    case key_case::down: return {MenuState::cont, view_rule({v.top, v.cursor + 1}, n, h)};
    case key_case::pgup: return {MenuState::cont, view_rule({v.top, v.cursor - h + 1}, n, h)};
    case key_case::pgdn: return {MenuState::cont, view_rule({v.top, v.cursor + h - 1}, n, h)};
    default: return {MenuState::cont, v};
  }
}

// The wheel moves the bar as Up and Down do; a click on an item moves the
// bar to it (Enter picks it, as ever), a double click picks it as Enter
// does. in: the menu's rows on the screen.
KeyOutcome answer_mouse(const KeyEvent& m, const ScreenRect& in, MenuView v, int n, int h) {
  using Mouse = KeyEvent::Mouse;
  if (m.mouse == Mouse::wheel_up) return answer_key(key::of(key_case::up), v, n, h);
  if (m.mouse == Mouse::wheel_down) return answer_key(key::of(key_case::down), v, n, h);
  if (m.mouse == Mouse::press && m.row >= in.row && m.row < in.row + h && m.col >= in.col &&
      m.col < in.col + in.width)
    return {m.double_click ? MenuState::selection : MenuState::cont, {v.top, m.row - in.row}};
  return {MenuState::cont, v};
}

template <class Items>
std::optional<int> select_from(Console& console, int row, int col, int max_rows, int attr,
                               int frame_attr, const Items& items, const std::string& title,
                               int initial_selection) {
  Screen& screen = console.screen();
  const int previous = screen.current_window();
  const int w = max_of(int(title.size()) + 4, longest_length(items, 0));
  const int n = list_length(items);
  if (n <= 0) return std::nullopt;
  const int h = min_of(n, max_rows);
  const OuterSize outer = framed_size(frame_attr, h, w);
  const RowCol at = fit_window(row, col, outer.height, outer.width);

  screen.open_window(popup_window, attr, frame_attr, title, at.row, at.col, outer.height,
                     outer.width);
  screen.select_window(shadow_window);
  screen.place_window(at.row + 1, at.col + 1, outer.height, outer.width + 1);
  screen.select_window(popup_window);

  const int bar_attr = reverse_attribute(attr);
  MenuView view = view_rule({0, initial_selection - 1}, n, h);
  int last_top = -1;
  MenuState state = MenuState::cont;
  while (state == MenuState::cont) {
    if (view.top != last_top) {
      screen.scroll_window(view.top - last_top, 0);
      for (int r = 0; r < h; ++r) screen.write_field(r, 0, w, items[std::size_t(view.top + r)]);
    }
    screen.paint_field(view.cursor, 0, w, bar_attr);
    screen.set_cursor(view.cursor, 0);
    const auto event = console.read_event();
    if (!event) throw InputExhausted{};
    // A paste is text, which a menu has no use for: none of it picks or moves.
    const KeyOutcome outcome = event->kind == KeyEvent::Kind::paste
                                   ? KeyOutcome{MenuState::cont, view}
                               : event->kind == KeyEvent::Kind::mouse
                                   ? answer_mouse(*event, screen.interior_rect(), view, n, h)
                                   : answer_key(key_of(*event), view, n, h);
    screen.paint_field(view.cursor, 0, w, attr);
    last_top = view.top;
    view = outcome.view;
    state = outcome.state;
  }

  if (state != MenuState::esc) screen.paint_field(view.cursor, 0, w, bar_attr);
  const int result = view.top + view.cursor + 1;
  screen.close_window();
  screen.select_window(previous);
  return result;
}

}  // namespace

std::optional<int> menu_select(Console& console, int row, int col, int max_rows, int attr,
                               int frame_attr, const std::vector<std::string>& items,
                               const std::string& title, int initial_selection) {
  return select_from(console, row, col, max_rows, attr, frame_attr, items, title,
                     initial_selection);
}

std::optional<int> menu_select(Console& console, int row, int col, int max_rows, int attr,
                               int frame_attr, const TextList& items, const std::string& title,
                               int initial_selection) {
  return select_from(console, row, col, max_rows, attr, frame_attr, items, title,
                     initial_selection);
}

}  // namespace quill
