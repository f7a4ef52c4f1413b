// One keystroke as the program's dialogs see it, and the readers that make
// it, or the PC's character codes, from the console's key events.
#pragma once

#include <cstdint>
#include <optional>

namespace quill {

class Console;
struct KeyEvent;

// The 26 kinds of keystroke, numbered 1 to 26 in this order.
enum class key_case : std::uint8_t {
  cr = 1,
  esc,
  break_,
  tab,
  btab,
  del,
  bdel,
  ctrlbdel,
  ins,
  end,
  home,
  fkey,
  up,
  down,
  left,
  right,
  ctrlleft,
  ctrlright,
  ctrlend,
  ctrlhome,
  pgup,
  pgdn,
  ctrlpgup,
  ctrlpgdn,
  char_,
  otherspec
};

struct key {
  key_case kind = key_case::otherspec;
  std::int16_t number = 0;     // the function key number, for fkey
  std::uint8_t character = 0;  // the character, for char_
  // The key is a character of a paste (its line breaks read as cr): text the
  // user put in, never a command. Always false for a key pressed.
  bool pasted = false;

  static key of(key_case k) { return {k, 0, 0}; }
  static key function(int n) { return {key_case::fkey, std::int16_t(n), 0}; }
  static key chr(std::uint8_t c) { return {key_case::char_, 0, c}; }
  bool is(key_case k) const { return kind == k; }
  bool is_fkey(int n) const { return kind == key_case::fkey && number == n; }
  bool operator==(const key&) const = default;
};

// Classifies one plain character code (not 0).
key classify_plain(std::uint8_t code);
// Classifies the scan code that follows a 0.
key classify_extended(std::uint8_t code);
// A byte of a paste (a line end as cr) as a key, marked pasted: classified
// like a typed one, but for bytes below 32 and 127 other than line end, tab
// and Esc, which are characters (the symbols of code page 437).
key classify_pasted(std::uint8_t code);
// The keystroke an event is: its character classified, or its scan code;
// a mouse event is otherspec. Not for a paste, which is many keys.
key key_of(const KeyEvent& event);
// Waits for one keystroke. Throws InputExhausted when a scripted input ends.
// A paste gives its characters one by one (line feeds as cr, NUL bytes
// left out), each marked pasted and classified like a typed one, but for
// bytes below 32 and 127 other than line end, tab and Esc: those are
// characters (the symbols of code page 437). The mouse is skipped.
key read_key(Console& console);
// Waits for one character code as the PC keyboard gives it: a character, or
// 0 and then the key's scan code; a paste as its characters, as read_key
// gives them; the mouse is skipped. Nothing when a scripted input ends.
std::optional<std::uint8_t> read_char(Console& console);

}  // namespace quill
