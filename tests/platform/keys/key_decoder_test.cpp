#include "platform/keys/key_decoder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/keys/key_names.hpp"

namespace quill {
namespace {

using Terminfo = std::map<std::string, std::string>;

TerminalKeys keys_of(const Terminfo& entry) {
  return terminal_keys_from([&](const std::string& name) -> std::optional<std::string> {
    const auto at = entry.find(name);
    if (at == entry.end()) return std::nullopt;
    return at->second;
  });
}

// Parts of real terminfo entries, as the decoder sees them.
const Terminfo xterm_like = {
    {"kbs", "\x7f"},       {"kcuu1", "\x1bOA"},   {"kcud1", "\x1bOB"},    {"kcub1", "\x1bOD"},
    {"kcuf1", "\x1bOC"},   {"khome", "\x1bOH"},   {"kend", "\x1bOF"},     {"kf1", "\x1bOP"},
    {"kf13", "\x1b[1;2P"}, {"kf25", "\x1b[1;5P"}, {"kLFT5", "\x1b[1;5D"}, {"kent", "\x1bOM"},
    {"kcbt", "\x1b[Z"},    {"kDC5", "\x1b[3;5~"},
};
const Terminfo linux_console = {
    {"kbs", "\x7f"},      {"kf1", "\x1b[[A"}, {"kf2", "\x1b[[B"},   {"kf13", "\x1b[25~"},
    {"kf14", "\x1b[26~"}, {"kcbt", "\x1b\t"}, {"khome", "\x1b[1~"}, {"kend", "\x1b[4~"},
};
const Terminfo backspace_is_ctrl_h = {{"kbs", "\x08"}};

// Decodes all of bytes, as if nothing more came after them.
std::vector<KeyEvent> decode(const TerminalKeys& keys, std::string_view bytes) {
  KeyDecoder decoder(keys);
  decoder.feed(bytes);
  decoder.end_of_input();
  std::vector<KeyEvent> out;
  while (auto e = decoder.next(true)) out.push_back(*e);
  return out;
}

// The same, fed one byte at a time and asking after each byte without idle.
std::vector<KeyEvent> decode_bytewise(const TerminalKeys& keys, std::string_view bytes) {
  KeyDecoder decoder(keys);
  std::vector<KeyEvent> out;
  for (const char b : bytes) {
    decoder.feed(std::string_view(&b, 1));
    while (auto e = decoder.next()) out.push_back(*e);
  }
  decoder.end_of_input();
  while (auto e = decoder.next(true)) out.push_back(*e);
  return out;
}

std::string names(const std::vector<KeyEvent>& events) {
  std::string out;
  for (const auto& e : events) out += key_name(e);
  return out;
}

struct Case {
  const char* bytes;
  const char* keys;  // key notation of the expected events
};

void check_cases(const Terminfo& entry, std::initializer_list<Case> cases) {
  const TerminalKeys keys = keys_of(entry);
  for (const auto& c : cases) {
    const auto expected = parse_keys(c.keys);
    EXPECT_EQ(names(decode(keys, c.bytes)), names(expected))
        << "bytes: " << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(decode(keys, c.bytes), expected) << "bytes: " << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(decode_bytewise(keys, c.bytes), expected)
        << "fed byte by byte: " << ::testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, XtermFamilySequences) {
  check_cases(xterm_like, {
                              {"\x1b[A", "<up>"},
                              {"\x1bOA", "<up>"},
                              {"\x1b[B", "<down>"},
                              {"\x1b[C", "<right>"},
                              {"\x1b[D", "<left>"},
                              {"\x1b[H", "<home>"},
                              {"\x1b[F", "<end>"},
                              {"\x1bOH", "<home>"},
                              {"\x1b[1~", "<home>"},
                              {"\x1b[4~", "<end>"},
                              {"\x1b[2~", "<ins>"},
                              {"\x1b[3~", "<del>"},
                              {"\x1b[5~", "<pgup>"},
                              {"\x1b[6~", "<pgdn>"},
                              {"\x1b[1;5D", "<c-left>"},
                              {"\x1b[1;5C", "<c-right>"},
                              {"\x1b[1;5A", "<c-up>"},
                              {"\x1b[1;5B", "<c-down>"},
                              {"\x1b[1;5H", "<c-home>"},
                              {"\x1b[1;5F", "<c-end>"},
                              {"\x1b[5;5~", "<c-pgup>"},
                              {"\x1b[6;5~", "<c-pgdn>"},
                              {"\x1b[2;5~", "<c-ins>"},
                              {"\x1b[3;5~", "<c-del>"},
                              {"\x1b[1;3A", "<a-up>"},
                              {"\x1b[1;3D", "<a-left>"},
                              {"\x1b[5;3~", "<a-pgup>"},
                              {"\x1b[1;2D", "<s-left>"},
                              {"\x1b[1;2F", "<s-end>"},
                              {"\x1b[1;6C", "<s-c-right>"},
                              {"\x1bOP", "<f1>"},
                              {"\x1bOQ", "<f2>"},
                              {"\x1bOR", "<f3>"},
                              {"\x1bOS", "<f4>"},
                              {"\x1b[15~", "<f5>"},
                              {"\x1b[17~", "<f6>"},
                              {"\x1b[21~", "<f10>"},
                              {"\x1b[23~", "<f11>"},
                              {"\x1b[24~", "<f12>"},
                              {"\x1b[1;2P", "<s-f1>"},
                              {"\x1b[1;5P", "<c-f1>"},
                              {"\x1b[1;3P", "<a-f1>"},
                              {"\x1b[1;2S", "<s-f4>"},
                              {"\x1b[15;2~", "<s-f5>"},
                              {"\x1b[21;5~", "<c-f10>"},
                              {"\x1b[21;3~", "<a-f10>"},
                              {"\x1b[23;2~", "<s-f11>"},
                              {"\x1b[24;5~", "<c-f12>"},
                              {"\x1b[24;3~", "<a-f12>"},
                              {"\x1b[1;6P", "<c-f1>"},
                              {"\x1b[Z", "<s-tab>"},
                              {"\x1bOM", "<cr>"},
                              {"\x1bOj\x1bOp\x1bOy", "*09"},
                          });
}

TEST(KeyDecoder, ExtendedKeysOfTmuxAndModifyOtherKeys) {
  check_cases(xterm_like, {
                              {"\x1b[127;5u", "<c-bs>"},
                              {"\x1b[9;5u", "<c-tab>"},
                              {"\x1b[9;3u", "<a-tab>"},
                              {"\x1b[13;3u", "<a-cr>"},
                              {"\x1b[27;3u", "<a-esc>"},
                              {"\x1b[97;5u", "<c-a>"},
                              {"\x1b[97;3u", "<a-a>"},
                              {"\x1b[97;2u", "A"},
                              {"\x1b[233u", "<x82>"},
                              {"\x1b[27;5;127~", "<c-bs>"},
                              {"\x1b[27;3;97~", "<a-a>"},
                              {"\x1b[27;5;9~", "<c-tab>"},
                              {"\x1b[27;2;13~", "<cr>"},
                              {"\x1b[97:65;5u", "<c-a>"},
                          });
}

TEST(KeyDecoder, AltArrivesAsEscBeforeTheKey) {
  check_cases(xterm_like, {
                              {"\x1b"
                               "a",
                               "<a-a>"},
                              {"\x1bZ", "<a-z>"},
                              {"\x1b"
                               "1",
                               "<a-1>"},
                              {"\x1b"
                               "0",
                               "<a-0>"},
                              {"\x1b\x7f", "<a-bs>"},
                              {"\x1b\r", "<a-cr>"},
                              {"\x1b\t", "<a-tab>"},
                              // Esc Esc is two Esc, unless a sequence follows.
                              {"\x1b\x1b", "<esc><esc>"},
                              {"\x1b\x1b\x1b", "<esc><esc><esc>"},
                              {"\x1b\x1bx", "<esc><a-x>"},
                              {"\x1b\x1b.", "<esc><esc>."},
                              {"\x1b\x1b[A", "<a-up>"},
                              {"\x1b\x1bOP", "<a-f1>"},
                              // No Alt code on the PC: Esc, then the key itself.
                              {"\x1b.", "<esc>."},
                              {"\x1b\x01", "<esc><c-a>"},
                              {"\x1b\xc3\xa9", "<esc><x82>"},
                              // "ESC O" and "ESC [" that stop there were Alt-O and Esc, '['.
                              {"\x1bO", "<a-o>"},
                              {"\x1b[", "<esc>["},
                          });
}

TEST(KeyDecoder, PlainBytes) {
  check_cases(xterm_like, {
                              {"abc", "abc"},
                              {"\r", "<cr>"},
                              {"\t", "<tab>"},
                              {"\x1a", "<c-z>"},
                              {"\x03", "<c-c>"},
                              {"\x13", "<c-s>"},
                              {"\x7f", "<bs>"},
                              {"\x08", "<c-bs>"},
                              {"\x1b", "<esc>"},
                              {"\xc3\xa9", "<x82>"},
                              {"\xc3\xbc", "<x81>"},
                              {"\xe2\x96\x91", "<xb0>"},
                              {"\xce\xb1", "<xe0>"},
                              {"\xe9", "<x82>"} /* Latin-1 */,
                              {"a\x1b[Ab\x1bOPc", "a<up>b<f1>c"},
                          });
  // A typed character that 437 can only give as several bytes comes as text,
  // like a paste; a smiley is byte 1 typed as text, never Ctrl-A.
  const auto euro = decode(keys_of(xterm_like), "x\xe2\x82\xacy");
  ASSERT_EQ(euro.size(), 3u);
  EXPECT_EQ(euro[0], KeyEvent::character('x'));
  EXPECT_EQ(euro[1].kind, KeyEvent::Kind::paste);
  EXPECT_EQ(euro[1].text, "EUR");
  EXPECT_EQ(euro[1].replaced, 1u);
  EXPECT_EQ(euro[1].replacements, (std::vector<cp437::Replacement>{{U'\u20ac', "EUR"}}));
  EXPECT_EQ(euro[2], KeyEvent::character('y'));
  EXPECT_EQ(decode(keys_of(xterm_like), "\xe2\x98\xba"), std::vector{KeyEvent::pasted("\x01")});
  // A character taken for another is marked; one of 437 is not.
  struct Typed {
    std::string bytes;
    std::uint8_t ch;
    std::size_t replaced;
  };
  for (const auto& t : {Typed{"\xe2\x80\x9c", '"', 1}, Typed{"\xe2\x80\x99", '\'', 1},
                        Typed{"\xe2\x80\x93", '-', 1}, Typed{"\xf0\x9f\x98\x80", '?', 1},
                        Typed{"\xc3\xa9", 0x82, 0}}) {
    const auto events = decode(keys_of(xterm_like), t.bytes);
    ASSERT_EQ(events.size(), 1u) << t.bytes;
    EXPECT_TRUE(events[0].is_char(t.ch)) << t.bytes;
    EXPECT_EQ(events[0].replaced, t.replaced) << t.bytes;
  }

  const auto zero = decode(keys_of(xterm_like), std::string_view("\0", 1));
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_TRUE(zero[0].is_extended(3));  // Ctrl-@ as the PC gives it
}

TEST(KeyDecoder, MouseReportsInTheSgrForm) {
  using Mouse = KeyEvent::Mouse;
  struct Case {
    const char* bytes;
    std::optional<KeyEvent> event;
  };
  for (const auto& c : {
           Case{"\x1b[<0;10;5M", KeyEvent::mouse_at(Mouse::press, 4, 9)},
           Case{"\x1b[<32;11;5M", KeyEvent::mouse_at(Mouse::drag, 4, 10)},
           Case{"\x1b[<0;11;6m", KeyEvent::mouse_at(Mouse::release, 5, 10)},
           Case{"\x1b[<64;1;1M", KeyEvent::mouse_at(Mouse::wheel_up, 0, 0)},
           Case{"\x1b[<65;80;25M", KeyEvent::mouse_at(Mouse::wheel_down, 24, 79)},
           Case{"\x1b[<4;3;3M", KeyEvent::mouse_at(Mouse::press, 2, 2)},      // with Shift
           Case{"\x1b[<80;3;3M", KeyEvent::mouse_at(Mouse::wheel_up, 2, 2)},  // with Ctrl
           Case{"\x1b[<2;3;3M", std::nullopt},                                // the right button
           Case{"\x1b[<1;3;3M", std::nullopt},                                // the middle one
           Case{"\x1b[<35;3;3M", std::nullopt},  // a move with no button held
           Case{"\x1b[<0;0;3M", std::nullopt},   // no column 0
           Case{"\x1b[<0;3M", std::nullopt},     // no row
       }) {
    const auto events = decode(keys_of(xterm_like), std::string(c.bytes) + "x");
    std::vector<KeyEvent> expected;
    if (c.event) expected.push_back(*c.event);
    expected.push_back(KeyEvent::character('x'));
    EXPECT_EQ(events, expected) << c.bytes;
  }
}

// The old X10 form, "CSI M" and three bytes (button + 32, column + 33,
// row + 33): whatever the three bytes are, they are part of the report.
TEST(KeyDecoder, MouseReportsInTheX10Form) {
  using Mouse = KeyEvent::Mouse;
  struct Case {
    std::string bytes;
    std::optional<KeyEvent> event;
  };
  for (const auto& c : {
           Case{"\x1b[M !!", KeyEvent::mouse_at(Mouse::press, 0, 0)},
           Case{"\x1b[M 5%", KeyEvent::mouse_at(Mouse::press, 4, 20)},
           Case{"\x1b[M#5%", KeyEvent::mouse_at(Mouse::release, 4, 20)},
           Case{"\x1b[M@6&", KeyEvent::mouse_at(Mouse::drag, 5, 21)},
           Case{"\x1b[M`!!", KeyEvent::mouse_at(Mouse::wheel_up, 0, 0)},
           Case{"\x1b[Ma!!", KeyEvent::mouse_at(Mouse::wheel_down, 0, 0)},
           Case{"\x1b[M$!!", KeyEvent::mouse_at(Mouse::press, 0, 0)},  // with Shift
           Case{"\x1b[M\"!!", std::nullopt},                           // the right button
           Case{"\x1b[MC!!", std::nullopt},                            // a move with no button held
           // Bytes that would be keys on their own are still the report's.
           Case{"\x1b[M\x1b[A", std::nullopt},
           Case{"\x1b[M\r\n\x7f", std::nullopt},
           Case{std::string("\x1b[M\0\0\0", 6), std::nullopt},
           Case{"\x1b[M\xc3\xa9\xff", std::nullopt},
           Case{"\x1b[M \xff\xff", KeyEvent::mouse_at(Mouse::press, 222, 222)},
       }) {
    for (const bool bytewise : {false, true}) {
      const TerminalKeys keys = keys_of(xterm_like);
      const std::string bytes = c.bytes + "x";
      const auto events = bytewise ? decode_bytewise(keys, bytes) : decode(keys, bytes);
      std::vector<KeyEvent> expected;
      if (c.event) expected.push_back(*c.event);
      expected.push_back(KeyEvent::character('x'));
      EXPECT_EQ(events, expected) << ::testing::PrintToString(c.bytes) << " bytewise " << bytewise;
    }
  }
}

TEST(KeyDecoder, BackspaceFollowsTheTerminfoEntry) {
  check_cases(backspace_is_ctrl_h, {{"\x08", "<bs>"}, {"\x7f", "<c-bs>"}, {"\x1b\x08", "<a-bs>"}});
  check_cases(xterm_like, {{"\x7f", "<bs>"}, {"\x08", "<c-bs>"}});
}

TEST(KeyDecoder, OtherFamilies) {
  // The Linux console.
  check_cases(linux_console, {
                                 {"\x1b[[A", "<f1>"},
                                 {"\x1b[[E", "<f5>"},
                                 {"\x1b[25~", "<s-f1>"},
                                 {"\x1b[26~", "<s-f2>"},
                                 {"\x1b\t", "<s-tab>"},
                                 {"\x1b[1~", "<home>"},
                             });
  // rxvt, without terminfo help.
  check_cases({}, {
                      {"\x1b[2^", "<c-ins>"},
                      {"\x1b[11^", "<c-f1>"},
                      {"\x1b[5^", "<c-pgup>"},
                      {"\x1b[a", "<s-up>"},
                      {"\x1b[d", "<s-left>"},
                      {"\x1bOd", "<c-left>"},
                      {"\x1bOc", "<c-right>"},
                      {"\x1b[7~", "<home>"},
                      {"\x1b[8~", "<end>"},
                      {"\x1b[25~", "<s-f3>"},
                      {"\x1b[34~", "<s-f10>"},
                      {"\x1b[11~", "<f1>"},
                      {"\x1b[14~", "<f4>"},
                  });
  EXPECT_EQ(decode({}, "\x1b[3$"), std::vector{KeyEvent::extended(scan::del, true)});
}

TEST(KeyDecoder, TerminfoStringsWinOverTheGenericReading) {
  // A terminal whose F1 is what xterm sends for Up: its own entry counts.
  const TerminalKeys keys = keys_of({{"kf1", "\x1b[A"}, {"kich1", "\x1b[L"}, {"kf60", "\x1b[99z"}});
  EXPECT_EQ(names(decode(keys, "\x1b[A\x1b[L\x1b[99z")), "<f1><ins><a-f12>");
}

TEST(KeyDecoder, TerminfoTableCoversNamedCapabilities) {
  const TerminalKeys keys = keys_of({{"kbs", "\x08"},
                                     {"kUP3", "\x1b[1;3A"},
                                     {"kNXT6", "\x1b[6;6~"},
                                     {"kri", "\x1b[1;2A"},
                                     {"kf37", "\x1b[1;6P"},
                                     {"kf49", "\x1bX1"},
                                     {"kHOM", "\x1b[1;2H"},
                                     {"kf12", "\x1b[24~"}});
  EXPECT_EQ(keys.backspace, 0x08);
  std::map<std::string, std::string> found;
  for (const auto& s : keys.sequences) found[s.bytes] = key_name(s.event);
  EXPECT_EQ(found["\x1b[1;3A"], "<a-up>");
  EXPECT_EQ(found["\x1b[6;6~"], "<s-c-pgdn>");
  EXPECT_EQ(found["\x1b[1;2A"], "<s-up>");
  EXPECT_EQ(found["\x1b[1;6P"], "<c-f1>");
  EXPECT_EQ(found["\x1bX1"], "<a-f1>");
  EXPECT_EQ(found["\x1b[1;2H"], "<s-home>");
  EXPECT_EQ(found["\x1b[24~"], "<f12>");
  EXPECT_EQ(found.size(), 7u);  // kbs is a single byte, decoded on its own
}

TEST(KeyDecoder, LoneEscWaitsUntilIdle) {
  KeyDecoder decoder(keys_of(xterm_like));
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.next(), std::nullopt);  // may still become a sequence
  EXPECT_TRUE(decoder.has_bytes());
  decoder.feed("[");
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed("A");
  EXPECT_EQ(decoder.next(), KeyEvent::extended(scan::up));
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_EQ(decoder.next(true), KeyEvent::character(27));
  EXPECT_FALSE(decoder.has_bytes());
  EXPECT_EQ(decoder.next(true), std::nullopt);
}

TEST(KeyDecoder, CutOffSequencesAreDroppedNotTyped) {
  check_cases(xterm_like, {{"\x1b[1;5", ""}, {"\x1b[15;", ""}, {"\x1b[1;", ""}});
  // A control byte inside a sequence breaks it; the byte itself is a key.
  check_cases(xterm_like, {{"\x1b[1\r", "<cr>"}});
}

TEST(KeyDecoder, SequencesThatAreNotKeysAreIgnored) {
  check_cases(xterm_like, {
                              {"\x1b[Ia", "a"} /* focus in */,
                              {"\x1b[Ob", "b"} /* focus out */,
                              {"\x1b[?1;2cx", "x"} /* device attributes reply */,
                              {"\x1b[201~y", "y"} /* stray paste end */,
                              {"\x1b[99~z", "z"},
                              {"\x1b[1;5E", ""},
                          });
}

// A terminal whose meta key sets the eighth bit (xterm, mlterm): a byte that
// is no UTF-8 where it stands is Alt with the key of its other seven bits;
// UTF-8 is the character typed. Without a meta key such a byte is Latin-1.
TEST(KeyDecoder, EightBitMetaIsAltWhereItIsNoUtf8) {
  struct MetaCase {
    const char* bytes;
    const char* with_meta;
    const char* without_meta;
  };
  const MetaCase cases[] = {
      {"\xf8", "<a-x>", "o"},                        // Alt-X; o for a Latin-1 o-slash
      {"\xe5", "<a-e>", "<x86>"},                    // Alt-E, a lead byte with nothing after
      {"\xff", "<a-bs>", "<x98>"},                   // Alt-Backspace
      {"\xb1", "<a-1>", "<xf1>"},                    // a continuation byte alone
      {"\xe9", "<a-i>", "<x82>"},
      {"\xc3", "<a-c>", "A"},                        // half a character, and then nothing
      {"\xe1x", "<a-a>x", "<xa0>x"},                 // a lead byte before plain ASCII
      {"a\xf8" "b", "a<a-x>b", "aob"},
      {"\xf8\xe5", "<a-x><a-e>", "o<x86>"},
      {"\x80", "", "?"},                              // Alt-Ctrl-@: no PC key
      {"\xc3\xb8", "o", "o"},                         // a typed o-slash stays one
      {"\xc3\xa9", "<x82>", "<x82>"},                 // e-acute, in UTF-8
      {"\xe2\x96\x91", "<xb0>", "<xb0>"},
      {"\x1b" "x", "<a-x>", "<a-x>"},                // the Esc prefix as ever
  };
  TerminalKeys meta = keys_of(xterm_like);
  meta.meta_key = true;
  const TerminalKeys plain = keys_of(xterm_like);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(names(decode(meta, c.bytes)), names(parse_keys(c.with_meta)));
    EXPECT_EQ(names(decode_bytewise(meta, c.bytes)), names(parse_keys(c.with_meta)));
    EXPECT_EQ(names(decode(plain, c.bytes)), names(parse_keys(c.without_meta)));
    EXPECT_EQ(names(decode_bytewise(plain, c.bytes)), names(parse_keys(c.without_meta)));
  }
}

TEST(KeyDecoder, HalfAUtf8CharacterWaits) {
  KeyDecoder decoder;
  decoder.feed("\xc3");
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed("\xa9");
  EXPECT_EQ(decoder.next(), KeyEvent::character(130));
  decoder.feed("\xe2\x96");
  EXPECT_EQ(decoder.next(true), std::nullopt);  // idle: the half character goes
  EXPECT_FALSE(decoder.has_bytes());
}

TEST(KeyDecoder, BracketedPasteIsOneEvent) {
  const TerminalKeys keys = keys_of(xterm_like);
  const auto events = decode(keys, "a\x1b[200~one\r\ntwo\rthr\xc3\xa9\xe2\x82\xac\te\x1b[201~b");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], KeyEvent::character('a'));
  EXPECT_EQ(events[1], KeyEvent::pasted("one\ntwo\nthr\x82"
                                        "EUR\te",
                                        1));
  EXPECT_EQ(events[2], KeyEvent::character('b'));
  // Key sequences inside a paste are text, not keys.
  EXPECT_EQ(decode(keys, "\x1b[200~x\x1b[Ay\x1b[201~"), std::vector{KeyEvent::pasted("x[Ay")});
}

TEST(KeyDecoder, PasteEndMarkerSplitAcrossReads) {
  KeyDecoder decoder;
  decoder.feed("\x1b[200~hello\x1b[2");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.in_paste());
  decoder.feed("01");
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed("~");
  EXPECT_EQ(decoder.next(), KeyEvent::pasted("hello"));
  EXPECT_FALSE(decoder.in_paste());
}

// A clock the test moves by hand.
struct TestClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  KeyDecoder::Clock clock() {
    return [this] { return now; };
  }
};

// However long the line stalls inside a paste, and wherever (in the text,
// in its end marker), what comes before the end marker is pasted text: a
// line break and an Esc in it are never keys. The wait runs from the last
// byte.
TEST(KeyDecoder, StalledPasteStaysAPaste) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    std::vector<std::pair<std::chrono::milliseconds, std::string>> pieces;  // a stall, then bytes
    KeyEvent paste;
  };
  const Case cases[] = {
      {"stall_before_the_line_break",
       {{0ms, "\x1b[200~x"}, {1500ms, "\r\x1b[201~"}},
       KeyEvent::pasted("x\n")},
      {"stall_in_the_end_marker",
       {{0ms, "\x1b[200~x\r\x1b[20"}, {5s, "1~"}},
       KeyEvent::pasted("x\n")},
      {"stall_after_a_pasted_esc",
       {{0ms, "\x1b[200~a\x1b"}, {2s, "b\x1b[201~"}},
       KeyEvent::pasted("ab")},
      {"stalls_adding_up_past_the_limit",
       {{0ms, "\x1b[200~a"}, {20s, "b"}, {20s, "c"}, {29999ms, "\r\x1b[201~"}},
       KeyEvent::pasted("abc\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClock time;
    KeyDecoder decoder({}, time.clock());
    std::vector<KeyEvent> events;
    for (const auto& [stall, bytes] : c.pieces) {
      time.now += stall;
      // The keyboard's waits passed: idle all along the stall.
      while (auto e = decoder.next(true)) events.push_back(*e);
      decoder.feed(bytes);
      while (auto e = decoder.next()) events.push_back(*e);
    }
    EXPECT_EQ(events, std::vector{c.paste});
    decoder.feed("\r");
    EXPECT_EQ(decoder.next(), KeyEvent::character(13));  // after the paste, a key again
  }
}

// A paste whose end marker never comes ends quietly 30 s after its last
// byte, with what it holds; keys typed after it are keys, and an end marker
// that turns up late is no key.
TEST(KeyDecoder, PasteWithoutItsEndMarkerEndsThirtySecondsAfterItsLastByte) {
  using namespace std::chrono_literals;
  TestClock time;
  KeyDecoder decoder({}, time.clock());
  decoder.feed("\x1b[200~abc\r");
  EXPECT_EQ(decoder.next(true), std::nullopt);
  EXPECT_EQ(decoder.paste_wait_left(), 30s);
  time.now += 29999ms;
  EXPECT_EQ(decoder.paste_wait_left(), 1ms);
  EXPECT_EQ(decoder.next(true), std::nullopt);
  EXPECT_TRUE(decoder.in_paste());
  time.now += 1ms;
  EXPECT_EQ(decoder.paste_wait_left(), 0ms);
  EXPECT_EQ(decoder.next(), std::nullopt);  // only the keyboard's idle ends it
  EXPECT_EQ(decoder.next(true), KeyEvent::pasted("abc\n"));
  EXPECT_FALSE(decoder.in_paste());
  EXPECT_FALSE(decoder.has_bytes());
  decoder.feed("\x1b[201~d\r");
  EXPECT_EQ(decoder.next(), KeyEvent::character('d'));
  EXPECT_EQ(decoder.next(), KeyEvent::character(13));
}

// Two presses on one cell within the limit, with only the mouse between,
// make the second a double click; a third starts anew.
TEST(KeyDecoder, DoubleClicks) {
  using namespace std::chrono_literals;
  struct Step {
    std::chrono::milliseconds after;  // since the step before
    const char* bytes;
    bool double_click;  // of the event the bytes make
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const char* press = "\x1b[<0;10;5M";
  const char* release = "\x1b[<0;10;5m";
  const char* press_beside = "\x1b[<0;11;5M";
  const Case cases[] = {
      {"quick", {{0ms, press, false}, {100ms, release, false}, {100ms, press, true}}},
      {"at the limit", {{0ms, press, false}, {500ms, press, true}}},
      {"too slow", {{0ms, press, false}, {501ms, press, false}, {100ms, press, true}}},
      {"another cell", {{0ms, press, false}, {100ms, press_beside, false}}},
      {"a key between", {{0ms, press, false}, {50ms, "x", false}, {50ms, press, false}}},
      {"the wheel between",
       {{0ms, press, false}, {50ms, "\x1b[<64;1;1M", false}, {50ms, press, true}}},
      {"three presses", {{0ms, press, false}, {100ms, press, true}, {100ms, press, false}}},
      {"x10 form", {{0ms, "\x1b[M )%", false}, {100ms, "\x1b[M )%", true}}},
  };
  for (const auto& c : cases) {
    TestClock time;
    KeyDecoder decoder({}, time.clock());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      time.now += c.steps[i].after;
      decoder.feed(c.steps[i].bytes);
      const auto event = decoder.next();
      ASSERT_TRUE(event.has_value()) << c.name << " step " << i;
      EXPECT_EQ(event->double_click, c.steps[i].double_click) << c.name << " step " << i;
    }
  }
}

TEST(KeyDecoder, UnfinishedPasteEndsWithTheInput) {
  TestClock time;
  KeyDecoder decoder({}, time.clock());
  decoder.feed("\x1b[200~abc\x1b[20");
  EXPECT_EQ(decoder.next(true), std::nullopt);
  decoder.end_of_input();
  EXPECT_EQ(decoder.paste_wait_left(), std::chrono::milliseconds(0));
  EXPECT_EQ(decoder.next(true), KeyEvent::pasted("abc[20"));
  EXPECT_FALSE(decoder.has_bytes());
}

TEST(KeyDecoder, LargePasteKeepsEveryByte) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += char('a' + i % 26);
  KeyDecoder decoder;
  decoder.feed("\x1b[200~");
  for (std::size_t at = 0; at < text.size(); at += 4096) {
    decoder.feed(std::string_view(text).substr(at, 4096));
    EXPECT_EQ(decoder.next(), std::nullopt);
  }
  decoder.feed("\x1b[201~");
  EXPECT_EQ(decoder.next(), KeyEvent::pasted(text));
}

TEST(PastedText, ControlCharactersLineEndsAndNearEquivalents) {
  struct Case {
    std::string utf8;
    std::string bytes;
    std::size_t replaced;
  };
  for (const auto& c : {
           Case{"a\r\nb\rc\nd", "a\nb\nc\nd", 0},
           Case{"x\x01\x1b\x7fy\tz", "xy\tz", 0},  // control characters go uncounted
           Case{"\xc3\xbc\xe2\x94\x8c", "\x81\xda", 0},
           Case{"\xe2\x80\x9cquoted\xe2\x80\x9d em\xe2\x80\x94"
                "dash\xe2\x80\xa6 \xe2\x82\xac",
                "\"quoted\" em-dash... EUR", 5},
           Case{"caf\xe9", "caf\x82", 0},       // a byte that is not UTF-8 is Latin-1
           Case{"e\xcc\x81\r\n", "\x82\n", 0},  // a combining accent composes
       }) {
    const auto text = pasted_text_to_cp437(c.utf8);
    EXPECT_EQ(text.bytes, c.bytes) << c.utf8;
    EXPECT_EQ(text.replaced, c.replaced) << c.utf8;
  }
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

// Keys typed one after another arrive in reads cut anywhere; the decoder
// must give the same keystrokes however the bytes were cut.
TEST(KeyDecoder, ReadBoundariesDoNotChangeTheKeys) {
  const std::vector<std::string> sequences = {"a",
                                              "\r",
                                              "\x7f",
                                              "\x08",
                                              "\x1b[A",
                                              "\x1bOP",
                                              "\x1b[1;5D",
                                              "\x1b[15;2~",
                                              "\x1b[127;5u",
                                              "\x1b[27;3;97~",
                                              "\x1bx",
                                              "\x1b\x1b[B",
                                              "\xc3\xa9",
                                              "\xe2\x94\x8c",
                                              "\x1b[Z",
                                              "\x1b[[A",
                                              "\x1b[200~pasted \x1b text\x1b[201~",
                                              "\x1b[5;5~",
                                              "\x1b[2^",
                                              "\x1bOd"};
  const TerminalKeys keys = keys_of(xterm_like);
  std::uint32_t seed = 12345;
  const auto random = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    for (int n = 0; n < 12; ++n) bytes += sequences[random(std::uint32_t(sequences.size()))];
    const auto whole = decode(keys, bytes);
    KeyDecoder decoder(keys);
    std::vector<KeyEvent> cut;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t n = 1 + random(7);
      decoder.feed(std::string_view(bytes).substr(at, n));
      at += n;
      while (auto e = decoder.next()) cut.push_back(*e);
    }
    while (auto e = decoder.next(true)) cut.push_back(*e);
    ASSERT_EQ(names(cut), names(whole)) << ::testing::PrintToString(bytes);
    ASSERT_EQ(cut, whole) << ::testing::PrintToString(bytes);
  }
}

// Line noise never hangs the decoder or leaves bytes behind once idle.
TEST(KeyDecoder, ArbitraryBytesAreAlwaysConsumed) {
  std::uint32_t seed = 99;
  const auto random_byte = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    const std::uint8_t b = std::uint8_t(seed >> 24);
    return (seed & 3u) == 0 ? '\x1b' : char(b);  // plenty of Esc bytes
  };
  const TerminalKeys keys = keys_of(linux_console);
  for (int round = 0; round < 300; ++round) {
    KeyDecoder decoder(keys);
    std::string bytes;
    for (int n = 0; n < 40; ++n) bytes += random_byte();
    decoder.feed(bytes);
    std::size_t events = 0;
    while (decoder.next(true)) ASSERT_LE(++events, bytes.size()) << ::testing::PrintToString(bytes);
    EXPECT_FALSE(decoder.has_bytes()) << ::testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

// Pieces of terminal input arriving apart, as a slow or busy line delivers
// them: between two pieces more time passes than a lone Esc waits to become
// Alt, less than a sequence begun waits for its end; after the last piece,
// nothing more comes. The keyboard tells the decoder so (pause, idle).
std::string decode_split(const std::vector<std::string>& pieces) {
  KeyDecoder decoder(keys_of(xterm_like));
  std::string out;
  const auto take = [&](bool idle) {
    while (auto e = decoder.next(idle))
      out += e->kind == KeyEvent::Kind::paste ? "[paste:" + e->text + "]" : key_name(*e);
  };
  for (const auto& piece : pieces) {
    decoder.feed(piece);
    take(false);
    if (decoder.pending() == KeyDecoder::Pending::escape) decoder.pause();
  }
  take(true);
  return out;
}

struct SplitCase {
  const char* name;
  std::vector<std::string> pieces;
  const char* result;
};

TEST(KeyDecoderSplit, PiecesArrivingApart) {
  const SplitCase cases[] = {
      // A key cut after its Esc, or later, is still that key.
      {"csi_after_its_esc", {"\x1b", "[A"}, "<up>"},
      {"csi_after_its_bracket", {"\x1b[", "A"}, "<up>"},
      {"csi_in_its_parameters", {"\x1b[1;5", "D"}, "<c-left>"},
      {"csi_in_three_pieces", {"\x1b", "[", "21~"}, "<f10>"},
      {"f10_after_its_esc", {"\x1b", "[21~"}, "<f10>"},
      {"ss3_after_its_esc", {"\x1b", "OP"}, "<f1>"},
      {"ss3_after_its_o", {"\x1bO", "P"}, "<f1>"},
      {"esc_at_the_end_of_typed_text", {"ab\x1b", "[B"}, "ab<down>"},
      {"between_two_keys", {"\x1b[A\x1b", "[B"}, "<up><down>"},
      // A paste marker cut anywhere still opens or closes the paste.
      {"paste_start_after_its_esc", {"\x1b", "[200~one\ntwo\x1b[201~"}, "[paste:one\ntwo]"},
      {"paste_start_in_its_number", {"\x1b[20", "0~one\x1b[201~"}, "[paste:one]"},
      {"paste_start_in_pieces", {"\x1b", "[2", "00~o", "ne", "\x1b", "[201~x"}, "[paste:one]x"},
      {"paste_end_in_its_number", {"\x1b[200~one\x1b[20", "1~x"}, "[paste:one]x"},
      {"utf8_character_in_two", {"\xc3", "\xa9"}, "<x82>"},
      // A lone Esc that stood alone is Esc: the key after it is its own.
      {"esc_alone", {"\x1b"}, "<esc>"},
      {"esc_then_a_letter", {"\x1b", "x"}, "<esc>x"},
      {"esc_then_a_key", {"\x1b", "\x1b[A"}, "<esc><up>"},
      {"esc_then_esc", {"\x1b", "\x1b"}, "<esc><esc>"},
      {"esc_bracket_then_nothing", {"\x1b", "["}, "<esc>["},
      {"esc_then_capital_o_then_nothing", {"\x1b", "O"}, "<esc>O"},
      {"esc_then_capital_o_then_a_key", {"\x1b", "O", "\x1b[A"}, "<esc>O<up>"},
      {"esc_then_bracket_then_enter", {"\x1b", "[", "\r"}, "<esc>[<cr>"},
      {"esc_then_a_report_that_is_no_key", {"\x1b", "[Ix"}, "x"},
      {"esc_then_a_sequence_cut_off", {"\x1b", "[1;5"}, ""},
      // "ESC O" and its final in any pieces: the key it spells.
      {"ss3_in_three_pieces", {"\x1b", "O", "Q"}, "<f2>"},
      {"ss3_keypad_in_three_pieces", {"\x1b", "O", "M"}, "<cr>"},
      {"ss3_modified_in_pieces", {"\x1b", "O", "5", "P"}, "<c-f1>"},
      // Two Esc bytes together: two Esc, however they are cut.
      {"esc_esc_together", {"\x1b\x1b"}, "<esc><esc>"},
      {"esc_esc_then_a_key", {"\x1b\x1b", "[A"}, "<a-up>"},
      {"x10_report_in_pieces", {"\x1b[M", "\"5", "%x"}, "x"},
      // Together they are what they always were.
      {"alt_letter", {"\x1bx"}, "<a-x>"},
      {"alt_o", {"\x1bO"}, "<a-o>"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_split(c.pieces), c.result) << c.name;
}

TEST(KeyDecoderSplit, PendingTellsWhichWait) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.pending(), KeyDecoder::Pending::nothing);
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_EQ(decoder.pending(), KeyDecoder::Pending::escape);
  decoder.pause();
  EXPECT_EQ(decoder.next(), std::nullopt);  // still a sequence's start, for a while
  EXPECT_EQ(decoder.pending(), KeyDecoder::Pending::sequence);
  decoder.feed("[");
  EXPECT_EQ(decoder.pending(), KeyDecoder::Pending::sequence);
  decoder.feed("200~");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_EQ(decoder.pending(), KeyDecoder::Pending::paste);
  decoder.feed("p\x1b[201~");
  EXPECT_EQ(decoder.next(), KeyEvent::pasted("p"));
  EXPECT_EQ(decoder.pending(), KeyDecoder::Pending::nothing);
  decoder.feed("\x1b");
  decoder.pause();
  decoder.feed("q");
  EXPECT_EQ(decoder.pending(), KeyDecoder::Pending::nothing);  // the Esc is known now
  EXPECT_EQ(decoder.next(), KeyEvent::character(27));
  EXPECT_EQ(decoder.next(), KeyEvent::character('q'));
}

}  // namespace
}  // namespace quill
