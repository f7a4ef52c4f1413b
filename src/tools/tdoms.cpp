#include "tools/tdoms.hpp"

#include <string>

#include "platform/base/fatal.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"

namespace quill {

key classify_plain(std::uint8_t code) {
  switch (code) {
    case 13: return key::of(key_case::cr);
    case 27: return key::of(key_case::esc);
    case 3: return key::of(key_case::break_);
    case 9: return key::of(key_case::tab);
    case 8: return key::of(key_case::bdel);
    case 127: return key::of(key_case::ctrlbdel);
    default: return key::chr(code);
  }
}

key classify_extended(std::uint8_t code) {
  switch (code) {
    case 15: return key::of(key_case::btab);
    case 71: return key::of(key_case::home);
    case 72: return key::of(key_case::up);
    case 73: return key::of(key_case::pgup);
    case 75: return key::of(key_case::left);
    case 77: return key::of(key_case::right);
    case 79: return key::of(key_case::end);
    case 80: return key::of(key_case::down);
    case 81: return key::of(key_case::pgdn);
    case 82: return key::of(key_case::ins);
    case 83: return key::of(key_case::del);
    case 115: return key::of(key_case::ctrlleft);
    case 116: return key::of(key_case::ctrlright);
    case 117: return key::of(key_case::ctrlend);
    case 118: return key::of(key_case::ctrlpgdn);
    case 119: return key::of(key_case::ctrlhome);
    case 132: return key::of(key_case::ctrlpgup);
    default: break;
  }
  if (code >= 59 && code <= 69) return key::function(code - 58);
  if (code >= 84 && code <= 103) return key::function(code - 73);
  return key::of(key_case::otherspec);
}

key classify_pasted(std::uint8_t code) {
  // Of a pasted text only a line end, a tab and an Esc act as keys; any
  // other byte below 32, or 127, is a symbol typed as itself.
  const bool symbol = (code < 32 || code == 127) && code != 13 && code != 9 && code != 27;
  key k = symbol ? key::chr(code) : classify_plain(code);
  k.pasted = true;
  return k;
}

key key_of(const KeyEvent& event) {
  if (event.kind != KeyEvent::Kind::key) return key::of(key_case::otherspec);
  return event.ch != 0 ? classify_plain(event.ch) : classify_extended(event.scan);
}

namespace {

// The first character of a paste, as a key reads it (a line feed is
// Enter); the rest goes back to the console. Nothing for a paste of NUL
// bytes only, which would read as the start of an extended key.
std::optional<std::uint8_t> first_pasted(Console& console, const KeyEvent& paste) {
  const std::string& text = paste.text;
  const std::size_t at = text.find_first_not_of('\0');
  if (at == std::string::npos) return std::nullopt;
  if (at + 1 < text.size()) console.unread(KeyEvent::pasted(text.substr(at + 1)));
  const auto c = std::uint8_t(text[at]);
  return c == '\n' ? std::uint8_t(13) : c;
}

}  // namespace

key read_key(Console& console) {
  for (;;) {
    const auto event = console.read_event();
    if (!event) throw InputExhausted{};
    if (event->kind == KeyEvent::Kind::mouse) continue;
    if (event->kind == KeyEvent::Kind::key) return key_of(*event);
    if (const auto c = first_pasted(console, *event)) return classify_pasted(*c);
  }
}

std::optional<std::uint8_t> read_char(Console& console) {
  for (;;) {
    const auto event = console.read_event();
    if (!event) return std::nullopt;
    if (event->kind == KeyEvent::Kind::mouse) continue;
    if (event->kind == KeyEvent::Kind::paste) {
      if (const auto c = first_pasted(console, *event)) return c;
      continue;
    }
    if (event->ch != 0) return event->ch;
    // The scan code is the next character read, as the PC's buffer holds
    // it. No PC key has scan code 0: such a key is its 0 alone, else the
    // code put back would read as another key without a character.
    if (event->scan != 0) console.unread(KeyEvent::character(event->scan));
    return 0;
  }
}

}  // namespace quill
