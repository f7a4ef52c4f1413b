#include "lineinp.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "longmenu.hpp"
#include "platform/base/fatal.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "tools/tdoms.hpp"
#include "tools/tpreds.hpp"

namespace quill {

namespace {

// The text being edited and the index of its first character shown in the
// field. Replaced as a whole by every change.
struct LineState {
  std::string text;
  int first = 0;
};

// Module state, kept for the whole run. insmode: insert (true) or overwrite
// (false); only Ins changes it. lineinpflag: the initial text has been taken
// on for editing, so a character key no longer replaces it.
bool insmode = false;
LineState lineinpstate;
bool lineinpflag = false;

enum class Change { insert_or_overwrite, remove };

// The text after putting c at index i (insert or overwrite by insmode), with
// blanks filling up to i when the text is shorter; or after deleting the
// character at i, when there is one.
std::string change_text_at(const std::string& text, int i, Change change, char c = ' ') {
  const std::size_t at = std::size_t(i);
  if (change == Change::remove) {
    if (text.size() <= at) return text;
    std::string out = text;
    out.erase(at, 1);
    return out;
  }
  std::string front = text.substr(0, std::min(at, text.size()));
  front.resize(at, ' ');
  std::string rest = at < text.size() ? text.substr(at) : std::string();
  if (!insmode && !rest.empty()) rest.erase(0, 1);
  return front + c + rest;
}

// Of a paste, the field takes the characters, up to the longest string the
// screen has room for; everything else a paste holds does nothing here.
bool takes_pasted(const key& k, const std::string& text) {
  return k.is(key_case::char_) && text.size() < Screen::max_string;
}

// The next event line input acts on: a keystroke or a paste. The mouse has
// nothing to do here.
KeyEvent next_input_event(Console& console) {
  for (;;) {
    auto event = console.read_event();
    if (!event) throw InputExhausted{};
    if (event->kind != KeyEvent::Kind::mouse) return std::move(*event);
  }
}

// One input box in progress: the geometry of its field and the keys that act
// on the line state and the cursor of window 81.
class LineInput {
 public:
  LineInput(Console& console, int width, int prompt_length, std::string initial)
      : console_(console), screen_(console.screen()), width_(width), plen_(prompt_length),
        initial_(std::move(initial)) {}

  // Draws the visible part of the text, unless another key is already
  // waiting: fast typing then only moves the cursor.
  void show_field() {
    if (console_.key_waiting()) return;
    const LineState& s = lineinpstate;
    const std::size_t first = std::size_t(s.first);
    const std::size_t field_width = std::size_t(width_ - plen_);
    // Only the part that fits is handed on: the field shows no more, and a
    // long text never reaches the window's string limit.
    const std::string_view shown = first < s.text.size()
                                       ? std::string_view(s.text).substr(first, field_width)
                                       : std::string_view();
    screen_.write_field(0, plen_, int(field_width), shown);
  }

  // A paste types its characters as keys would, each read as the PC
  // delivers it (a line feed as cr, NUL bytes left out). A line break, or a
  // text grown to the string limit, ends what it types; a tab is skipped.
  // No pasted key accepts the input or edits it but by typing.
  void type_pasted(std::string_view text) {
    for (const char c : text) {
      if (c == '\0') continue;
      const key k = classify_pasted(c == '\n' ? std::uint8_t(13) : std::uint8_t(c));
      if (!takes_pasted(k, lineinpstate.text)) {
        if (k.is(key_case::tab)) continue;
        return;
      }
      apply_key(k, screen_.get_cursor().col);
    }
  }

  void apply_key(const key& k, int col) {
    LineState& s = lineinpstate;
    switch (k.kind) {
      case key_case::char_:
        if (lineinpflag) {
          s = {change_text_at(s.text, s.first + col - plen_, Change::insert_or_overwrite,
                              char(k.character)),
               s.first};
          move_to_column(col + 1);
        } else {
          lineinpflag = true;
          s = {std::string(1, char(k.character)), 0};
          move_to_column(plen_ + 1);
        }
        break;
      case key_case::del:
        s = {change_text_at(s.text, s.first + col - plen_, Change::remove), s.first};
        break;
      case key_case::bdel:
        if (col > plen_) {
          s = {change_text_at(s.text, s.first + col - plen_ - 1, Change::remove), s.first};
          move_to_column(col - 1);
        }
        break;
      case key_case::ins: insmode = !insmode; break;
      case key_case::home:
        s.first = 0;
        cursor_to(plen_);
        break;
      case key_case::end: {
        const int length = int(s.text.size());
        if (plen_ + length < width_) {
          s.first = 0;
          cursor_to(plen_ + length);
        } else {
          s.first = plen_ + length + 1 - width_;
          cursor_to(width_ - 1);
        }
        break;
      }
      case key_case::right: move_to_column(col + 1); break;
      case key_case::ctrlright: move_to_column(col + 5); break;
      case key_case::left: move_to_column(col - 1); break;
      case key_case::ctrlleft: move_to_column(col - 5); break;
      case key_case::ctrlbdel:
        s = {"", 0};
        cursor_to(plen_);
        break;
      case key_case::fkey:
        if (k.number == 8 && !initial_.empty()) {
          s = {initial_, 0};
          cursor_to(plen_);
        }
        break;
      default: break;  // cr, esc and F10 end the input; the rest is ignored
    }
  }

 private:
  void cursor_to(int col) { screen_.set_cursor(0, col); }

  // Puts the cursor at a column of the window, scrolling the text under the
  // field when the column lies outside it. The length of the text is not
  // consulted: the cursor may stand beyond its end.
  void move_to_column(int new_col) {
    LineState& s = lineinpstate;
    if (plen_ <= new_col && new_col < width_) {
      cursor_to(new_col);
    } else if (new_col >= width_) {
      s.first = s.first + new_col - width_ + 1;
      cursor_to(width_ - 1);
    } else {
      s.first = max_of(0, s.first - (plen_ - new_col));
      cursor_to(plen_);
    }
  }

  Console& console_;
  Screen& screen_;
  int width_;
  int plen_;
  std::string initial_;
};

bool ends_input(const key& k) { return k.is(key_case::cr) || k.is(key_case::esc) || k.is_fkey(10); }

}  // namespace

std::optional<std::string> line_input(Console& console, int row, int col, int width, int text_attr,
                                      int frame_attr, const std::string& prompt,
                                      const std::string& initial) {
  Screen& screen = console.screen();
  lineinpflag = false;
  if (int(prompt.size()) >= width)
    fatal_error(error::outside_window, "the prompt leaves no room for the input field");
  const OuterSize outer = framed_size(frame_attr, 1, width);
  const RowCol at = fit_window(row, col, outer.height, outer.width);
  screen.open_window(popup_window, text_attr, frame_attr, "", at.row, at.col, outer.height,
                     outer.width);
  screen.write_text(prompt);
  lineinpstate = {initial, 0};

  LineInput input(console, width, int(prompt.size()), initial);
  key k;
  do {
    input.show_field();
    const int cursor_col = screen.get_cursor().col;
    const KeyEvent event = next_input_event(console);
    if (event.kind == KeyEvent::Kind::paste) {
      input.type_pasted(event.text);
      k = key::of(key_case::otherspec);
      continue;
    }
    k = key_of(event);
    if (!k.is(key_case::char_) && !lineinpflag) lineinpflag = true;
    input.apply_key(k, cursor_col);
  } while (!ends_input(k));

  std::string result = lineinpstate.text;
  screen.close_window();
  if (k.is(key_case::esc)) return std::nullopt;
  return result;
}

bool line_input_insert_mode() { return insmode; }

LineInputState line_input_last_state() { return {lineinpstate.text, lineinpstate.first}; }

void reset_line_input_state() {
  insmode = false;
  lineinpstate = {};
  lineinpflag = false;
}

}  // namespace quill
