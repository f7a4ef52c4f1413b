/*
 * Checks both directions between key events and their written names: key_name turns one event into
 * text, and parse_keys turns a script of such text back into events. Round trips over whole code
 * ranges show that the two agree, and tables of exact strings pin the spelling, which round trips
 * alone would not.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/keys/key_names.hpp"
#include "platform/keys/keyboard.hpp"

namespace quill {
namespace {

TEST(KeyNames, EveryCharacterRoundTrips) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int c = 1; c <= 255; ++c) {
    const KeyEvent e = KeyEvent::character(std::uint8_t(c));
    const std::string name = key_name(e);
    EXPECT_EQ(parse_keys(name), std::vector<KeyEvent>{e}) << c << " as " << name;
  }
}

TEST(KeyNames, EveryScanCodeRoundTrips) {
  for (int code = 0; code <= 255; ++code) {
    const KeyEvent e = KeyEvent::extended(std::uint8_t(code));
    const std::string name = key_name(e);
    EXPECT_EQ(parse_keys(name), std::vector<KeyEvent>{e}) << code << " as " << name;
  }
}

TEST(KeyNames, ShiftedMovementKeysRoundTrip) {
  for (std::uint8_t code :
       {scan::home, scan::end, scan::up, scan::down, scan::left, scan::right, scan::pgup,
        scan::pgdn, scan::ctrl_left, scan::ctrl_right, scan::ctrl_home, scan::ctrl_end}) {
    // The second argument sets shift. The s- comes first in the name even for ctrl_left, though
    // parse_keys also takes <c-s-left>.
    const KeyEvent e = KeyEvent::extended(code, true);
    const std::string name = key_name(e);
    EXPECT_EQ(name.substr(0, 3), "<s-") << name;
    EXPECT_EQ(parse_keys(name), std::vector<KeyEvent>{e}) << name;
  }
}

TEST(KeyNames, NamesAsWritten) {
  struct Case {
    KeyEvent event;
    const char* name;
  };
  // Codes without a name of their own fall back to numbers: character 0x82 in hex as <x82>, scan
  // code 250 in decimal as <0:250>.
  const Case cases[] = {
      {KeyEvent::character('a'), "a"},
      {KeyEvent::character(' '), " "},
      {KeyEvent::character('<'), "<lt>"},
      {KeyEvent::character(13), "<cr>"},
      {KeyEvent::character(27), "<esc>"},
      {KeyEvent::character(8), "<bs>"},
      {KeyEvent::character(127), "<c-bs>"},
      {KeyEvent::character(1), "<c-a>"},
      {KeyEvent::character(0x82), "<x82>"},
      {KeyEvent::extended(scan::ctrl_left), "<c-left>"},
      {KeyEvent::extended(scan::fkey(10)), "<f10>"},
      {KeyEvent::extended(scan::shift_f1 + 2), "<s-f3>"},
      {KeyEvent::extended(scan::ctrl_f1 + 9), "<c-f10>"},
      {KeyEvent::extended(scan::alt_f1), "<a-f1>"},
      {KeyEvent::extended(scan::f12), "<f12>"},
      {KeyEvent::extended(45), "<a-x>"},
      {KeyEvent::extended(120), "<a-1>"},
      {KeyEvent::extended(scan::shift_tab), "<s-tab>"},
      {KeyEvent::extended(scan::home, true), "<s-home>"},
      {KeyEvent::extended(250), "<0:250>"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_name(c.event), c.name);
}

TEST(KeyNames, ParseScripts) {
  EXPECT_EQ(parse_keys("a<cr><lt>b"),
            (std::vector<KeyEvent>{KeyEvent::character('a'), KeyEvent::character(13),
                                   KeyEvent::character('<'), KeyEvent::character('b')}));
  // Capitals work after c- and a-: <c-Z> is 26, as Z is the 26th letter. <c-[> gives 27, the same
  // event as <esc>.
  EXPECT_EQ(parse_keys("<c-Z><c-[><space><a-Q>"),
            (std::vector<KeyEvent>{KeyEvent::character(26), KeyEvent::character(27),
                                   KeyEvent::character(' '), KeyEvent::extended(16)}));
  EXPECT_EQ(parse_keys("<c-s-left>"),
            (std::vector<KeyEvent>{KeyEvent::extended(scan::ctrl_left, true)}));
  EXPECT_TRUE(parse_keys("").empty());
}

TEST(KeyNames, BadScriptsAreRejected) {
  // <0:256> is one past the largest code, and both <cr and a< lack the closing bracket.
  for (const char* bad :
       {"<nosuch>", "<cr", "a<", "<0:256>", "<0:x>", "<0:>", "<s-q>", "<c-1>", "<xzz>", "<>"})
    EXPECT_THROW(parse_keys(bad), std::invalid_argument) << bad;
  // An unknown name gives an empty result here, where parse_keys throws.
  EXPECT_EQ(key_from_name("nosuch"), std::nullopt);
}

}  // namespace
}  // namespace quill
