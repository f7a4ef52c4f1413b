#include "platform/base/terminal_clipboard.hpp"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(TerminalClipboard, Base64OfEveryRemainder) {
  struct Case {
    std::string bytes, encoded;
  };
  for (const auto& [bytes, encoded] :
       {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
        Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"},
        Case{std::string("\xff\xfe\x00", 3), "//4A"}})
    EXPECT_EQ(base64(bytes), encoded) << bytes;
}

// The block as UTF-8 inside OSC 52: "é\tx\n☺" is C3 A9 09 78 0A E2 98 BA.
TEST(TerminalClipboard, SequenceHoldsTheBlockAsUtf8WithTabsAsTabs) {
  EXPECT_EQ(clipboard_sequence("\x82\tx\n\x01"), "\x1b]52;c;w6kJeArimLo=\x07");
  EXPECT_EQ(clipboard_sequence("abc"), "\x1b]52;c;YWJj\x07");
  EXPECT_EQ(clipboard_sequence(""), "\x1b]52;c;\x07");
}

}  // namespace
}  // namespace quill
