/*
 * Checks the code page 437 table in both directions, first as a whole and then at chosen glyphs.
 * The plain reverse lookup inverts the table, while the typed one gives an optional that is empty
 * when a character has no byte a keystroke may produce. The last tests turn byte strings into
 * UTF-8, as running text and as a single line.
 */
#include "platform/base/cp437.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quill {
namespace {

TEST(Cp437, EveryByteHasItsOwnGlyphAndComesBack) {
  std::set<char32_t> glyphs;
  // Starts at 1 because byte 0 also reads as a space, the glyph of byte 32, so it could neither be
  // unique nor come back.
  for (int b = 1; b < 256; ++b) {
    const char32_t glyph = cp437::to_unicode(std::uint8_t(b));
    EXPECT_TRUE(glyphs.insert(glyph).second) << "byte " << b << " shares its glyph";
    EXPECT_GE(glyph, 0x20u) << "byte " << b << " would be sent as a control character";
    EXPECT_EQ(cp437::from_unicode(glyph), std::uint8_t(b)) << "byte " << b;
  }
  EXPECT_EQ(cp437::to_unicode(0), U' ');
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  for (const auto& [byte, glyph] :
       {Case{0x01, U'\u263A'}, Case{0x07, U'\u2022'}, Case{0x1B, U'\u2190'}, Case{0x41, U'A'},
        Case{0x7F, U'\u2302'}, Case{0x80, U'\u00C7'}, Case{0x82, U'\u00E9'}, Case{0x9E, U'\u20A7'},
        Case{0xB0, U'\u2591'}, Case{0xC4, U'\u2500'}, Case{0xCD, U'\u2550'}, Case{0xDA, U'\u250C'},
        Case{0xD9, U'\u2518'}, Case{0xE1, U'\u00DF'}, Case{0xE6, U'\u00B5'}, Case{0xFB, U'\u221A'},
        Case{0xFF, U'\u00A0'}})
    EXPECT_EQ(cp437::to_unicode(byte), glyph) << "byte " << int(byte);
}

// The glyphs of bytes 9, 10, 13 and 27 are refused, since those bytes would act as keys; a real
// carriage return still passes as byte 13.
TEST(Cp437, TypedGlyphsNeverBecomeALineEndTabOrEsc) {
  EXPECT_EQ(cp437::from_typed_unicode(U'a'), std::uint8_t('a'));
  EXPECT_EQ(cp437::from_typed_unicode(U'\r'), std::uint8_t('\r'));
  EXPECT_EQ(cp437::from_typed_unicode(U'\u00FC'), std::uint8_t(0x81));  // ü
  EXPECT_EQ(cp437::from_typed_unicode(U'\u03B2'), std::uint8_t(0xE1));  // beta for sharp s
  EXPECT_EQ(cp437::from_typed_unicode(U'\u263A'), std::uint8_t(1));     // the glyph of 1
  EXPECT_EQ(cp437::from_typed_unicode(U'\u00A7'), std::uint8_t(21));    // section sign
  EXPECT_EQ(cp437::from_typed_unicode(U'\u2302'), std::uint8_t(127));   // the glyph of 127
  EXPECT_EQ(cp437::from_typed_unicode(U'\u25CB'), std::nullopt);        // the glyph of tab
  EXPECT_EQ(cp437::from_typed_unicode(U'\u25D9'), std::nullopt);        // of line feed
  EXPECT_EQ(cp437::from_typed_unicode(U'\u266A'), std::nullopt);        // of carriage return
  EXPECT_EQ(cp437::from_typed_unicode(U'\u2190'), std::nullopt);        // of Esc
  EXPECT_EQ(cp437::from_typed_unicode(U'\u20AC'), std::nullopt);        // euro: not in 437
  EXPECT_EQ(cp437::from_typed_unicode(U'\U0001F600'), std::nullopt);
}

TEST(Cp437, TextAsUtf8) {
  EXPECT_EQ(cp437::to_utf8("a\x82\xDA\x01"), "a\xc3\xa9\xe2\x94\x8c\xe2\x98\xba");
  EXPECT_EQ(cp437::to_utf8(""), "");
}

TEST(Cp437, TextKeepsTabAndLineFeedALineShowsThem) {
  // Tab, line feed, carriage return, the house (127) and no-break space (255).
  const std::string bytes("a\tb\nc\rd\x7F\xFF");
  // Carriage return is drawn as a note by both conversions, so only tab and line feed tell them
  // apart.
  EXPECT_EQ(cp437::to_utf8(bytes), "a\tb\nc\u266Ad\u2302\u00A0");
  EXPECT_EQ(cp437::line_to_utf8(bytes), "a\u25CBb\u25D9c\u266Ad\u2302\u00A0");
}

}  // namespace
}  // namespace quill
