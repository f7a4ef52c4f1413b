// The command line's search word and rule: a UTF-8 argument made the word
// the search prompt would hold, and how often a rule passes a text.
#include "note_search.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

TEST(SearchWord, TakenAsTheSearchPromptTakesPastedText) {
  struct Case {
    std::string utf8;
    std::string word;
  };
  const Case cases[] = {
      {"note", "note"},
      {"caf\u00e9", "caf\x82"},                  // a letter of code page 437
      {"\u00a3", "\x9c"},                        // the pound sign
      {"\u201cq\u201d", "\"q\""},                // curly quotes as straight ones
      {"a\tb", "ab"},                            // a tab is skipped
      {"a\x01" "b", "ab"},                       // control characters go
      {"first\nsecond", "first"},                // the first line break ends it
      {"first\r\nsecond", "first"},
      {"", ""},
      {"\xff", "?"},                             // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(search_word_from_utf8(c.utf8), c.word) << c.utf8;
  EXPECT_EQ(search_word_from_utf8(std::string(70000, 'x')).size(), longest_search_word);
}

TEST(SearchRule, PassesOnceExactlyAndOncePerTokenFuzzily) {
  struct Case {
    std::string word;
    SearchStyle style;
    std::string text;
    int passes;
  };
  const Case cases[] = {
      {"note", SearchStyle::exact, "note note Note", 1},
      {"note", SearchStyle::exact, "notes", 0},
      {"don", SearchStyle::exact, "don't", 1},
      {"note", SearchStyle::fuzzy, "node nose not notify Note note notes", 5},
      {"cat", SearchStyle::fuzzy, "dog a cat cow act", 2},
      {"", SearchStyle::fuzzy, "a b, c", 4},
      {"", SearchStyle::exact, "a b", 0},
      {"note", SearchStyle::exact, std::string("x\0note", 6), 0},  // nothing after a byte 0
  };
  for (const Case& c : cases) {
    const SearchRule rule(c.word, c.style);
    EXPECT_EQ(rule.passes(c.text), c.passes) << c.word << " in " << c.text;
    EXPECT_EQ(rule.record_test()(c.text), c.passes) << c.word << " in " << c.text;
  }
}

}  // namespace
}  // namespace quill
