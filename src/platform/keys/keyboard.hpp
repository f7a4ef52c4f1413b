// The keyboard as the program sees it: a stream of PC keystrokes.
//
// A keystroke is a character code, or code 0 with the PC BIOS scan code for a
// key without a character (function keys, cursor keys, Alt combinations). The
// Shift state travels along for the editor's block selection; a bracketed
// paste arrives as one event holding its text, and so does a typed
// character that code page 437 can only give as several bytes ("EUR") or as
// a byte below 32, a symbol, that would otherwise read as a control key. The
// mouse, where the settings switch it on, comes as events of its own. Where the keystrokes come
// from (a terminal, a script) is the concern of the Keyboard behind the interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/cp437.hpp"

namespace quill {

struct KeyEvent {
  enum class Kind : std::uint8_t { key, paste, mouse };
  // What the mouse did: the left button went down, moved held down or came
  // up, or the wheel turned.
  enum class Mouse : std::uint8_t { none, press, drag, release, wheel_up, wheel_down };
  Kind kind = Kind::key;
  std::uint8_t ch = 0;    // character code; 0 for an extended key
  std::uint8_t scan = 0;  // PC scan code of an extended key
  bool shift = false;     // Shift was held (movement keys)
  std::string text;       // the pasted bytes (CP437), for Kind::paste
  // How many characters of what was typed or pasted code page 437 lacks, so
  // that a near equivalent (or "?") stands in their place.
  std::size_t replaced = 0;
  // The first few of those characters and what stands for each.
  std::vector<cp437::Replacement> replacements{};
  // For Kind::mouse: what it did and the cell, 0-based, on the 80x25 screen
  // (on the terminal until the console has placed it).
  Mouse mouse = Mouse::none;
  int row = 0, col = 0;
  // For a press: the second of two quick presses on the same cell.
  bool double_click = false;

  static KeyEvent character(std::uint8_t c) { return {Kind::key, c, 0, false, {}}; }
  static KeyEvent extended(std::uint8_t code, bool shift = false) {
    return {Kind::key, 0, code, shift, {}};
  }
  static KeyEvent pasted(std::string bytes, std::size_t replaced = 0) {
    return {Kind::paste, 0, 0, false, std::move(bytes), replaced};
  }
  // Text made code page 437, with what was replaced in it.
  static KeyEvent pasted(cp437::Cp437Text text) {
    KeyEvent e = pasted(std::move(text.bytes), text.replaced);
    e.replacements = std::move(text.examples);
    return e;
  }
  static KeyEvent mouse_at(Mouse what, int row, int col) {
    KeyEvent e{Kind::mouse, 0, 0, false, {}};
    e.mouse = what;
    e.row = row;
    e.col = col;
    return e;
  }
  bool is_extended(std::uint8_t code) const { return kind == Kind::key && ch == 0 && scan == code; }
  bool is_char(std::uint8_t c) const { return kind == Kind::key && ch == c; }
  // Two events are the same keystroke whichever examples of replaced
  // characters they carry.
  bool operator==(const KeyEvent& o) const {
    return kind == o.kind && ch == o.ch && scan == o.scan && shift == o.shift && text == o.text &&
           replaced == o.replaced && mouse == o.mouse && row == o.row && col == o.col;
  }
};

// PC scan codes of the keys without a character.
namespace scan {
inline constexpr std::uint8_t shift_tab = 15;
inline constexpr std::uint8_t f1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t home = 71, up = 72, pgup = 73, left = 75, right = 77, end = 79,
                              down = 80, pgdn = 81, ins = 82, del = 83;
inline constexpr std::uint8_t shift_f1 = 84, ctrl_f1 = 94, alt_f1 = 104;
inline constexpr std::uint8_t ctrl_left = 115, ctrl_right = 116, ctrl_end = 117, ctrl_pgdn = 118,
                              ctrl_home = 119, ctrl_pgup = 132;
inline constexpr std::uint8_t f11 = 133, f12 = 134, shift_f11 = 135, shift_f12 = 136,
                              ctrl_f11 = 137, ctrl_f12 = 138, alt_f11 = 139, alt_f12 = 140;
inline constexpr std::uint8_t ctrl_up = 141, ctrl_down = 145, ctrl_ins = 146, ctrl_del = 147,
                              ctrl_tab = 148;
inline constexpr std::uint8_t alt_home = 151, alt_up = 152, alt_pgup = 153, alt_left = 155,
                              alt_right = 157, alt_end = 159, alt_down = 160, alt_pgdn = 161,
                              alt_ins = 162, alt_del = 163, alt_tab = 165;
inline constexpr std::uint8_t alt_backspace = 14, alt_enter = 28, alt_esc = 1;
constexpr std::uint8_t fkey(int n) { return std::uint8_t(f1 + n - 1); }  // F1..F10
// Alt with a letter or digit; 0 when the PC has no code for it.
std::uint8_t alt_of(char c);
}  // namespace scan

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for the next keystroke; nothing when the input has ended.
  virtual std::optional<KeyEvent> next_event() = 0;
  // Whether a keystroke can be had at once, without waiting.
  virtual bool event_waiting() = 0;
};

// Keys for tests, written in a notation like "abc<home>X<cr>" (see key_names).
// An action queued between keys runs when the reader reaches it, so a test can
// look at the screen at that moment.
class ScriptedKeyboard : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  explicit ScriptedKeyboard(std::string_view keys) { type(keys); }

  ScriptedKeyboard& type(std::string_view keys);  // notation of parse_keys
  ScriptedKeyboard& press(KeyEvent event);
  ScriptedKeyboard& paste(std::string text) { return press(KeyEvent::pasted(std::move(text))); }
  ScriptedKeyboard& then(std::function<void()> action);

  std::optional<KeyEvent> next_event() override;
  bool event_waiting() override;
  std::size_t pending() const { return queue_.size(); }

 private:
  void run_actions();
  std::deque<std::variant<KeyEvent, std::function<void()>>> queue_;
};

}  // namespace quill
