#include "platform/keys/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/base/cp437.hpp"
#include "platform/keys/pc_keys.hpp"

namespace quill {

namespace {

using namespace pc_keys;

constexpr char esc = '\x1b';
constexpr std::string_view paste_end = "\x1b[201~";

// The VT220 numbers of "CSI n ~".
std::optional<KeyId> tilde_key(int n) {
  switch (n) {
    case 1:
    case 7: return nav(scan::home);
    case 2: return nav(scan::ins);
    case 3: return nav(scan::del);
    case 4:
    case 8: return nav(scan::end);
    case 5: return nav(scan::pgup);
    case 6: return nav(scan::pgdn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return fkey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return fkey(n - 11);
    case 23:
    case 24: return fkey(n - 12);
    default: return std::nullopt;
  }
}

// rxvt's Shift-F3..Shift-F10 (the VT220's F13..F20).
std::optional<int> rxvt_shifted_function(int n) {
  switch (n) {
    case 25: return 3;
    case 26: return 4;
    case 28: return 5;
    case 29: return 6;
    case 31:
    case 32:
    case 33:
    case 34: return n - 24;
    default: return std::nullopt;
  }
}

std::optional<KeyId> letter_key(char final) {
  switch (final) {
    case 'A': return nav(scan::up);
    case 'B': return nav(scan::down);
    case 'C': return nav(scan::right);
    case 'D': return nav(scan::left);
    case 'H': return nav(scan::home);
    case 'F': return nav(scan::end);
    case 'P': return fkey(1);
    case 'Q': return fkey(2);
    case 'R': return fkey(3);
    case 'S': return fkey(4);
    case 'M': return KeyId{KeyId::Base::enter};
    default: return std::nullopt;
  }
}

// The keypad in application mode: "SS3 j".."SS3 y" and "SS3 X".
std::optional<std::uint8_t> keypad_char(char final) {
  static constexpr std::string_view finals = "jklmnopqrstuvwxyX";
  static constexpr std::string_view chars = "*+,-./0123456789=";
  const auto at = finals.find(final);
  if (at == std::string_view::npos) return std::nullopt;
  return std::uint8_t(chars[at]);
}

struct Params {
  std::vector<long> values;  // -1 for an empty one
  long at(std::size_t i, long fallback) const {
    return i < values.size() && values[i] >= 0 ? values[i] : fallback;
  }
};

Params parse_params(std::string_view text) {
  Params p;
  long value = -1;
  bool in_sub = false;  // after ':' the rest of a parameter is ignored
  for (const char c : text) {
    if (c == ';') {
      p.values.push_back(value);
      value = -1;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else if (c >= '0' && c <= '9' && !in_sub) {
      value = std::min(1000000L, (value < 0 ? 0 : value * 10) + (c - '0'));
    }
  }
  p.values.push_back(value);
  return p;
}

// The PC keystroke of a whole decoded sequence.
std::optional<KeyEvent> keyed(std::optional<KeyId> id, Mods m) {
  if (!id) return std::nullopt;
  return make_event(*id, m);
}

struct Utf8 {
  std::size_t length;  // 0: not a lead byte
  char32_t first_bits;
};

Utf8 utf8_lead(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, char32_t(b & 0x1F)};
  if (b >= 0xE0 && b <= 0xEF) return {3, char32_t(b & 0x0F)};
  if (b >= 0xF0 && b <= 0xF4) return {4, char32_t(b & 0x07)};
  return {0, 0};
}

// Decodes one UTF-8 character at the front; length 0 when incomplete,
// nothing when the bytes are not UTF-8.
std::optional<std::pair<char32_t, std::size_t>> utf8_at(std::string_view s) {
  const Utf8 lead = utf8_lead(static_cast<unsigned char>(s[0]));
  if (lead.length == 0) return std::nullopt;
  char32_t c = lead.first_bits;
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (i >= s.size()) return std::pair<char32_t, std::size_t>{0, 0};
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  return std::pair<char32_t, std::size_t>{c, lead.length};
}

// What the bytes at the front of the buffer are.
struct Step {
  enum class Kind : std::uint8_t { key, drop, wait, paste };
  Kind kind = Kind::wait;
  std::size_t length = 0;
  KeyEvent event{};

  static Step key(KeyEvent e, std::size_t n) { return {Kind::key, n, std::move(e)}; }
  static Step key_or_drop(std::optional<KeyEvent> e, std::size_t n) {
    return e ? key(*e, n) : Step{Kind::drop, n, {}};
  }
  static Step drop(std::size_t n) { return {Kind::drop, n, {}}; }
  static Step wait() { return {Kind::wait, 0, {}}; }
};

// An xterm mouse report in the SGR form, "CSI < button ; column ; row M"
// (m when a button comes up), columns and rows from 1. Only the left button
// and the wheel count; the modifier bits (4, 8, 16) are ignored.
std::optional<KeyEvent> sgr_mouse(const Params& p, bool down) {
  using Mouse = KeyEvent::Mouse;
  const long code = p.at(0, 0);
  const int col = int(p.at(1, 0)) - 1, row = int(p.at(2, 0)) - 1;
  if (col < 0 || row < 0) return std::nullopt;
  const long button = code & ~long(4 | 8 | 16);
  if (button == 64) return KeyEvent::mouse_at(Mouse::wheel_up, row, col);
  if (button == 65) return KeyEvent::mouse_at(Mouse::wheel_down, row, col);
  if (button == 0) return KeyEvent::mouse_at(down ? Mouse::press : Mouse::release, row, col);
  if (button == 32 && down) return KeyEvent::mouse_at(Mouse::drag, row, col);
  return std::nullopt;
}

// The old X10 mouse report, "CSI M" and three bytes: the button plus 32,
// then the column and the row plus 33. Whatever the three bytes hold, they
// belong to the report; like the SGR form, only the left button and the
// wheel count (a release there names no button).
std::optional<KeyEvent> x10_mouse(std::string_view data) {
  using Mouse = KeyEvent::Mouse;
  const int code = static_cast<unsigned char>(data[0]) - 32;
  const int col = static_cast<unsigned char>(data[1]) - 33;
  const int row = static_cast<unsigned char>(data[2]) - 33;
  if (code < 0 || col < 0 || row < 0) return std::nullopt;
  const int button = code & ~(4 | 8 | 16);
  if (button == 64) return KeyEvent::mouse_at(Mouse::wheel_up, row, col);
  if (button == 65) return KeyEvent::mouse_at(Mouse::wheel_down, row, col);
  if (button == 0) return KeyEvent::mouse_at(Mouse::press, row, col);
  if (button == 3) return KeyEvent::mouse_at(Mouse::release, row, col);
  if (button == 32) return KeyEvent::mouse_at(Mouse::drag, row, col);
  return std::nullopt;
}

// "ESC [" ... : the CSI families. The buffer starts with ESC [.
Step decode_csi(std::string_view s) {
  if (s.size() < 3) return Step::wait();
  if (s[2] == 'M') {  // X10 mouse: its three data bytes go with it
    constexpr std::size_t length = 6;
    if (s.size() < length) return Step::wait();
    return Step::key_or_drop(x10_mouse(s.substr(3, 3)), length);
  }
  if (s[2] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    if (s.size() < 4) return Step::wait();
    if (s[3] >= 'A' && s[3] <= 'E')
      return Step::key(KeyEvent::extended(scan::fkey(s[3] - 'A' + 1)), 4);
    return Step::drop(4);
  }
  std::size_t i = 2;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  const std::string_view param_text = s.substr(2, i - 2);
  // rxvt ends Shift-modified keys with '$', which is otherwise an
  // intermediate byte.
  if (i < s.size() && s[i] == '$' && !param_text.empty()) {
    const Params p = parse_params(param_text);
    return Step::key_or_drop(keyed(tilde_key(int(p.at(0, 0))), Mods{true, false, false}), i + 1);
  }
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  if (i >= s.size()) return Step::wait();
  const char final = s[i];
  const std::size_t length = i + 1;
  if (final < 0x40 || final > 0x7E) return Step::drop(i);  // broken off by a control byte
  const Params p = parse_params(param_text);
  const bool private_marker =
      !param_text.empty() && (param_text[0] < '0' || param_text[0] > '9') && param_text[0] != ';';
  if (private_marker) {
    if (param_text[0] == '<' && (final == 'M' || final == 'm'))
      return Step::key_or_drop(sgr_mouse(parse_params(param_text.substr(1)), final == 'M'), length);
    return Step::drop(length);  // reports and replies, never keys
  }

  switch (final) {
    case '~':
    case '^':
    case '@': {
      const long n = p.at(0, 0);
      if (n == 200) return {Step::Kind::paste, length, {}};
      if (n == 27 && final == '~')  // modifyOtherKeys: CSI 27 ; mods ; code ~
        return Step::key_or_drop(key_from_code_point(p.at(2, 0), mods_from_param(int(p.at(1, 1)))),
                                 length);
      Mods m = mods_from_param(int(p.at(1, 1)));
      if (final == '^') m.ctrl = true;
      if (final == '@') m.ctrl = m.shift = true;
      if (auto id = tilde_key(int(n))) return Step::key_or_drop(make_event(*id, m), length);
      if (auto shifted = rxvt_shifted_function(int(n))) {
        m.shift = true;
        return Step::key_or_drop(make_event(fkey(*shifted), m), length);
      }
      return Step::drop(length);
    }
    case 'u':
      return Step::key_or_drop(key_from_code_point(p.at(0, 0), mods_from_param(int(p.at(1, 1)))),
                               length);
    case 'Z': return Step::key(KeyEvent::extended(scan::shift_tab), length);
    case 'a':
    case 'b':
    case 'c':
    case 'd': {  // rxvt's Shift-arrows
      static constexpr std::uint8_t arrows[] = {scan::up, scan::down, scan::right, scan::left};
      return Step::key(KeyEvent::extended(arrows[final - 'a'], true), length);
    }
    default:
      return Step::key_or_drop(keyed(letter_key(final), mods_from_param(int(p.at(1, p.at(0, 1))))),
                               length);
  }
}

// "ESC O" ...: SS3 keys, optionally with a modifier digit.
Step decode_ss3(std::string_view s) {
  std::size_t i = 2;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i >= s.size()) return Step::wait();
  const char final = s[i];
  const std::size_t length = i + 1;
  if (final < 0x40 || final > 0x7E) return Step::drop(i);
  const Params p = parse_params(s.substr(2, i - 2));
  const Mods m = mods_from_param(int(p.values.back() < 0 ? 1 : p.values.back()));
  if (final >= 'a' && final <= 'd') {  // rxvt's Ctrl-arrows
    static constexpr std::uint8_t arrows[] = {scan::ctrl_up, scan::ctrl_down, scan::ctrl_right,
                                              scan::ctrl_left};
    return Step::key(KeyEvent::extended(arrows[final - 'a']), length);
  }
  if (auto c = keypad_char(final)) return Step::key(KeyEvent::character(*c), length);
  return Step::key_or_drop(keyed(letter_key(final), m), length);
}

}  // namespace

namespace {

Step decode_bytes(const TerminalKeys& keys, std::string_view s, bool idle);

// Esc followed by a key's bytes: Alt with that key, where the PC has a code
// for it; otherwise a plain Esc, and the key after it on its own. A second
// Esc is Alt only with the sequence it starts: Esc Esc alone is two Esc.
Step decode_alt_prefixed(const TerminalKeys& keys, std::string_view s, bool idle) {
  const Step rest = decode_bytes(keys, s.substr(1), idle);
  if (rest.kind == Step::Kind::wait) return rest;
  if (rest.kind == Step::Kind::key && (s[1] != esc || rest.length > 1)) {
    if (auto alt = with_alt(rest.event)) return Step::key(*alt, rest.length + 1);
  }
  return Step::key(KeyEvent::character(27), 1);
}

// A byte with the eighth bit a meta key set: Alt with the key of its other
// seven bits (0xF8 is Alt-X, 0xFF Alt-Backspace), where the PC has one.
Step decode_meta(const TerminalKeys& keys, unsigned char byte) {
  const char plain = char(byte & 0x7F);
  const Step step = decode_bytes(keys, std::string_view(&plain, 1), true);
  if (step.kind == Step::Kind::key)
    if (auto alt = with_alt(step.event)) return Step::key(*alt, 1);
  return Step::drop(1);
}

Step decode_escape(const TerminalKeys& keys, std::string_view s, bool idle) {
  if (s.size() == 1) return idle ? Step::key(KeyEvent::character(27), 1) : Step::wait();
  if (s[1] == esc && s.size() == 2)
    return idle ? Step::key(KeyEvent::character(27), 1) : Step::wait();
  if (s[1] == '[' || s[1] == 'O') {
    const Step step = s[1] == '[' ? decode_csi(s) : decode_ss3(s);
    if (step.kind != Step::Kind::wait || !idle) return step;
    // Cut off: "ESC [" or "ESC O" alone was Alt with that character; a
    // longer start of a sequence is broken and goes.
    if (s.size() > 2) return Step::drop(s.size());
  }
  return decode_alt_prefixed(keys, s, idle);
}

Step decode_bytes(const TerminalKeys& keys, std::string_view s, bool idle) {
  const auto b0 = static_cast<unsigned char>(s[0]);

  // The terminal's own key strings come first (longest first).
  bool may_grow = false;
  for (const auto& k : keys.sequences) {
    if (s.starts_with(k.bytes)) return Step::key(k.event, k.bytes.size());
    if (k.bytes.size() > s.size() && std::string_view(k.bytes).starts_with(s)) may_grow = true;
  }
  if (may_grow && !idle) return Step::wait();

  if (b0 == static_cast<unsigned char>(esc)) return decode_escape(keys, s, idle);
  if (b0 == 0x7F || b0 == 0x08)
    return Step::key(KeyEvent::character(b0 == keys.backspace ? 8 : 127), 1);
  if (b0 == 0) return Step::key(KeyEvent::extended(3), 1);  // Ctrl-@, as the PC gives it
  if (b0 < 0x80) return Step::key(KeyEvent::character(b0), 1);

  using pc_keys::key_for_typed_character;
  const auto utf8 = utf8_at(s);
  if (!utf8) {  // not UTF-8: a meta key, or a terminal sending Latin-1
    if (keys.meta_key) return decode_meta(keys, b0);
    return Step::key_or_drop(key_for_typed_character(char32_t(b0)), 1);
  }
  if (utf8->second == 0) {
    if (!idle) return Step::wait();
    // Nothing came to finish the character: its first byte was a meta key's.
    if (keys.meta_key) return decode_meta(keys, b0);
    // A lead byte alone was Latin-1 after all; half a character goes.
    if (s.size() == 1) return Step::key_or_drop(key_for_typed_character(char32_t(b0)), 1);
    return Step::drop(s.size());
  }
  return Step::key_or_drop(key_for_typed_character(utf8->first), utf8->second);
}

}  // namespace

KeyDecoder::KeyDecoder(TerminalKeys keys, Clock clock, std::chrono::milliseconds paste_limit)
    : keys_(std::move(keys)), clock_(std::move(clock)), paste_limit_(paste_limit) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
  std::stable_sort(
      keys_.sequences.begin(), keys_.sequences.end(),
      [](const KeySequence& a, const KeySequence& b) { return a.bytes.size() > b.bytes.size(); });
}

void KeyDecoder::feed(std::string_view bytes) {
  if (!bytes.empty()) last_byte_ = clock_();
  if (esc_alone_ && !bytes.empty()) {
    // After a pause only a sequence can join the Esc: a CSI or an SS3 that
    // ends within the sequence wait. Anything else, or a start that is cut
    // off there, leaves the Esc an Esc.
    const bool sequence = bytes[0] == '[' || bytes[0] == 'O';
    bare_esc_ = !sequence;
    esc_before_sequence_ = sequence;
    esc_alone_ = false;
  }
  buffer_.append(bytes);
}

KeyDecoder::Pending KeyDecoder::pending() const {
  if (in_paste_) return Pending::paste;
  if (buffer_.empty() || bare_esc_) return Pending::nothing;
  if (buffer_.size() == 1 && buffer_[0] == esc && !esc_alone_) return Pending::escape;
  return Pending::sequence;
}

void KeyDecoder::pause() {
  if (!in_paste_ && buffer_.size() == 1 && buffer_[0] == esc) esc_alone_ = true;
}

std::chrono::milliseconds KeyDecoder::paste_wait_left() const {
  if (!in_paste_ || input_ended_) return std::chrono::milliseconds(0);
  const auto waited = clock_() - last_byte_;
  if (waited >= paste_limit_) return std::chrono::milliseconds(0);
  // Rounded up: a wait of the whole rest never wakes before the limit.
  return std::chrono::ceil<std::chrono::milliseconds>(paste_limit_ - waited);
}

std::optional<KeyEvent> KeyDecoder::end_paste() {
  in_paste_ = false;
  cp437::Cp437Text text = pasted_text_to_cp437(paste_);
  KeyEvent event = KeyEvent::pasted(std::move(text));
  paste_ = std::string();  // a large paste gives its memory back
  return event;
}

std::optional<KeyEvent> KeyDecoder::continue_paste(bool idle) {
  const auto end = buffer_.find(paste_end);
  if (end != std::string::npos) {
    paste_ += buffer_.substr(0, end);
    buffer_.erase(0, end + paste_end.size());
    return end_paste();
  }
  // Keep a possible start of the end marker in the buffer.
  std::size_t keep = 0;
  for (std::size_t n = std::min(buffer_.size(), paste_end.size() - 1); n > 0; --n) {
    if (std::string_view(buffer_).substr(buffer_.size() - n) == paste_end.substr(0, n)) {
      keep = n;
      break;
    }
  }
  paste_ += buffer_.substr(0, buffer_.size() - keep);
  buffer_.erase(0, buffer_.size() - keep);
  // A pause inside a paste is still the paste: only a terminal that lost the
  // end marker, or input that has ended, leaves it open for good.
  if (!idle || paste_wait_left().count() > 0) return std::nullopt;
  // The end marker never came: what arrived is the paste.
  paste_ += buffer_;
  buffer_.clear();
  return end_paste();
}

KeyEvent KeyDecoder::timed(KeyEvent event) {
  using Mouse = KeyEvent::Mouse;
  if (event.kind != KeyEvent::Kind::mouse) {
    last_press_.reset();
    return event;
  }
  if (event.mouse != Mouse::press) return event;
  const auto now = clock_();
  if (last_press_ && last_press_->row == event.row && last_press_->col == event.col &&
      now - last_press_at_ <= double_click_limit) {
    event.double_click = true;
    last_press_.reset();  // a third press starts anew
    return event;
  }
  last_press_ = event;
  last_press_at_ = now;
  return event;
}

std::optional<KeyEvent> KeyDecoder::next(bool idle) {
  auto event = next_decoded(idle);
  if (event) return timed(std::move(*event));
  return event;
}

std::optional<KeyEvent> KeyDecoder::next_decoded(bool idle) {
  for (;;) {
    if (in_paste_) return continue_paste(idle);
    if (buffer_.empty()) return std::nullopt;
    if (bare_esc_) {
      bare_esc_ = false;
      buffer_.erase(0, 1);
      return KeyEvent::character(27);
    }
    if (esc_before_sequence_) {
      // The Esc stood alone before "ESC [" or "ESC O": only a sequence
      // joins it. With no final within the wait, or a key (an Esc, a control
      // key) right after the '[' or 'O', it is an Esc and the bytes after
      // it are their own keys, never Alt; a longer start cut off or broken
      // goes as any other.
      const Step::Kind kind = decode_bytes(keys_, buffer_, false).kind;
      if (kind == Step::Kind::wait && !idle) return std::nullopt;
      const bool broken_at_once = kind == Step::Kind::drop && buffer_.size() > 2 &&
                                  static_cast<unsigned char>(buffer_[2]) < 0x20;
      const bool cut_at_once = kind == Step::Kind::wait && buffer_.size() == 2;
      if (broken_at_once || cut_at_once) {
        esc_before_sequence_ = false;
        buffer_.erase(0, 1);
        return KeyEvent::character(27);
      }
      if (kind == Step::Kind::wait) {  // a longer start, cut off
        esc_before_sequence_ = false;
        buffer_.clear();
        continue;
      }
    }
    const Step step = decode_bytes(keys_, buffer_, idle);
    if (step.kind != Step::Kind::wait) esc_alone_ = esc_before_sequence_ = false;
    switch (step.kind) {
      case Step::Kind::wait: return std::nullopt;
      case Step::Kind::drop: buffer_.erase(0, std::max<std::size_t>(step.length, 1)); continue;
      case Step::Kind::paste:
        buffer_.erase(0, step.length);
        in_paste_ = true;
        continue;
      case Step::Kind::key:
        buffer_.erase(0, step.length);
        // What is left over the wait is what it is: a lone Esc is Esc.
        if (idle && buffer_.size() == 1 && buffer_[0] == esc) bare_esc_ = true;
        return step.event;
    }
  }
}

cp437::Cp437Text pasted_text_to_cp437(std::string_view utf8) {
  // Line ends and control characters first (they are ASCII, so this holds
  // for UTF-8 too), and a byte that is no part of a UTF-8 character taken
  // for Latin-1, as a typed one is; then code page 437.
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b == '\r') {
      text += '\n';
      i += (i + 1 < utf8.size() && utf8[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (b < 0x80) {
      if ((b >= 0x20 && b != 0x7F) || b == '\t' || b == '\n') text += char(b);
      ++i;
      continue;
    }
    const auto c = utf8_at(utf8.substr(i));
    if (!c || c->second == 0) {
      text += char(0xC0 | (b >> 6));
      text += char(0x80 | (b & 0x3F));
      ++i;
      continue;
    }
    text.append(utf8.substr(i, c->second));
    i += c->second;
  }
  return cp437::from_utf8(text, false);
}

}  // namespace quill
