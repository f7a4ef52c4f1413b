// What the command line says about text that came in changed: input that is
// not UTF-8 is called so, characters code page 437 lacks are counted and the
// first few named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "note_input.hpp"

namespace quill {
namespace {

// Checks the exact wording of the notices about changed input by sending UTF-8 and deliberately
// broken byte strings through the conversion and comparing the resulting lines. Texts go through
// stored_text, whose count of replaced characters, count of bad bytes and examples feed
// replacement_report; names go through stored_name and stored_name_notice.
std::vector<std::string> report_of(const std::string& utf8) {
  const StoredText text = stored_text(utf8);
  return replacement_report(text.replaced, text.not_utf8, text.examples);
}

TEST(ReplacementReport, SaysWhatWasReplacedAndWhy) {
  using Lines = std::vector<std::string>;
  const std::string not_utf8_one =
      "the input is not UTF-8: 1 byte that is no part of a UTF-8 character was stored as \"?\" "
      "(convert the input to UTF-8 first, e.g. with iconv)";
  struct Case {
    const char* what;
    std::string input;
    // Compared in order, so bad bytes are reported before missing characters; empty means no
    // report at all.
    Lines lines;
  };
  // Repeats count but are named once: ø, ø, Ł, “ and € make 5, yet only ø, Ł and “ appear. The
  // literal is split before "d" because \xb3d would be read as a single hex escape.
  const Case cases[] = {
      {"nothing replaced", "caf\xc3\xa9 \xc2\xa7 \xe2\x99\xa5", {}},
      {"Latin-1 is not UTF-8, and no character is said to be missing", "caf\xe9", {not_utf8_one}},
      {"two bytes not UTF-8", "\xe9t\xe9",
       {"the input is not UTF-8: 2 bytes that are no part of a UTF-8 character were stored as "
        "\"?\" (convert the input to UTF-8 first, e.g. with iconv)"}},
      {"one character named", "\xc5\x81\xc3\xb3""d\xc5\xba",  // Łódź
       {"2 characters that code page 437 lacks were replaced: \xc5\x81\xe2\x86\x92L "
        "\xc5\xba\xe2\x86\x92z"}},
      {"the first three different ones named", "S\xc3\xb8ren \xc3\xb8 \xc5\x81 \xe2\x80\x9c \xe2\x82\xac",
       {"5 characters that code page 437 lacks were replaced: \xc3\xb8\xe2\x86\x92o "
        "\xc5\x81\xe2\x86\x92L \xe2\x80\x9c\xe2\x86\x92\""}},
      {"both", "\xe9 \xc5\x81",
       {not_utf8_one, "1 character that code page 437 lacks was replaced: \xc5\x81\xe2\x86\x92L"}},
  };
  for (const Case& c : cases) EXPECT_EQ(report_of(c.input), c.lines) << c.what;
}

TEST(ReplacementReport, ANameThatIsNotUtf8SaysSo) {
  const StoredName name = stored_name("n\xe9");
  EXPECT_EQ(name.not_utf8, 1u);
  // The original bytes are passed too, since the stored name holds only "?" where the notice shows
  // \xe9.
  EXPECT_EQ(stored_name_notice("n\xe9", name),
            "the name \"n\\xe9\" is stored as \"n?\" (a byte that is not UTF-8 was replaced)");
}

}  // namespace
}  // namespace quill
