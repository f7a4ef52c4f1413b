// From a terminal's key and modifiers to the PC keystroke: the code tables
// shared by the key decoder and the terminfo key table.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keys/keyboard.hpp"

namespace quill::pc_keys {

// The modifiers xterm-style sequences carry as the parameter "1 + bits".
struct Mods {
  bool shift = false, alt = false, ctrl = false;
};
Mods mods_from_param(int param);

// A key before its modifiers are applied.
struct KeyId {
  enum class Base : std::uint8_t { nav, fkey, tab, backspace, enter, escape, character };
  Base base;
  std::uint8_t value = 0;  // nav: the plain scan code; fkey: 1..12; character: the byte
};
inline KeyId nav(std::uint8_t code) { return {KeyId::Base::nav, code}; }
inline KeyId fkey(int n) { return {KeyId::Base::fkey, std::uint8_t(n)}; }

// The PC keystroke of a key with modifiers; nothing when the PC has none.
// Alt wins over Ctrl, Ctrl over Shift; movement keys keep Shift as a flag.
std::optional<KeyEvent> make_event(KeyId id, Mods m);

// Alt held with a key that came as Esc followed by the key's own bytes.
std::optional<KeyEvent> with_alt(const KeyEvent& e);

// A typed character beyond ASCII in code page 437: the key of its byte, or
// of its near equivalent (marked replaced); text, like a paste, when that
// takes several bytes; nothing when it comes to nothing (a lone accent).
std::optional<KeyEvent> key_for_typed_character(char32_t c);

// A key named by a Unicode code point, as CSI u and modifyOtherKeys send it.
std::optional<KeyEvent> key_from_code_point(long code, Mods m);

}  // namespace quill::pc_keys
