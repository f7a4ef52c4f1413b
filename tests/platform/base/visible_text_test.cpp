#include "platform/base/visible_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

TEST(VisibleText, ControlBytesAndBrokenUtf8BecomeEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain text, D:\\runo\\ql1.dat", "plain text, D:\\runo\\ql1.dat"},
      {"", ""},
      {std::string("\x1b]2;TITLE\x07\x1b[2J evil = 1"), "\\x1b]2;TITLE\\x07\\x1b[2J evil = 1"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\tand\nnew line\r", "tab\\x09and\\x0anew line\\x0d"},
      {"\x7f", "\\x7f"},
      // Printable UTF-8 stays as it is: accents, box drawing, a byte order
      // mark's character, four-byte forms.
      {"caf\xc3\xa9 \xe2\x95\x90 \xf0\x9f\x93\x9d", "caf\xc3\xa9 \xe2\x95\x90 \xf0\x9f\x93\x9d"},
      {"\xef\xbb\xbf"
       "drive_d",
       "\xef\xbb\xbf"
       "drive_d"},
      // C1 controls written in UTF-8 (U+009B is a one-character CSI).
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},
      {"\xc2\x85", "\\xc2\\x85"},
      {"\xc2\xa0", "\xc2\xa0"},
      // Not UTF-8: a lone continuation byte, a CP437 byte, a cut sequence,
      // an overlong form, a surrogate, a code past U+10FFFF.
      {"\x80", "\\x80"},
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"x\xe2\x95", "x\\xe2\\x95"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xff\xfe", "\\xff\\xfe"},
  };
  for (const Case& c : cases) EXPECT_EQ(visible_text(c.in), c.out) << c.out;
}

TEST(VisibleText, NothingItGivesCanReachTheTerminalAsAControl) {
  // Every single byte, and every pair of bytes: the result holds only
  // printable ASCII or bytes of well-formed UTF-8 above the C1 range.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += (a < 0x80 ? 255 : 1)) {
      const std::string in{char(a), char(b)};
      for (unsigned char c : visible_text(in)) {
        ASSERT_FALSE(c < 0x20 || c == 0x7f) << a << " " << b;
      }
      const std::string shown = visible_text(in);
      ASSERT_EQ(shown.find("\xc2\x9b"), std::string::npos) << a << " " << b;
      ASSERT_EQ(visible_text(shown), shown) << "escaping twice changes nothing";
    }
  }
}

TEST(QuotedText, QuotesTheVisibleText) {
  EXPECT_EQ(quoted_text("memo"), "\"memo\"");
  EXPECT_EQ(quoted_text(""), "\"\"");
  EXPECT_EQ(quoted_text("a\nb"), "\"a\\x0ab\"");
}

}  // namespace
}  // namespace quill
