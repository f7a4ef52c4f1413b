// One keystroke as the program's dialogs see it, and the reader that makes
// it from the characters the console delivers.
#pragma once

#include <cstdint>

namespace quill {

class Console;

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
// Waits for one keystroke. Throws InputExhausted when a scripted input ends.
// A pasted character is marked pasted and classified like a typed one, but
// for bytes below 32 and 127 other than line end, tab and Esc: those are
// characters (the symbols of code page 437).
key read_key(Console& console);

}  // namespace quill
