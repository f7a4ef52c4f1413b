// The key table built from the installed terminfo database, decoding what
// these terminals send. tmux's bytes are those it sends to a pane with
// extended keys on.
#include <gtest/gtest.h>

#include "platform/keys/key_decoder.hpp"
#include "platform/keys/key_names.hpp"
#include "platform/terminal/curses_port.hpp"

namespace quill {
namespace {

// One row of a terminal's table. No length goes with the bytes, so a row cannot hold a key that
// sends a zero byte.
struct Sent {
  const char* bytes;
  const char* keys;  // key notation of the keystrokes expected, mostly one
};

// Drains the decoder and joins the names without a separator, so two Esc keys come out as
// "<esc><esc>". The same true goes to next on each call; the lone Esc row of the Tmux test expects
// a key from it although no more bytes are fed.
std::string decoded_names(KeyDecoder& decoder) {
  std::string names;
  while (const auto event = decoder.next(true)) names += key_name(*event);
  return names;
}

// Skipping and the ASSERT return from this helper alone, not from the test that called it, so
// callers keep this call as their last step.
void check_terminal(const std::string& type, std::initializer_list<Sent> table) {
  const auto keys = terminal_keys_of_type(type);
  if (!keys) GTEST_SKIP() << "no terminfo entry for " << type;
  for (const auto& sent : table) {
    // A fresh decoder for each row, so that bytes left over from one row cannot change what the
    // next one gives.
    KeyDecoder decoder(*keys);
    decoder.feed(sent.bytes);
    std::string expected;
    // The expected notation goes through parse_keys and key_name as well, so both sides are
    // spelled by key_name and a row may use any notation that parses to the same key.
    for (const auto& event : parse_keys(sent.keys)) expected += key_name(event);
    // An empty expectation would match a decoder that gave nothing, and a mistyped row would then
    // pass.
    ASSERT_FALSE(expected.empty()) << sent.keys;
    EXPECT_EQ(decoded_names(decoder), expected)
        << type << ": " << ::testing::PrintToString(sent.bytes);
    // The names can be right while a tail of the sequence is still held; that tail would spoil the
    // next key typed.
    EXPECT_FALSE(decoder.has_bytes())
        << type << ": bytes left of " << ::testing::PrintToString(sent.bytes);
  }
}

TEST(TerminfoKeys, UnknownTypeGivesNothing) {
  // The answer is no table at all, not an empty one: check_terminal tells a missing entry by this
  // and skips.
  EXPECT_EQ(terminal_keys_of_type("no-such-terminal-type"), std::nullopt);
}

// Modified keys such as kLFT5 are extended capabilities, outside terminfo's standard names, so a
// reader of the standard ones alone would miss them.
TEST(TerminfoKeys, ExtendedNamesAreRead) {
  const auto keys = terminal_keys_of_type("xterm-256color");
  if (!keys) GTEST_SKIP() << "no terminfo entry for xterm-256color";
  bool ctrl_left = false;
  for (const auto& s : keys->sequences)
    ctrl_left = ctrl_left || s.event.is_extended(scan::ctrl_left);
  EXPECT_TRUE(ctrl_left) << "kLFT5 missing from the table";
  // DEL is plain Backspace for this entry, which leaves 0x08 free to mean Ctrl-Backspace in the
  // Xterm test.
  EXPECT_EQ(keys->backspace, 0x7F);
}

// The meta key (km) of the entry: xterm's sets a key's eighth bit for Alt,
// so that such a byte alone is Alt with the key; the Linux console has none.
TEST(TerminfoKeys, MetaKeyComesFromTheEntry) {
  struct Entry {
    const char* type;
    bool meta;
  };
  for (const auto& [type, meta] : {Entry{"xterm-256color", true}, Entry{"xterm", true},
                                   Entry{"linux", false}}) {
    const auto keys = terminal_keys_of_type(type);
    // Going on, rather than skipping, still checks the entries that are installed.
    if (!keys) continue;  // not every system has every entry
    EXPECT_EQ(keys->meta_key, meta) << type;
  }
  // 0xF8 is 0x78, the letter x, with the eighth bit set, and 0xE5 is 0x65, e, in the same way.
  // 0xC3 0xB8 is a whole UTF-8 character, so it must be read as text, here coming out as a plain
  // o, and not as two Alt keys.
  check_terminal("xterm-256color", {{"\xf8", "<a-x>"}, {"\xc3\xb8", "o"}, {"\xe5", "<a-e>"}});
}

// The number after the semicolon is one plus the modifiers: Shift 1, Alt 2, Ctrl 4. So "1;2P" is
// Shift-F1, "1;3P" Alt-F1 and "1;5D" Ctrl-Left.
TEST(TerminfoKeys, Xterm) {
  check_terminal("xterm-256color", {
                                       {"\x7f", "<bs>"},
                                       {"\x08", "<c-bs>"},
                                       {"\x1bOP", "<f1>"},
                                       {"\x1b[1;2P", "<s-f1>"},
                                       {"\x1b[15;5~", "<c-f5>"},
                                       {"\x1b[1;3P", "<a-f1>"},
                                       {"\x1b[1;5D", "<c-left>"},
                                       {"\x1bOH", "<home>"},
                                       {"\x1b[Z", "<s-tab>"},
                                       {"\x1bOM", "<cr>"},
                                       {"\x1b[6;5~", "<c-pgdn>"},
                                   });
}

// CSI u carries the key's code and then the modifiers: "9;5u" is Tab with Ctrl. In "1;6P" the 6 is
// one plus Shift and Ctrl, and the row expects Ctrl-F1, with Shift dropped. The Alt-1 literal is
// split because a hex escape would otherwise take the digit 1 in as part of itself.
TEST(TerminfoKeys, Tmux) {
  check_terminal("tmux-256color", {
                                      {"\x1b[127;5u", "<c-bs>"},
                                      {"\x7f", "<bs>"},
                                      {"\x1bOP", "<f1>"},
                                      {"\x1b[1;2P", "<s-f1>"},
                                      {"\x1b[1;5P", "<c-f1>"},
                                      {"\x1b[1;3P", "<a-f1>"},
                                      {"\x1b[24~", "<f12>"},
                                      {"\x1b[1;5D", "<c-left>"},
                                      {"\x1b[1;2D", "<s-left>"},
                                      {"\x1b[1;3D", "<a-left>"},
                                      {"\x1b[1~", "<home>"},
                                      {"\x1b[4~", "<end>"},
                                      {"\x1b[1;5H", "<c-home>"},
                                      {"\x1b[Z", "<s-tab>"},
                                      {"\x1b[9;5u", "<c-tab>"},
                                      {"\x1b[2~", "<ins>"},
                                      {"\x1b[3;5~", "<c-del>"},
                                      {"\x1b[15;2~", "<s-f5>"},
                                      {"\x1b[24;5~", "<c-f12>"},
                                      {"\x1b\x7f", "<a-bs>"},
                                      {"\x1b\r", "<a-cr>"},
                                      {"\x1b[1;6P", "<c-f1>"},
                                      {"\x1b[5;5~", "<c-pgup>"},
                                      // Two Esc bytes are two Esc keys; Alt-Esc comes
                                      // as CSI u.
                                      {"\x1b\x1b", "<esc><esc>"},
                                      {"\x1b[27;3u", "<a-esc>"},
                                      {"\x1b[1;5A", "<c-up>"},
                                      {"\x1b"
                                       "1",
                                       "<a-1>"},
                                      {"\x1b", "<esc>"},
                                  });
}

// The console has forms of its own: F1 and F5 use a second bracket, and Shift-F1 has its own
// number instead of a modifier. Esc with Tab must be Shift-Tab here, although Esc before a key
// means Alt in the Tmux rows.
TEST(TerminfoKeys, LinuxConsole) {
  check_terminal("linux", {
                              {"\x1b[[A", "<f1>"},
                              {"\x1b[[E", "<f5>"},
                              {"\x1b[25~", "<s-f1>"},
                              {"\x1b[1~", "<home>"},
                              {"\x1b[4~", "<end>"},
                              {"\x1b[2~", "<ins>"},
                              {"\x1b[A", "<up>"},
                              {"\x1b\t", "<s-tab>"},
                          });
}

// Ctrl shows in the last byte, not in a modifier number: a small d after Esc O for Ctrl-Left, and
// ^ in place of ~ for Ctrl-Del and Ctrl-PgDn.
TEST(TerminfoKeys, Rxvt) {
  check_terminal("rxvt-unicode", {
                                     {"\x1b[11~", "<f1>"},
                                     {"\x1b[7~", "<home>"},
                                     {"\x1b[8~", "<end>"},
                                     {"\x1bOd", "<c-left>"},
                                     {"\x1b[3^", "<c-del>"},
                                     {"\x1b[6^", "<c-pgdn>"},
                                     {"\x1b[Z", "<s-tab>"},
                                 });
}

}  // namespace
}  // namespace quill
