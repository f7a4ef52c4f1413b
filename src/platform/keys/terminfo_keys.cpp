/*
 * Builds the table from a terminal's byte sequences to PC keystrokes by looking up terminfo key
 * names and pairing the bytes found with what make_event gives for that key and its modifiers.
 * Names the lookup does not know and keys without a PC keystroke are left out.
 */
#include "platform/keys/key_decoder.hpp"
#include "platform/keys/pc_keys.hpp"

namespace quill {

using namespace pc_keys;

TerminalKeys terminal_keys_from(const TerminfoLookup& lookup) {
  TerminalKeys keys;
  const auto add = [&](const std::string& name, KeyId id, Mods m) {
    const auto bytes = lookup(name);
    if (!bytes || bytes->size() < 2) return;  // single bytes are decoded as they are
    if (auto event = make_event(id, m)) keys.sequences.push_back({*bytes, *event});
  };
  // The backspace key usually sends a single byte, which add would drop, so that byte is kept in a
  // field of its own.
  if (const auto kbs = lookup("kbs"); kbs && kbs->size() == 1)
    keys.backspace = std::uint8_t((*kbs)[0]);

  struct Named {
    const char* name;
    KeyId id;
  };
  const Named plain[] = {
      {"kcuu1", nav(scan::up)},    {"kcud1", nav(scan::down)},     {"kcub1", nav(scan::left)},
      {"kcuf1", nav(scan::right)}, {"khome", nav(scan::home)},     {"kend", nav(scan::end)},
      {"kpp", nav(scan::pgup)},    {"knp", nav(scan::pgdn)},       {"kich1", nav(scan::ins)},
      {"kdch1", nav(scan::del)},   {"kent", {KeyId::Base::enter}},
  };
  for (const auto& k : plain) add(k.name, k.id, {});
  // Back-tab is Tab with Shift, which make_event turns into scan code 15.
  add("kcbt", {KeyId::Base::tab}, {true, false, false});

  // Shifted keys under their own names.
  const Named shifted[] = {
      {"kri", nav(scan::up)},     {"kind", nav(scan::down)}, {"kLFT", nav(scan::left)},
      {"kRIT", nav(scan::right)}, {"kHOM", nav(scan::home)}, {"kEND", nav(scan::end)},
      {"kPRV", nav(scan::pgup)},  {"kNXT", nav(scan::pgdn)}, {"kIC", nav(scan::ins)},
      {"kDC", nav(scan::del)},
  };
  // Without a digit these names mean Shift alone: kLFT gives scan code 75 with the shift flag set.
  for (const auto& k : shifted) add(k.name, k.id, {true, false, false});

  // ncurses' extended names: kUP5 is Ctrl-Up, the digit is xterm's modifier
  // parameter (2 Shift, 3 Alt, 4 Shift-Alt, 5 Ctrl, 6 Ctrl-Shift, 7 Ctrl-Alt).
  const Named extended[] = {
      {"kUP", nav(scan::up)},     {"kDN", nav(scan::down)},  {"kLFT", nav(scan::left)},
      {"kRIT", nav(scan::right)}, {"kHOM", nav(scan::home)}, {"kEND", nav(scan::end)},
      {"kPRV", nav(scan::pgup)},  {"kNXT", nav(scan::pgdn)}, {"kIC", nav(scan::ins)},
      {"kDC", nav(scan::del)},
  };
  // For kLFT5 the parameter 5 leaves bit 4, Ctrl, and the key becomes scan code 115.
  for (const auto& k : extended)
    for (int m = 2; m <= 7; ++m)
      add(std::string(k.name) + std::to_string(m), k.id, mods_from_param(m));

  // kf1..kf12 plain, then 12 each with Shift, Ctrl, Ctrl-Shift, Alt.
  static constexpr Mods banks[] = {
      {}, {true, false, false}, {false, false, true}, {true, false, true}, {false, true, false}};
  // kf27 is bank 2 with n = 3, so Ctrl-F3, scan code 96. kf39 in the Ctrl-Shift bank gives 96 as
  // well, because function_code tests Ctrl before Shift.
  for (int bank = 0; bank < 5; ++bank)
    for (int n = 1; n <= 12; ++n) add("kf" + std::to_string(bank * 12 + n), fkey(n), banks[bank]);
  return keys;
}

}  // namespace quill
