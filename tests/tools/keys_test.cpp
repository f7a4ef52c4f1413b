/*
 * Checks how keyboard events are read back as key values by read_key and key_of, and as character
 * codes by read_char. The reading tests queue their events in a ScriptedKeyboard and then read
 * them through a Console, in the order of the queueing. For whole code ranges the expected keys
 * come from two tables, with a fallback answer for codes without a row. read_key and read_char
 * draw on the same Console, so one can continue in the middle of a key or paste that the other
 * began.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "tools/tdoms.hpp"

namespace quill {
namespace {

TEST(KeyCases, AreNumberedOneToTwentySixInOrder) {
  const key_case order[] = {
      key_case::cr,       key_case::esc,       key_case::break_,   key_case::tab,
      key_case::btab,     key_case::del,       key_case::bdel,     key_case::ctrlbdel,
      key_case::ins,      key_case::end,       key_case::home,     key_case::fkey,
      key_case::up,       key_case::down,      key_case::left,     key_case::right,
      key_case::ctrlleft, key_case::ctrlright, key_case::ctrlend,  key_case::ctrlhome,
      key_case::pgup,     key_case::pgdn,      key_case::ctrlpgup, key_case::ctrlpgdn,
      key_case::char_,    key_case::otherspec};
  // The position in the list gives the number: cr at index 0 must be 1 and otherspec at index 25
  // must be 26. The bound is written out, so a case added to the list is not checked until the 26
  // is raised too.
  for (int i = 0; i < 26; ++i) EXPECT_EQ(int(order[i]), i + 1);
}

TEST(KeyValues, PayloadTellsKeysApart) {
  EXPECT_EQ(key::function(10), key::function(10));
  EXPECT_NE(key::function(10), key::function(11));
  EXPECT_TRUE(key::function(10).is_fkey(10));
  EXPECT_FALSE(key::function(8).is_fkey(10));
  // Character 10 and function key 10 carry the same number, so is_fkey has to look at the case as
  // well as the payload.
  EXPECT_FALSE(key::chr(10).is_fkey(10));
  EXPECT_NE(key::chr('a'), key::chr('b'));
  EXPECT_EQ(key::chr('a').character, 'a');
}

struct CodeCase {
  // A character code in plain_cases, a scan code in extended_cases. The two do not mix: 27 is
  // Escape in the first and has no row in the second.
  int code;
  key expected;
};

// The characters with a case of their own, written out code by code; every
// other character from 1 to 255 is a char of that code.
const CodeCase plain_cases[] = {
    {3, key::of(key_case::break_)}, {8, key::of(key_case::bdel)},
    {9, key::of(key_case::tab)},    {13, key::of(key_case::cr)},
    {27, key::of(key_case::esc)},   {127, key::of(key_case::ctrlbdel)},
};

// Every extended code with a meaning, written out code by code: F1-F10 are
// 59-68, Shift-F1 to Ctrl-F10 84-103, and 69 follows F10 as fkey 11. Every
// other code from 0 to 255 is otherspec.
const CodeCase extended_cases[] = {
    {15, key::of(key_case::btab)},
    {59, key::function(1)},
    {60, key::function(2)},
    {61, key::function(3)},
    {62, key::function(4)},
    {63, key::function(5)},
    {64, key::function(6)},
    {65, key::function(7)},
    {66, key::function(8)},
    {67, key::function(9)},
    {68, key::function(10)},
    {69, key::function(11)},
    {71, key::of(key_case::home)},
    {72, key::of(key_case::up)},
    {73, key::of(key_case::pgup)},
    {75, key::of(key_case::left)},
    {77, key::of(key_case::right)},
    {79, key::of(key_case::end)},
    {80, key::of(key_case::down)},
    {81, key::of(key_case::pgdn)},
    {82, key::of(key_case::ins)},
    {83, key::of(key_case::del)},
    {84, key::function(11)},
    {85, key::function(12)},
    {86, key::function(13)},
    {87, key::function(14)},
    {88, key::function(15)},
    {89, key::function(16)},
    {90, key::function(17)},
    {91, key::function(18)},
    {92, key::function(19)},
    {93, key::function(20)},
    {94, key::function(21)},
    {95, key::function(22)},
    {96, key::function(23)},
    {97, key::function(24)},
    {98, key::function(25)},
    {99, key::function(26)},
    {100, key::function(27)},
    {101, key::function(28)},
    {102, key::function(29)},
    {103, key::function(30)},
    {115, key::of(key_case::ctrlleft)},
    {116, key::of(key_case::ctrlright)},
    {117, key::of(key_case::ctrlend)},
    {118, key::of(key_case::ctrlpgdn)},
    {119, key::of(key_case::ctrlhome)},
    {132, key::of(key_case::ctrlpgup)},
};

// What a code is expected to read as: its row, or the rest's answer.
key expected_for(int code, const CodeCase* begin, const CodeCase* end, key rest) {
  for (const CodeCase* c = begin; c != end; ++c)
    if (c->code == code) return c->expected;
  return rest;
}

key expected_plain(int code) {
  return expected_for(code, std::begin(plain_cases), std::end(plain_cases),
                      key::chr(std::uint8_t(code)));
}

// Codes between and beyond the rows give otherspec, for example 70, 104 and 133.
key expected_extended(int code) {
  return expected_for(code, std::begin(extended_cases), std::end(extended_cases),
                      key::of(key_case::otherspec));
}

struct Reader {
  Screen screen;
  ScriptedKeyboard keys;
  // Built from the two members above, so it must stay declared after them: members are initialised
  // in the order of declaration.
  Console console{screen, keys};
};

TEST(ReadKey, EveryPlainCode) {
  Reader r;
  for (int code = 1; code <= 255; ++code) r.keys.press(KeyEvent::character(std::uint8_t(code)));
  for (int code = 1; code <= 255; ++code)
    EXPECT_EQ(read_key(r.console), expected_plain(code)) << "code " << code;
  // The 255 events are used up by 255 reads, so one more read has nothing to take and throws. A
  // key that took or left too much would break this count.
  EXPECT_THROW(read_key(r.console), InputExhausted);
}

TEST(ReadKey, EveryExtendedCode) {
  Reader r;
  for (int code = 0; code <= 255; ++code) r.keys.press(KeyEvent::extended(std::uint8_t(code)));
  for (int code = 0; code <= 255; ++code)
    EXPECT_EQ(read_key(r.console), expected_extended(code)) << "code " << code;
  EXPECT_THROW(read_key(r.console), InputExhausted);
}

TEST(ReadKey, NamedKeys) {
  struct Case {
    const char* keys;
    key expected;
  };
  // Names that share a code share a key: c-m is code 13 and so cr, c-i is 9 and so tab. Function
  // 11 comes from s-f1 and from both scan codes 69 and 84, while f11 has scan code 133, which has
  // no row and gives otherspec.
  const Case cases[] = {
      {"<cr>", key::of(key_case::cr)},
      {"<c-m>", key::of(key_case::cr)},
      {"<c-i>", key::of(key_case::tab)},
      {"<c-h>", key::of(key_case::bdel)},
      {"<bs>", key::of(key_case::bdel)},
      {"<c-[>", key::of(key_case::esc)},
      {"<c-c>", key::of(key_case::break_)},
      {"<c-bs>", key::of(key_case::ctrlbdel)},
      {"<c-a>", key::chr(1)},
      {"<x82>", key::chr(0x82)},
      {"<xff>", key::chr(0xFF)},
      {" ", key::chr(' ')},
      {"<f1>", key::function(1)},
      {"<f10>", key::function(10)},
      {"<s-f1>", key::function(11)},
      {"<s-f10>", key::function(20)},
      {"<c-f1>", key::function(21)},
      {"<c-f10>", key::function(30)},
      {"<a-f1>", key::of(key_case::otherspec)},
      {"<f11>", key::of(key_case::otherspec)},
      {"<f12>", key::of(key_case::otherspec)},
      {"<a-x>", key::of(key_case::otherspec)},
      {"<0:69>", key::function(11)},
      {"<0:84>", key::function(11)},
      {"<0:103>", key::function(30)},
      {"<0:104>", key::of(key_case::otherspec)},
      {"<s-tab>", key::of(key_case::btab)},
      {"<c-pgup>", key::of(key_case::ctrlpgup)},
      {"<c-pgdn>", key::of(key_case::ctrlpgdn)},
      {"<c-home>", key::of(key_case::ctrlhome)},
      {"<c-end>", key::of(key_case::ctrlend)},
      {"<c-left>", key::of(key_case::ctrlleft)},
      {"<c-right>", key::of(key_case::ctrlright)},
      {"<c-up>", key::of(key_case::otherspec)},
  };
  for (const auto& c : cases) {
    Reader r;
    r.keys.type(c.keys);
    EXPECT_EQ(read_key(r.console), c.expected) << c.keys;
    EXPECT_EQ(r.keys.pending(), 0u) << c.keys;
  }
}

// An extended key takes exactly its two characters: nothing is dropped or
// merged with the key after it.
TEST(ReadKey, ExtendedKeyTakesTwoCharacters) {
  Reader r;
  // The scan code of 0:0 is itself 0. If that second 0 were taken for the start of another key,
  // the b after it, code 98, would be read as a scan code and come out as function 25.
  r.keys.type("<f10>a<home><0:0>b");
  EXPECT_EQ(read_key(r.console), key::function(10));
  EXPECT_EQ(read_key(r.console), key::chr('a'));
  EXPECT_EQ(read_key(r.console), key::of(key_case::home));
  EXPECT_EQ(read_key(r.console), key::of(key_case::otherspec));
  EXPECT_EQ(read_key(r.console), key::chr('b'));
}

key pasted(key k) {
  k.pasted = true;
  return k;
}

// A paste arrives as its characters, each marked, its line feeds as cr and
// its NUL bytes left out; the keys pressed around it are not marked.
TEST(ReadKey, PasteArrivesAsMarkedCharacters) {
  Reader r;
  // The length 5 is needed because the text holds a NUL: built from the literal alone, the string
  // would end after the tab. The empty paste adds no key between the pasted cr and the pressed
  // one.
  r.keys.type("x").paste(std::string("a\t\0\x82\n", 5)).paste("").type("<cr><f10>");
  EXPECT_EQ(read_key(r.console), key::chr('x'));
  EXPECT_EQ(read_key(r.console), pasted(key::chr('a')));
  EXPECT_EQ(read_key(r.console), pasted(key::of(key_case::tab)));
  EXPECT_EQ(read_key(r.console), pasted(key::chr(0x82)));
  EXPECT_EQ(read_key(r.console), pasted(key::of(key_case::cr)));
  EXPECT_EQ(read_key(r.console), key::of(key_case::cr));
  EXPECT_EQ(read_key(r.console), key::function(10));
}

// What a reader does not take of a paste stays one paste, before the keys
// after it.
TEST(ReadKey, RestOfAPasteComesBackWhole) {
  Reader r;
  r.keys.paste("one\ntwo").type("z");
  EXPECT_EQ(read_key(r.console), pasted(key::chr('o')));
  // The remainder still holds its line feed: the change to cr is made as a character is read, not
  // when the paste is queued.
  EXPECT_EQ(r.console.read_event(), KeyEvent::pasted("ne\ntwo"));
  EXPECT_EQ(read_key(r.console), key::chr('z'));
}

TEST(ReadKey, MouseIsSkipped) {
  Reader r;
  const KeyEvent wheel = KeyEvent::mouse_at(KeyEvent::Mouse::wheel_down, 3, 4);
  r.keys.press(wheel).type("a").press(wheel).type("<f1>");
  EXPECT_EQ(read_key(r.console), key::chr('a'));
  EXPECT_EQ(read_key(r.console), key::function(1));
}

TEST(KeyOf, ClassifiesTheEvent) {
  EXPECT_EQ(key_of(KeyEvent::character('a')), key::chr('a'));
  EXPECT_EQ(key_of(KeyEvent::character(27)), key::of(key_case::esc));
  EXPECT_EQ(key_of(KeyEvent::extended(scan::fkey(10))), key::function(10));
  EXPECT_EQ(key_of(KeyEvent::extended(scan::home, true)), key::of(key_case::home));
  // key_of must answer for the one event it is given, so a mouse event becomes otherspec here,
  // while read_key goes on to the next event.
  EXPECT_EQ(key_of(KeyEvent::mouse_at(KeyEvent::Mouse::press, 1, 1)), key::of(key_case::otherspec));
}

using Chars = std::vector<int>;

// Ends on an empty optional, not on a zero value: the 0 that opens an extended key is a real
// result and must be collected. At the end of the script read_char gives nothing, where read_key
// throws.
Chars read_all_chars(Console& console) {
  Chars out;
  while (auto c = read_char(console)) out.push_back(*c);
  return out;
}

TEST(ReadChar, CharactersAndExtendedKeys) {
  struct Case {
    const char* keys;
    Chars chars;
  };
  // An extended key gives 0 and then its scan code, so f1 is 0, 59 and f11 is 0, 133. c-z is the
  // plain character 26 and does not end the reading, since the 3 of c-c follows it.
  const Case cases[] = {
      {"aZ", {'a', 'Z'}},
      {"<cr><esc><tab><bs><c-bs>", {13, 27, 9, 8, 127}},
      {"<f1><home>x", {0, 59, 0, 71, 'x'}},
      {"<c-pgup><s-tab><a-x>", {0, 132, 0, 15, 0, 45}},
      {"<c-z><c-c>", {26, 3}},
      {"<x82><xff>", {0x82, 0xFF}},
      {"<f11><0:200>", {0, 133, 0, 200}},
  };
  for (const auto& c : cases) {
    Reader r;
    r.keys.type(c.keys);
    EXPECT_EQ(read_all_chars(r.console), c.chars) << c.keys;
  }
}

TEST(ReadChar, PasteArrivesAsCharactersWithLineFeedsAsEnter) {
  Reader r;
  r.keys.type("a").paste("x\ny\n").paste("").type("<f2>").paste(std::string("\0\x82z", 3));
  // The pasted text gives x, 13, y, 13 and the empty paste nothing. The NUL of the last paste is
  // dropped, so the single 0 in the list belongs to f2, whose scan code is 60.
  EXPECT_EQ(read_all_chars(r.console), (Chars{'a', 'x', 13, 'y', 13, 0, 60, 0x82, 'z'}));
}

TEST(ReadChar, MouseIsSkipped) {
  Reader r;
  const KeyEvent wheel = KeyEvent::mouse_at(KeyEvent::Mouse::wheel_down, 3, 4);
  r.keys.press(wheel).type("a").press(wheel);
  EXPECT_EQ(read_all_chars(r.console), (Chars{'a'}));
}

// Between the 0 and the scan code, and within a paste, a key is waiting;
// the other readers pick up where read_char left off.
TEST(ReadChar, LeavesTheRestOfAKeyWaiting) {
  Reader r;
  r.keys.type("<f5>").paste("abc").type("<f1>");
  EXPECT_EQ(read_char(r.console), 0);
  EXPECT_TRUE(r.console.key_waiting());
  EXPECT_EQ(read_key(r.console), key::chr(63));  // the scan code, a character now
  EXPECT_EQ(read_char(r.console), 'a');
  EXPECT_EQ(r.console.read_event(), KeyEvent::pasted("bc"));
  // read_event took the whole rest of the paste, so the next character is already the 0 of f1.
  EXPECT_EQ(read_char(r.console), 0);
  EXPECT_EQ(read_char(r.console), 59);
  EXPECT_FALSE(r.console.key_waiting());
}

}  // namespace
}  // namespace quill
