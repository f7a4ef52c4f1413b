/*
 * Checks how UTF-8 text is brought down to code page 437: exact letters, near equivalents,
 * question marks for the rest, and a count of what was replaced. Tables of rows go through one
 * helper, with symbol keeping off for most and on for text that was exported before. The last test
 * converts under the plain C locale and then restores the one it found.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/base/cp437.hpp"

namespace quill {
namespace {

// The count is of input characters given up, not of bytes written: an ellipsis becomes three dots
// but counts 1, and a letter that composes with its accent into a 437 byte counts 0.
struct Row {
  const char* what;
  std::string utf8;
  std::string bytes;
  std::size_t replaced;
};

void expect_rows(const std::initializer_list<Row>& rows, bool keep_symbols) {
  for (const auto& row : rows) {
    const auto text = cp437::from_utf8(row.utf8, keep_symbols);
    EXPECT_EQ(text.bytes, row.bytes) << row.what;
    EXPECT_EQ(text.replaced, row.replaced) << row.what;
  }
}

TEST(Cp437FromUtf8, OneRowPerKindOfCharacter) {
  // The NUL row gives its length, as the string would otherwise end after "a". In the last row
  // three glyphs become question marks and the arrow becomes "<-", hence 4; its literal is split
  // so that no trigraph forms.
  expect_rows(
      {
          {"plain ASCII", "plain text, 42!", "plain text, 42!", 0},
          {"empty", "", "", 0},
          {"control characters are left to the caller", "a\tb\nc\x1b\x7f", "a\tb\nc\x1b\x7f", 0},
          {"NUL", std::string("a\0b", 3), "a?b", 1},
          {"accented letters 437 has", "\u00fc\u00e9\u00c7\u00f1\u00df", "\x81\x82\x80\xa4\xe1", 0},
          {"box drawing, Greek and maths", "\u2554\u2550\u03c0\u221a\u00b1", "\xc9\xcd\xe3\xfb\xf1",
           0},
          {"double quotes", "\u201cquoted\u201d \u201elow\u201d", "\"quoted\" \"low\"", 4},
          {"single quotes", "\u2018it\u2019s\u2019", "'it's'", 3},
          {"en and em dash", "en\u2013dash em\u2014dash", "en-dash em-dash", 2},
          {"minus sign", "3\u22122", "3-2", 1},
          {"ellipsis", "wait\u2026", "wait...", 1},
          {"euro sign", "5 \u20ac", "5 EUR", 1},
          {"no-break space", "10\u00a0kg", "10 kg", 1},
          {"other accents become the bare letter", "\u0151 \u010d \u0141", "o c L", 3},
          {"ligature", "\ufb01ne", "fine", 1},
          {"e with a combining acute composes to 437's letter",
           "caf"
           "e\u0301",
           "caf\x82", 0},
          {"A with a combining ring composes", "A\u030a", "\x8f", 0},
          {"437's letters around one that composes", "\u00fca\u0308\u00e9", "\x81\x84\x82", 0},
          {"o with a combining double acute: the bare letter", "o\u030b", "o", 1},
          {"q with a combining acute, which nothing composes", "q\u0301", "q", 1},
          {"no equivalent", "check\u2713 \U0001F600", "check? ?", 2},
          {"a symbol of a control byte when typed", "\u263c\u00a7", "\x0f\x15", 0},
          {"the glyph of byte 127 when typed", "\u2302", "\x7f", 0},
          {"the glyphs of tab, line feed, carriage return and Esc", "\u25cb\u25d9\u266a\u2190",
           "??" "?<-", 4},
      },
      false);
}

// Each bad byte gets its own question mark, so a three-byte surrogate gives three, and decoding
// picks up again at the next good character.
TEST(Cp437FromUtf8, BytesThatAreNotUtf8BecomeQuestionMarks) {
  expect_rows(
      {
          {"a lone continuation byte", "a\x80z", "a?z", 1},
          {"a Latin-1 byte", "caf\xe9!", "caf?!", 1},
          {"a character cut short at the end", "ab\xe2\x82", "ab??", 2},
          {"an overlong slash", "\xc0\xaf", "??", 2},
          {"a surrogate", "\xed\xa0\x80", "???", 3},
          {"good text around bad", "\u00fc\xff\u00fc", "\x81?\x81", 1},
      },
      false);
}

TEST(Cp437FromUtf8, KeepingSymbolsRestoresEveryByteOfExportedText) {
  std::string all;
  // Byte 0 is left out because NUL comes back as a question mark. Carriage return and Esc are
  // exported as glyphs, which only symbol keeping turns back into their bytes.
  for (int b = 1; b < 256; ++b) all += char(b);
  const auto back = cp437::from_utf8(cp437::to_utf8(all), true);
  EXPECT_EQ(back.bytes, all);
  EXPECT_EQ(back.replaced, 0u);

  expect_rows(
      {
          {"smiley and card suits", "\u263a\u2665\u2660", "\x01\x03\x06", 0},
          {"house", "\u2302", "\x7f", 0},
          {"near equivalents as when typing", "\u201cx\u201d\u20ac", "\"x\"EUR", 3},
      },
      true);
}

TEST(Cp437FromUtf8, ResultDoesNotDependOnTheLocale) {
  // The program runs under the user's locale; the table must not follow it.
  // The plain C locale's own table knows no accents.
  const char* before = std::setlocale(LC_ALL, nullptr);
  // Copied because the next setlocale call may overwrite the string the first one returned.
  const std::string saved = before ? before : "C";
  std::setlocale(LC_ALL, "C");
  const auto in_c = cp437::from_utf8("\u0151\u2026", false);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(in_c.bytes, "o...");
}

}  // namespace
}  // namespace quill
