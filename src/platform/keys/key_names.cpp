/*
 * Translates both ways between keystrokes and their text names, such as "<c-left>" or "<a-x>". One
 * table, built on first use, holds the irregular names and the function keys; Ctrl letters, Alt
 * characters, hex bytes and numbered scan codes are computed instead. Parsing a script cuts out
 * each name between angle brackets and looks it up, while naming an event searches the same table
 * first and then falls back to the computed forms. A change to a computed form has to be made in
 * both directions, or names written here no longer read back.
 */
#include "platform/keys/key_names.hpp"

#include <array>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace quill {

namespace scan {
// Letters get their code from their place in a keyboard row: 's' is at index 1 of the second row,
// so 30 + 1 = 31. Digits and the two signs run on from 120, with '0' after '9'. Zero means the
// character has no Alt code, and callers test for it.
std::uint8_t alt_of(char c) {
  static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::uint8_t starts[] = {16, 30, 44};
  const char lower = char(std::tolower(static_cast<unsigned char>(c)));
  for (int r = 0; r < 3; ++r) {
    const auto at = rows[r].find(lower);
    if (at != std::string_view::npos) return std::uint8_t(starts[r] + at);
  }
  if (c >= '1' && c <= '9') return std::uint8_t(120 + (c - '1'));
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return 0;
}
}  // namespace scan

namespace {

struct Named {
  std::string_view name;
  KeyEvent event;
};

// Order matters, because key_name returns the first entry that matches an event.
const std::vector<Named>& named_keys() {
  static const std::vector<Named> table = [] {
    std::vector<Named> t = {
        {"cr", KeyEvent::character(13)},
        {"esc", KeyEvent::character(27)},
        {"tab", KeyEvent::character(9)},
        {"bs", KeyEvent::character(8)},
        {"c-bs", KeyEvent::character(127)},
        {"lt", KeyEvent::character('<')},
        {"space", KeyEvent::character(' ')},
        {"s-tab", KeyEvent::extended(scan::shift_tab)},
        {"ins", KeyEvent::extended(scan::ins)},
        {"del", KeyEvent::extended(scan::del)},
        {"home", KeyEvent::extended(scan::home)},
        {"end", KeyEvent::extended(scan::end)},
        {"pgup", KeyEvent::extended(scan::pgup)},
        {"pgdn", KeyEvent::extended(scan::pgdn)},
        {"up", KeyEvent::extended(scan::up)},
        {"down", KeyEvent::extended(scan::down)},
        {"left", KeyEvent::extended(scan::left)},
        {"right", KeyEvent::extended(scan::right)},
        {"c-left", KeyEvent::extended(scan::ctrl_left)},
        {"c-right", KeyEvent::extended(scan::ctrl_right)},
        {"c-end", KeyEvent::extended(scan::ctrl_end)},
        {"c-home", KeyEvent::extended(scan::ctrl_home)},
        {"c-pgup", KeyEvent::extended(scan::ctrl_pgup)},
        {"c-pgdn", KeyEvent::extended(scan::ctrl_pgdn)},
        {"c-up", KeyEvent::extended(scan::ctrl_up)},
        {"c-down", KeyEvent::extended(scan::ctrl_down)},
        {"c-ins", KeyEvent::extended(scan::ctrl_ins)},
        {"c-del", KeyEvent::extended(scan::ctrl_del)},
        {"c-tab", KeyEvent::extended(scan::ctrl_tab)},
        {"a-home", KeyEvent::extended(scan::alt_home)},
        {"a-up", KeyEvent::extended(scan::alt_up)},
        {"a-pgup", KeyEvent::extended(scan::alt_pgup)},
        {"a-left", KeyEvent::extended(scan::alt_left)},
        {"a-right", KeyEvent::extended(scan::alt_right)},
        {"a-end", KeyEvent::extended(scan::alt_end)},
        {"a-down", KeyEvent::extended(scan::alt_down)},
        {"a-pgdn", KeyEvent::extended(scan::alt_pgdn)},
        {"a-ins", KeyEvent::extended(scan::alt_ins)},
        {"a-del", KeyEvent::extended(scan::alt_del)},
        {"a-tab", KeyEvent::extended(scan::alt_tab)},
        {"a-bs", KeyEvent::extended(scan::alt_backspace)},
        {"a-cr", KeyEvent::extended(scan::alt_enter)},
        {"a-esc", KeyEvent::extended(scan::alt_esc)},
        {"f11", KeyEvent::extended(scan::f11)},
        {"f12", KeyEvent::extended(scan::f12)},
        {"s-f11", KeyEvent::extended(scan::shift_f11)},
        {"s-f12", KeyEvent::extended(scan::shift_f12)},
        {"c-f11", KeyEvent::extended(scan::ctrl_f11)},
        {"c-f12", KeyEvent::extended(scan::ctrl_f12)},
        {"a-f11", KeyEvent::extended(scan::alt_f11)},
        {"a-f12", KeyEvent::extended(scan::alt_f12)},
    };
    // Named holds only a string_view, so the generated names need storage that lives as long as
    // the table; a plain local array would leave the views dangling. Slots 0-9 are plain, 10-19
    // Shift, 20-29 Ctrl and 30-39 Alt.
    static const std::array<std::string, 40> fnames = [] {
      std::array<std::string, 40> n;
      for (int i = 0; i < 10; ++i) {
        n[std::size_t(i)] = "f" + std::to_string(i + 1);
        n[std::size_t(10 + i)] = "s-f" + std::to_string(i + 1);
        n[std::size_t(20 + i)] = "c-f" + std::to_string(i + 1);
        n[std::size_t(30 + i)] = "a-f" + std::to_string(i + 1);
      }
      return n;
    }();
    // Adding i to the first code relies on the ten codes of each group being consecutive.
    for (int i = 0; i < 10; ++i) {
      t.push_back({fnames[std::size_t(i)], KeyEvent::extended(std::uint8_t(scan::f1 + i))});
      t.push_back(
          {fnames[std::size_t(10 + i)], KeyEvent::extended(std::uint8_t(scan::shift_f1 + i))});
      t.push_back(
          {fnames[std::size_t(20 + i)], KeyEvent::extended(std::uint8_t(scan::ctrl_f1 + i))});
      t.push_back(
          {fnames[std::size_t(30 + i)], KeyEvent::extended(std::uint8_t(scan::alt_f1 + i))});
    }
    return t;
  }();
  return table;
}

// The keys whose Shift form is the same scan code plus the shift flag. Others, such as Tab and the
// function keys, have table entries of their own for Shift.
bool is_movement(std::uint8_t code) {
  switch (code) {
    case scan::home:
    case scan::end:
    case scan::up:
    case scan::down:
    case scan::left:
    case scan::right:
    case scan::pgup:
    case scan::pgdn:
    case scan::ctrl_left:
    case scan::ctrl_right:
    case scan::ctrl_home:
    case scan::ctrl_end:
    case scan::ctrl_pgup:
    case scan::ctrl_pgdn:
    case scan::ctrl_up:
    case scan::ctrl_down: return true;
    default: return false;
  }
}

}  // namespace

std::optional<KeyEvent> key_from_name(std::string_view name) {
  // Shift with a movement key: the plain key with the Shift flag.
  if (name.starts_with("s-")) {
    // When the base is no movement key, control falls through to the table, which is how "s-tab"
    // and "s-f1" are found.
    if (auto base = key_from_name(name.substr(2));
        base && base->ch == 0 && is_movement(base->scan)) {
      base->shift = true;
      return base;
    }
  }
  // Both orders of the modifiers are accepted: "c-s-left" is retried as "s-c-left", which strips
  // the "s-" and finds "c-left".
  if (name.starts_with("c-s-")) {
    std::string rest = "s-c-";
    rest += name.substr(4);
    return key_from_name(rest);
  }
  for (const auto& n : named_keys())
    if (n.name == name) return n.event;
  if (name.size() == 3 && name[0] == 'c' && name[1] == '-') {
    const char c = char(std::tolower(static_cast<unsigned char>(name[2])));
    // Ctrl with a letter is its place in the alphabet: "c-a" gives 1 and "c-z" gives 26.
    if (c >= 'a' && c <= 'z') return KeyEvent::character(std::uint8_t(c - 'a' + 1));
    if (c == '[') return KeyEvent::character(27);
  }
  if (name.size() == 3 && name[0] == 'a' && name[1] == '-') {
    if (const auto code = scan::alt_of(name[2]); code != 0) return KeyEvent::extended(code);
  }
  if (name.size() == 3 && name[0] == 'x' && std::isxdigit(static_cast<unsigned char>(name[1])) &&
      std::isxdigit(static_cast<unsigned char>(name[2])))
    return KeyEvent::character(std::uint8_t(std::stoi(std::string(name.substr(1)), nullptr, 16)));
  // Any scan code by number, as key_name writes the ones without a name.
  if (name.size() > 2 && name.size() <= 5 && name.starts_with("0:")) {
    int code = 0;
    for (char c : name.substr(2)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      code = code * 10 + (c - '0');
    }
    if (code <= 255) return KeyEvent::extended(std::uint8_t(code));
  }
  return std::nullopt;
}

// A paste is named only by its size, and parse_keys rejects that name.
std::string key_name(const KeyEvent& event) {
  if (event.kind == KeyEvent::Kind::paste)
    return "<paste:" + std::to_string(event.text.size()) + ">";
  for (const auto& n : named_keys()) {
    // Space and '<' are skipped here: a space is written as itself further down, and '<' has its
    // own line.
    if (n.event.ch == event.ch && n.event.scan == event.scan && !n.name.starts_with("space") &&
        n.name != "lt") {
      if (event.shift) return "<s-" + std::string(n.name) + ">";
      return "<" + std::string(n.name) + ">";
    }
  }
  // Must come before the printable range, since a bare '<' would open a key name in parse_keys.
  if (event.ch == '<') return "<lt>";
  // Codes 8, 9 and 13 were already caught by the table as "bs", "tab" and "cr".
  if (event.ch >= 1 && event.ch <= 26) return std::string("<c-") + char('a' + event.ch - 1) + ">";
  if (event.ch >= 32 && event.ch < 127) return std::string(1, char(event.ch));
  char buffer[16];
  if (event.ch != 0) {
    std::snprintf(buffer, sizeof buffer, "<x%02x>", event.ch);
    return buffer;
  }
  // Finds the character by trying each one alt_of knows; a scan code that none of them gives is
  // written as a number.
  for (char c : std::string_view("abcdefghijklmnopqrstuvwxyz0123456789-="))
    if (scan::alt_of(c) == event.scan) return std::string("<a-") + c + ">";
  std::snprintf(buffer, sizeof buffer, "<0:%u>", unsigned(event.scan));
  return buffer;
}

// Text outside brackets gives one event per byte, spaces and line ends included, so a literal '<'
// has to be written "<lt>". An unclosed or unknown name throws, and no partial list is returned.
std::vector<KeyEvent> parse_keys(std::string_view keys) {
  std::vector<KeyEvent> out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '<') {
      out.push_back(KeyEvent::character(std::uint8_t(keys[i])));
      continue;
    }
    const auto close = keys.find('>', i + 1);
    if (close == std::string_view::npos)
      throw std::invalid_argument("unclosed key name in script: " + std::string(keys));
    const auto name = keys.substr(i + 1, close - i - 1);
    const auto event = key_from_name(name);
    if (!event) throw std::invalid_argument("unknown key name <" + std::string(name) + ">");
    out.push_back(*event);
    // Leaves i on the '>' so that the loop's increment steps past it: in "a<cr>b", i goes from 1
    // to 4 and then to the 'b' at 5.
    i = close;
  }
  return out;
}

}  // namespace quill
