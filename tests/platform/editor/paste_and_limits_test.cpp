// Bracketed pastes, the text size limit and the rescue of unsaved text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "editor_harness.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/rescue.hpp"
#include "platform/editor/editor_session.hpp"
#include "platform/keys/key_decoder.hpp"
#include "support/case_names.hpp"
#include "support/temp_folder.hpp"

namespace quill::testing {
namespace {

struct PasteCase {
  const char* name;
  std::string text;
  std::size_t start;
  std::string pasted;
  std::string after;  // keys after the paste, before F10
  std::string expected;
  std::size_t end_pos;
  // Insert mode is the default; the overwrite case sets 0 to show that a paste still pushes the
  // old text along.
  int insert_mode = 1;
};

// Lets a failing case be reported by its name; without it GoogleTest would fall back to dumping
// the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const PasteCase& c) { return os << c.name; }

class Paste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(Paste, InsertsInOneStep) {
  const PasteCase& c = GetParam();
  EditorHarness h;
  EditRequest r = request_for(c.text, c.start);
  r.insert_mode = c.insert_mode;
  // Queued before the keys in `after`, so that an undo there acts on the finished paste.
  h.keys.paste(c.pasted);
  const EditResult result = h.edit(r, c.after + "<f10>");
  EXPECT_EQ(result.new_text, c.expected);
  EXPECT_EQ(result.end_pos, c.end_pos);
}

// In the carriage return case five characters and a line feed shrink to "x", a line feed and "yz",
// four in all, so the cursor goes from 1 to 5. The NUL case gives its length of 3 outright, since
// a string built from the bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, Paste,
    ::testing::Values(PasteCase{"line_feeds_kept", "ab", 1, "x\ny", "", "ax\nyb", 4},
                      PasteCase{"carriage_returns_dropped", "ab", 1, "x\r\ny\rz", "", "ax\nyzb", 5},
                      PasteCase{"no_auto_indent", "  a", 3, "\nb", "", "  a\nb", 5},
                      PasteCase{"inserts_in_overwrite_mode", "abc", 0, "XY", "", "XYabc", 2, 0},
                      PasteCase{"undone_in_one_step", "ab", 1, "one two\nthree", "<c-z>", "ab", 1},
                      PasteCase{"nul_bytes_dropped", "", 0, std::string("a\0b", 3), "", "ab", 2},
                      PasteCase{"cp437_bytes_kept", "", 0, "\x82\xb3", "", "\x82\xb3", 2}),
    test_cases::ByName{});

TEST(Paste, LargePasteIsOneEvent) {
  EditorHarness h;
  std::string big;
  // This comes to just under 1.9 million bytes, well below the size limit, so nothing may be
  // refused.
  for (int i = 0; i < 100000; ++i) big += "pasted line " + std::to_string(i) + "\r\n";
  h.keys.paste(big);
  const EditResult result = h.edit(request_for(""), "<f10>");
  std::string expected;
  for (char c : big)
    if (c != '\r') expected += c;
  EXPECT_EQ(result.new_text, expected);
  EXPECT_EQ(result.end_pos, expected.size());
}

// Characters code page 437 lacks arrive as near equivalents; the header row
// says how many until the next key.
TEST(Paste, TheHeaderCountsReplacedCharacters) {
  EditorHarness h;
  KeyEvent typed = KeyEvent::character('"');
  // Marks the quote as standing in for another character, as a decoded key would be. The two
  // counts, 2 and then 1, also try the plural and the singular wording.
  typed.replaced = 1;
  std::string after_paste, after_typed, after_plain;
  h.keys.press(KeyEvent::pasted("EUR 5...", 2))
      .then([&] { after_paste = h.header(); })
      .press(typed)
      .then([&] { after_typed = h.header(); })
      .type("x")
      .then([&] { after_plain = h.header(); })
      .type("<f10>");
  const EditResult result = edit_text(h.console, request_for(""));
  EXPECT_EQ(result.new_text, "EUR 5...\"x");
  EXPECT_NE(after_paste.find("notes  2 characters replaced"), std::string::npos) << after_paste;
  EXPECT_NE(after_typed.find("notes  1 character replaced"), std::string::npos) << after_typed;
  EXPECT_EQ(after_plain.find("replaced"), std::string::npos) << after_plain;
}

// The header names the first three characters replaced, each with the
// code page's arrow (byte 26) and what stands for it: one the screen can
// draw as itself, the others by their Unicode number.
TEST(Paste, TheHeaderNamesTheFirstReplacements) {
  struct Case {
    const char* what;
    std::string utf8;  // as a bracketed paste brings it
    std::string notice;
  };
  // Only characters missing from code page 437 count, so the e acute in the first case is left
  // out. In the second, five are replaced: the o with a stroke twice, then L, z and an opening
  // quote. The repeat is counted but not named again, and the quote is the fourth different one,
  // so it is not named either. The last case is the glyph at position 10 of the code page, which
  // as a byte would be a line feed. Splitting the literal before "d" keeps that letter out of the
  // hex escape.
  const Case cases[] = {
      {"one", "Ren\xc3\xa9\xe2\x80\xa6", "1 character replaced: U+2026\x1a..."},
      {"the first three different ones", "S\xc3\xb8ren \xc5\x81\xc3\xb3" "d\xc5\xba \xc3\xb8\xe2\x80\x9c",
       "5 characters replaced: U+00F8\x1ao U+0141\x1aL U+017A\x1az"},
      {"a glyph of the screen that may not go in as its byte", "\xe2\x97\x99",
       "1 character replaced: U+25D9\x1a?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorHarness h;
    std::string header;
    h.keys.press(KeyEvent::pasted(pasted_text_to_cp437(c.utf8)))
        .then([&] { header = h.header(); })
        .type("<esc>");
    edit_text(h.console, request_for(""));
    EXPECT_NE(header.find("notes  " + c.notice), std::string::npos) << header;
  }
  // Both characters have a glyph in code page 437, at hex 82 and F3, so they are shown as
  // themselves and not by number. A replacement may be longer than one character.
  EXPECT_EQ(replacement_notice(2, {{U'\u00e9', "e"}, {U'\u2264', "<="}}),
            "2 characters replaced: \x82\x1a" "e \xf3\x1a<=");
}

TEST(TextLimit, TextOverTheLimitIsFatal) {
  EditorHarness h;
  // One byte over is the smallest text that must be turned down; the next test shows that a text
  // of exactly the limit is accepted.
  EditRequest r = request_for(std::string(max_edit_text + 1, 'a'));
  h.keys.type("<f10>");
  try {
    edit_text(h.console, r);
    // Reached only if the editor accepts the text. FAIL records the failure and returns without
    // throwing, so the handler below does not see it.
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), error::string_too_long);
  }
}

// A paste and typing at the limit are refused; the editor stays open, says
// why in its header row, and F10 still saves the text as it was.
TEST(TextLimit, EditsPastTheLimitAreRefusedAndTheEditorGoesOn) {
  EditorHarness h;
  // Two bytes of room are left. "xx" fills them and the paste is refused whole, not cut to fit.
  // Backspace frees one byte, "z" takes it, and "q" is refused, so the text ends in "aaxz".
  const std::string original(max_edit_text - 2, 'a');
  EditRequest r = request_for(original, original.size());
  std::string after_paste, after_typing;
  h.keys
      .type("xx")  // up to the limit exactly
      .paste("yyy")
      .then([&] { after_paste = h.header(); })
      .type("<bs>z")  // room for one: it fits
      .type("q")      // at the limit: nothing happens
      .then([&] { after_typing = h.header(); })
      .type("<f10>");
  const EditResult result = edit_text(h.console, r);
  EXPECT_EQ(result.status, 0);
  // Has to stop the test on failure, since the substr below counts back from the end and needs at
  // least four bytes.
  ASSERT_EQ(result.new_text.size(), max_edit_text);
  EXPECT_EQ(result.new_text.substr(result.new_text.size() - 4), "aaxz");
  EXPECT_NE(after_paste.find("Too long: the limit is 64 MiB"), std::string::npos) << after_paste;
  EXPECT_NE(after_typing.find("Too long: the limit is 64 MiB"), std::string::npos) << after_typing;
}

TEST(Rescue, ChangedTextIsRescuedWhileTheEditorRuns) {
  const testing::TempFolder folder;
  // The rescue folder is state shared by the whole process, so it is set before the editor starts
  // and reset at the end of the test.
  set_rescue_folder(folder.path());
  EditorHarness h;
  EditRequest r = request_for("original");
  r.header2 = "diary";
  // Each holds a path only if a rescue file was written at that moment: before any edit, after
  // typing, and after undoing it.
  std::optional<std::string> unchanged, changed, undone;
  h.keys.then([&] { unchanged = write_rescue_file().path; })
      .type("new")
      .then([&] { changed = write_rescue_file().path; })
      .type("<c-z>")
      .then([&] { undone = write_rescue_file().path; })
      .type("more<esc>");
  edit_text(h.console, r);
  EXPECT_FALSE(unchanged);
  // An assertion, because the path is dereferenced right after it.
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->find("diary"), std::string::npos);
  std::ifstream in(*changed, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "neworiginal");
  // Undo brought the text back to the original, so there is nothing left to rescue.
  EXPECT_FALSE(undone);
  EXPECT_FALSE(write_rescue_file().had_text);  // nothing registered after the call
  set_rescue_folder("");
}

TEST(Rescue, ViewOnlyTextIsNotRescued) {
  EditorHarness h;
  EditRequest r = request_for("read me");
  r.edit_mode = 0;
  std::optional<std::string> written;
  // The typed letters are refused in a view-only editor, so even after them no text counts as
  // changed.
  h.keys.type("abc").then([&] { written = write_rescue_file().path; }).type("<esc>");
  edit_text(h.console, r);
  EXPECT_FALSE(written);
}

}  // namespace
}  // namespace quill::testing
