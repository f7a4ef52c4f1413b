/*
 * Maps a key and its modifiers to the character or scan code a PC keyboard would deliver.
 * make_event does the central work: key_from_code_point sorts a code point into a named key or a
 * character and passes it there, sending characters from 128 up through key_for_typed_character
 * first. with_alt starts instead from a finished keystroke and finds its Alt form, sharing the
 * tables with make_event. Nothing is remembered between calls, and an empty result means that no
 * keystroke fits.
 */
#include "platform/keys/pc_keys.hpp"

#include <cctype>

#include "platform/base/cp437.hpp"

namespace quill::pc_keys {

namespace {

struct NavCodes {
  std::uint8_t plain, ctrl, alt;
};
// A table is needed because the Ctrl codes keep no fixed distance from the plain ones: Home goes
// from 71 to 119, but Up from 72 to 141.
constexpr NavCodes nav_codes[] = {
    {scan::home, scan::ctrl_home, scan::alt_home},    {scan::up, scan::ctrl_up, scan::alt_up},
    {scan::pgup, scan::ctrl_pgup, scan::alt_pgup},    {scan::left, scan::ctrl_left, scan::alt_left},
    {scan::right, scan::ctrl_right, scan::alt_right}, {scan::end, scan::ctrl_end, scan::alt_end},
    {scan::down, scan::ctrl_down, scan::alt_down},    {scan::pgdn, scan::ctrl_pgdn, scan::alt_pgdn},
    {scan::ins, scan::ctrl_ins, scan::alt_ins},       {scan::del, scan::ctrl_del, scan::alt_del},
};

const NavCodes* nav_entry(std::uint8_t plain) {
  for (const auto& n : nav_codes)
    if (n.plain == plain) return &n;
  return nullptr;
}

// F1..F12 in the four PC banks.
std::uint8_t function_code(int n, const Mods& m) {
  // Within a bank F1 to F10 are consecutive, so Ctrl-F3 is 94 + 3 - 1 = 96. F11 and F12 have codes
  // elsewhere and are counted from their own bases below.
  if (n <= 10) {
    if (m.alt) return std::uint8_t(scan::alt_f1 + n - 1);
    if (m.ctrl) return std::uint8_t(scan::ctrl_f1 + n - 1);
    if (m.shift) return std::uint8_t(scan::shift_f1 + n - 1);
    return scan::fkey(n);
  }
  const int high = n - 11;  // 0 for F11, 1 for F12
  if (m.alt) return std::uint8_t(scan::alt_f11 + high);
  if (m.ctrl) return std::uint8_t(scan::ctrl_f11 + high);
  if (m.shift) return std::uint8_t(scan::shift_f11 + high);
  return std::uint8_t(scan::f11 + high);
}

std::optional<KeyEvent> control_of(std::uint8_t c) {
  // Either case gives the same control character: 'C' and 'c' both become 3.
  if (std::isalpha(c)) return KeyEvent::character(std::uint8_t(std::tolower(c) - 'a' + 1));
  switch (c) {
    // A character code of 0 marks an extended key in KeyEvent, so this combination travels as a
    // scan code and not as character 0.
    case ' ':
    case '@':
    case '2': return KeyEvent::extended(3);  // the PC's Ctrl-@
    case '[': return KeyEvent::character(27);
    case '\\': return KeyEvent::character(28);
    case ']': return KeyEvent::character(29);
    case '^':
    case '6': return KeyEvent::character(30);
    case '_':
    case '-': return KeyEvent::character(31);
    case '?': return KeyEvent::character(127);
    default: return std::nullopt;
  }
}

}  // namespace

Mods mods_from_param(int param) {
  // A parameter of 6 leaves bits 5, which is Shift (1) and Ctrl (4). Bit 8, xterm's Meta, counts
  // as Alt. Parameters of 1 or less mean no modifiers.
  const int bits = param > 1 ? param - 1 : 0;
  return {(bits & 1) != 0, (bits & 2) != 0 || (bits & 8) != 0, (bits & 4) != 0};
}

std::optional<KeyEvent> make_event(KeyId id, Mods m) {
  switch (id.base) {
    case KeyId::Base::nav: {
      const NavCodes* n = nav_entry(id.value);
      if (n == nullptr) return std::nullopt;
      if (m.ctrl) return KeyEvent::extended(n->ctrl, m.shift);
      if (m.alt) return KeyEvent::extended(n->alt, m.shift);
      return KeyEvent::extended(n->plain, m.shift);
    }
    case KeyId::Base::fkey:
      if (id.value < 1 || id.value > 12) return std::nullopt;
      // Shift is already part of the function key's code, so the event's shift flag stays false,
      // unlike for movement keys.
      return KeyEvent::extended(function_code(id.value, m));
    case KeyId::Base::tab:
      if (m.alt) return KeyEvent::extended(scan::alt_tab);
      if (m.ctrl) return KeyEvent::extended(scan::ctrl_tab);
      if (m.shift) return KeyEvent::extended(scan::shift_tab);
      return KeyEvent::character(9);
    case KeyId::Base::backspace:
      if (m.alt) return KeyEvent::extended(scan::alt_backspace);
      return KeyEvent::character(m.ctrl ? 127 : 8);
    case KeyId::Base::enter:
      if (m.alt) return KeyEvent::extended(scan::alt_enter);
      return KeyEvent::character(m.ctrl ? 10 : 13);
    case KeyId::Base::escape:
      if (m.alt) return KeyEvent::extended(scan::alt_esc);
      return KeyEvent::character(27);
    case KeyId::Base::character: {
      std::uint8_t c = id.value;
      // A modifier that has no code for this character is ignored and the next one is tried, so
      // Ctrl with '1' still types '1'.
      if (m.alt) {
        if (const auto code = scan::alt_of(char(c)); code != 0) return KeyEvent::extended(code);
      }
      if (m.ctrl) {
        if (auto control = control_of(c)) return control;
      }
      // Only a to z are raised here, because what Shift makes of other characters depends on the
      // keyboard layout.
      if (m.shift && c >= 'a' && c <= 'z') c = std::uint8_t(c - 'a' + 'A');
      return KeyEvent::character(c);
    }
  }
  return std::nullopt;
}

std::optional<KeyEvent> with_alt(const KeyEvent& e) {
  if (e.kind != KeyEvent::Kind::key) return std::nullopt;
  if (e.ch == 0) {
    // Only the plain codes match, so a movement key that already carries Ctrl has no Alt form.
    // Shift is kept as a flag.
    for (const auto& n : nav_codes)
      if (e.scan == n.plain) return KeyEvent::extended(n.alt, e.shift);
    // F3 arrives as 61 and becomes 104 + 61 - 59 = 106, which is Alt-F3.
    if (e.scan >= scan::f1 && e.scan < scan::f1 + 10)
      return KeyEvent::extended(std::uint8_t(scan::alt_f1 + e.scan - scan::f1));
    if (e.scan == scan::f11 || e.scan == scan::f12)
      return KeyEvent::extended(std::uint8_t(scan::alt_f11 + e.scan - scan::f11));
    if (e.scan == scan::shift_tab) return KeyEvent::extended(scan::alt_tab);
    return std::nullopt;
  }
  switch (e.ch) {
    case 27: return KeyEvent::extended(scan::alt_esc);
    case 8:
    case 127: return KeyEvent::extended(scan::alt_backspace);
    case 13: return KeyEvent::extended(scan::alt_enter);
    case 9: return KeyEvent::extended(scan::alt_tab);
    default:
      if (e.ch >= 128) return std::nullopt;
      if (const auto code = scan::alt_of(char(e.ch)); code != 0) return KeyEvent::extended(code);
      return std::nullopt;
  }
}

std::optional<KeyEvent> key_from_code_point(long code, Mods m) {
  switch (code) {
    case 9: return make_event({KeyId::Base::tab}, m);
    case 13: return make_event({KeyId::Base::enter}, m);
    case 27: return make_event({KeyId::Base::escape}, m);
    case 8:
    case 127: return make_event({KeyId::Base::backspace}, m);
    default: break;
  }
  if (code > 0 && code < 128) return make_event({KeyId::Base::character, std::uint8_t(code)}, m);
  if (code >= 128 && code <= 0x10FFFF) {
    auto typed = key_for_typed_character(char32_t(code));
    // Text that came back as a paste is passed on as it is, since modifiers apply only to a single
    // key.
    if (!typed || typed->kind != KeyEvent::Kind::key) return typed;
    auto event = make_event({KeyId::Base::character, typed->ch}, m);
    if (event) {
      // make_event builds a new event that knows only the byte, so the record of replaced
      // characters has to be carried over.
      event->replaced = typed->replaced;
      event->replacements = typed->replacements;
    }
    return event;
  }
  return std::nullopt;
}

std::optional<KeyEvent> key_for_typed_character(char32_t c) {
  cp437::Cp437Text text = cp437::from_code_point(c, false);
  if (text.bytes.empty()) return std::nullopt;
  // A symbol below 32 or 127 is typed as text, never taken for the control
  // key of the same code.
  const auto first = std::uint8_t(text.bytes[0]);
  // The test on c separates a symbol from a real control character: a heart, byte 3 in code page
  // 437, becomes text, while code point 3 itself stays the key Ctrl-C.
  if (text.bytes.size() > 1 || (c >= 0x80 && (first < 32 || first == 127)))
    return KeyEvent::pasted(std::move(text));
  KeyEvent event = KeyEvent::character(first);
  event.replaced = text.replaced;
  event.replacements = std::move(text.examples);
  return event;
}

}  // namespace quill::pc_keys
