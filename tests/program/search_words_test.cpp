// --search with several words and in either case: the folded token rules
// against the rules applied to the text's own tokens, and the report of
// several words on a real store, with names ended by ":" or by a NUL byte.
#include "search_words.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "note_store.hpp"
#include "platform/base/cp437.hpp"
#include "platform/storage/record_db.hpp"
#include "program/plain_token_rules.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

using testing::TempFolder;
using namespace std::string_literals;

std::string lower(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = char(cp437::lower_case(std::uint8_t(c)));
  return out;
}

// How often a text passes with a word in either case, from the rules'
// wording: the text's own tokens, each compared in lower case.
int passes_by_the_rules(const std::string& word, SearchStyle style, const std::string& text) {
  const std::string w = lower(word);
  const int threshold = 3 * int(word.size() / 4);
  int passes = 0;
  for (const std::string& token : plain_rules::tokens_by_the_rules(text)) {
    const std::string t = lower(token);
    if (style == SearchStyle::exact && t == w) return 1;
    if (style == SearchStyle::fuzzy) passes += plain_rules::agreements_by_the_rules(w, t) == threshold;
  }
  return style == SearchStyle::exact ? 0 : passes;
}

TEST(SearchInEitherCase, PassesAsTheTextsOwnTokensInLowerCase) {
  struct Case {
    std::string word;
    SearchStyle style;
    std::string text;
    int passes;
  };
  const Case cases[] = {
      {"alice", SearchStyle::exact, "ALICE met Bob", 1},
      {"Alice", SearchStyle::exact, "alice", 1},  // any case, not the editor's smart case
      {"bob", SearchStyle::exact, "Bobby", 0},
      {"\x82lan", SearchStyle::exact, "\x90LAN", 1},     // é and É
      {"\x9a" "ber", SearchStyle::exact, "\x81" "BER", 1},  // Ü and ü
      {"ma\xa4" "ana", SearchStyle::exact, "MA\xa5" "ANA", 1},  // ñ and Ñ
      {"\xa0", SearchStyle::exact, "\xa0", 1},  // á, which has no upper case here
      {"A", SearchStyle::exact, "\xa0", 0},
      // Ç (128) is no letter: alone it is a token, which ç matches.
      {"\x87", SearchStyle::exact, "\x80", 1},
      {"\x80", SearchStyle::exact, "\x87", 1},
      {"\x87" "a", SearchStyle::exact, "\x80" "A", 0},
      {"\x87" "a", SearchStyle::exact, "\x87" "A", 1},
      {"1E-3", SearchStyle::exact, "1e-3", 1},  // the reals' E in either case
      {"note", SearchStyle::fuzzy, "NODE Note NOTES nose", 2},
      {"\x87" "a", SearchStyle::fuzzy, "\x80 b", 1},  // Ç agrees at its one position
      {"cat", SearchStyle::fuzzy, "CAT Dog", 1},
  };
  for (const Case& c : cases) {
    const SearchRule rule(c.word, c.style, LetterCase::either);
    EXPECT_EQ(rule.passes(c.text), c.passes) << c.word << " in " << c.text;
    EXPECT_EQ(passes_by_the_rules(c.word, c.style, c.text), c.passes) << c.word << " in " << c.text;
  }
  // Without the option the case counts, as on the screens.
  EXPECT_EQ(SearchRule("alice", SearchStyle::exact).passes("ALICE"), 0);
}

TEST(SearchInEitherCase, AgreesWithTheRulesOnRandomTexts) {
  // The bytes where case, the byte classes and the numbers meet.
  const std::string alphabet = std::string("aAeEzZ19._-' \n\t") + "\x80\x87\x82\x90\x81\x9a" +
                               "\xa4\xa5\xa0\x9b\x9c" + std::string(1, '\0');
  // ASCII alone as well, for the sixteen-byte steps of the fold.
  const std::string ascii = "aAeEzZ19._-' \n\tbBqQ";
  std::mt19937 random(33);
  bool only_ascii = false;
  const auto some = [&](std::size_t most) {
    const std::string& from = only_ascii ? ascii : alphabet;
    std::string s(std::uniform_int_distribution<std::size_t>(0, most)(random), ' ');
    for (char& c : s) c = from[random() % from.size()];
    return s;
  };
  for (int round = 0; round < 4000; ++round) {
    only_ascii = round % 3 == 0;
    // Long enough for the 64-byte blocks of the fast walks.
    const std::string text = some(round % 10 == 0 ? 300 : 90);
    std::string word = some(6);
    if (round % 2 == 0) {
      const auto tokens = plain_rules::tokens_by_the_rules(text);
      if (!tokens.empty()) word = tokens[random() % tokens.size()];
    }
    word = word.substr(0, word.find('\0'));
    for (const SearchStyle style : {SearchStyle::exact, SearchStyle::fuzzy}) {
      const SearchRule rule(word, style, LetterCase::either);
      ASSERT_EQ(rule.passes(text), passes_by_the_rules(word, style, text))
          << "round " << round << (style == SearchStyle::exact ? " exact" : " fuzzy");
    }
  }
}

class SeveralWords : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.note_index = open_note_store(dba_, folder_.file("ql1.dat"));
    // Made in this order, which is the search's; the names sort otherwise.
    add_note(store_, "zeta", "alice and bob\nthe budget\nnothing here\nbob, alice");
    add_note(store_, "alpha", "budget only");
    add_note(store_, "mid", "Alice met the BUDGET");
    add_note(store_, "caf\x82", "\x90T\x90 \x82t\x82");
  }

  TempFolder folder_;
  RecordDatabase dba_;
  NoteStore store_{dba_, 0};
};

TEST_F(SeveralWords, ANoteHoldsEveryWordAndItsLinesWithAnyAreShown) {
  struct Case {
    std::vector<std::string> words;
    SearchStyle style;
    LetterCase letters;
    SearchReport report;
    std::size_t matched;
    std::string out;
  };
  const auto exact = SearchStyle::exact;
  const auto as_given = LetterCase::as_given, either = LetterCase::either;
  const auto lines = SearchReport::lines, names = SearchReport::names;
  const Case cases[] = {
      // Two words in one note: each line with either once, in its order.
      {{"alice", "budget"}, exact, as_given, lines, 1,
       "zeta:1:alice and bob\nzeta:2:the budget\nzeta:4:bob, alice\n"},
      {{"bob", "alice"}, exact, as_given, lines, 1, "zeta:1:alice and bob\nzeta:4:bob, alice\n"},
      // In two notes, never in one: nothing.
      {{"only", "nothing"}, exact, as_given, lines, 0, ""},
      // One absent: nothing, however often the other is found.
      {{"budget", "zebra"}, exact, as_given, lines, 0, ""},
      {{"budget"}, exact, as_given, names, 2, "zeta\nalpha\n"},
      {{"budget", "budget"}, exact, as_given, names, 2, "zeta\nalpha\n"},
      // Either case: ASCII and the code page's pairs.
      {{"alice", "budget"}, exact, either, names, 2, "zeta\nmid\n"},
      {{"ALICE", "Met"}, exact, either, lines, 1, "mid:1:Alice met the BUDGET\n"},
      {{"\x82t\x82"}, exact, either, lines, 1, "caf\u00e9:1:\u00c9T\u00c9 \u00e9t\u00e9\n"},
      {{"\x82t\x82"}, exact, as_given, lines, 1, "caf\u00e9:1:\u00c9T\u00c9 \u00e9t\u00e9\n"},
      {{"\x90t\x90"}, exact, as_given, lines, 0, ""},
      // Fuzzily, each word by its own threshold.
      {{"alix", "buda"}, SearchStyle::fuzzy, as_given, names, 1, "zeta\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + std::to_string(c.words.size()));
    const SearchWords words(c.words, c.style, c.letters);
    std::ostringstream out;
    EXPECT_EQ(search_store(store_, words, c.report, out), c.matched);
    EXPECT_EQ(out.str(), c.out);
  }
}

TEST_F(SeveralWords, ANulEndsEachNameInsteadOfTheFirstColonOrTheLineFeed) {
  const SearchWords words({"budget"}, SearchStyle::exact, LetterCase::either);
  std::ostringstream names, lines;
  EXPECT_EQ(search_store(store_, words, SearchReport::names, names, NameEnd::nul), 3u);
  EXPECT_EQ(names.str(), "zeta\0alpha\0mid\0"s);
  EXPECT_EQ(search_store(store_, words, SearchReport::lines, lines, NameEnd::nul), 3u);
  EXPECT_EQ(lines.str(), "zeta\0" "2:the budget\nalpha\0" "1:budget only\nmid\0" "1:Alice met the BUDGET\n"s);
}

TEST(SeveralWordsTest, OneWordIsTheScreensRuleItself) {
  // The same count as the rule, the fuzzy style's several passes included.
  const SearchWords one({"note"}, SearchStyle::fuzzy);
  const SearchRule rule("note", SearchStyle::fuzzy);
  const std::string text = "node nose not notify Note note notes";
  EXPECT_EQ(one.passes(text), 5);
  EXPECT_EQ(one.record_test()(text), rule.passes(text));
  const SearchWords two({"node", "nose"}, SearchStyle::exact);
  EXPECT_EQ(two.record_test()(text), 1);
  EXPECT_EQ(SearchWords({"node", "nosy"}, SearchStyle::exact).record_test()(text), 0);
}

TEST(BlankInWord, ToldOnlyForAWordWithABlank) {
  EXPECT_EQ(blank_in_word_notice("alice budget", "alice budget"),
            "the word \"alice budget\" holds a blank, and no token does; give each word as an "
            "argument of its own");
  EXPECT_EQ(blank_in_word_notice("-i", "-i"),
            "the word \"-i\" begins with \"-\", a token of its own, so no token equals it; the "
            "options go after the words");
  EXPECT_EQ(blank_in_word_notice("alice", "alice"), "");
  EXPECT_EQ(blank_in_word_notice("-", "-"), "");
}

}  // namespace
}  // namespace quill
