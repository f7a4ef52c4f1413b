#include "tools/tdoms.hpp"

#include "platform/base/fatal.hpp"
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

key read_key(Console& console) {
  const auto first = console.read_char();
  if (!first) throw InputExhausted{};
  if (console.last_char_pasted()) {
    // Of a pasted text only a line end, a tab and an Esc act as keys; any
    // other byte below 32, or 127, is a symbol typed as itself.
    const bool acts = *first == 13 || *first == 9 || *first == 27;
    key k = acts ? classify_plain(*first) : key::chr(*first);
    k.pasted = true;
    return k;
  }
  if (*first != 0) return classify_plain(*first);
  const auto second = console.read_char();
  if (!second) throw InputExhausted{};
  return classify_extended(*second);
}

}  // namespace quill
