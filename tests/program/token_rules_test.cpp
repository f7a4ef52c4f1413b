/*
 * Checks how text is split into tokens and how words are matched against those tokens, both
 * exactly and fuzzily. Hand-written tables fix the expected splits and matches first. Randomised
 * tests then hold the block-wise scanners to slower readings: a loop over next_token, match_count,
 * or the plain rules from the support header. The random loops count their hits where a run of
 * misses could pass unnoticed, and require a minimum at the end. Texts placed against an
 * unreadable page show that scanning in blocks does not read beyond the last byte.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "program/plain_token_rules.hpp"
#include "support/case_names.hpp"
#include "token_rules.hpp"

namespace quill {
namespace {

using namespace std::string_literals;

// Feeds the rest that next_token returns back in as the next text, until it returns nothing.
// Tokens are copied into strings, so the result stays valid after the text is gone. "3.5kg" gives
// "3.5" with rest "kg", then "kg" with an empty rest, then the end.
std::vector<std::string> tokens_of(std::string_view text) {
  std::vector<std::string> tokens;
  while (const auto t = next_token(text)) {
    tokens.emplace_back(t->token);
    text = t->rest;
  }
  return tokens;
}

// word_in_text exactly as the search defines it, one token at a time: the
// yardstick for the faster scan.
bool word_in_text_by_tokens(std::string_view text, std::string_view word) {
  for (;;) {
    if (match_token(text, word)) return true;
    const auto t = next_token(text);
    if (!t) return false;
    text = t->rest;
  }
}

// The text is a std::string and not a C string because some cases hold byte 0 in the middle; those
// literals carry the s suffix, which keeps the bytes after it.
struct TokenCase {
  std::string text;
  std::vector<std::string> tokens;
};

class TokenSplit : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenSplit, GivesTheTokensInOrder) {
  EXPECT_EQ(tokens_of(GetParam().text), GetParam().tokens) << "text: " << GetParam().text;
}

// A sign after the "e" is treated unevenly: "1e-3" is one token, but "1e+3" falls apart into four,
// since a small whole number takes a minus exponent and not a plus one. An underscore continues a
// name but cannot start one, so "_tmp" splits.
INSTANTIATE_TEST_SUITE_P(
    DocumentedExamples, TokenSplit,
    testing::Values(TokenCase{"don't", {"don", "'", "t"}}, TokenCase{"e-mail", {"e", "-", "mail"}},
                    TokenCase{"x_1 2nd", {"x_1", "2", "nd"}}, TokenCase{"3.5kg", {"3.5", "kg"}},
                    TokenCase{"3,5", {"3", ",", "5"}}, TokenCase{"1e-3", {"1e-3"}},
                    TokenCase{"1e+3", {"1", "e", "+", "3"}}, TokenCase{"_tmp", {"_", "tmp"}}),
    [](const auto& info) { return test_cases::case_name(info.param.text); });

// Byte 0 ends the text even when more bytes follow, so "ab", byte 0, "cd" gives "ab" alone. The
// literal with "12" and "5" is written in two pieces because "\05" would be read as a single octal
// escape.
INSTANTIATE_TEST_SUITE_P(
    BlanksAndTheEnd, TokenSplit,
    testing::Values(TokenCase{"", {}}, TokenCase{" \t\n\v\f\r", {}},
                    TokenCase{"\ta\nb\vc\fd\re f", {"a", "b", "c", "d", "e", "f"}},
                    TokenCase{"ab\0cd"s, {"ab"}}, TokenCase{"\0ab"s, {}}, TokenCase{"  \0 x"s, {}},
                    TokenCase{"12\0"
                              "5"s,
                              {"12"}},
                    // 8 (backspace), 27 and 127 are not blanks but one-byte tokens
                    TokenCase{"a\bb", {"a", "\b", "b"}}, TokenCase{"\x1b\x7f", {"\x1b", "\x7f"}}),
    [](const auto& info) { return test_cases::case_name(info.param.text); });

// Literals such as "\x81" "ber" are split because a hex escape takes in as many hex digits as
// follow, and "b" is one. Joined up, the escape would swallow it and the case would test other
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Names, TokenSplit,
    testing::Values(TokenCase{"a1_b2 c", {"a1_b2", "c"}}, TokenCase{"x__", {"x__"}},
                    TokenCase{"__a", {"_", "_", "a"}}, TokenCase{"Zz9", {"Zz9"}},
                    TokenCase{"a.b", {"a", ".", "b"}}, TokenCase{"e5", {"e5"}},
                    // accented letters of code page 437 continue and start names
                    TokenCase{"caf\x82 \x81"
                              "ber",
                              {"caf\x82",
                               "\x81"
                               "ber"}},
                    TokenCase{"\x9b\x9d\xa7\xa9\xaa", {"\x9b\x9d\xa7\xa9\xaa"}},
                    // 128, 156, 168 and 171 up are other bytes
                    TokenCase{"a\x80"
                              "b",
                              {"a", "\x80", "b"}},
                    TokenCase{"a\x9c"
                              "b",
                              {"a", "\x9c", "b"}},
                    TokenCase{"a\xa8"
                              "b",
                              {"a", "\xa8", "b"}},
                    TokenCase{"a\xab\xff"
                              "b",
                              {"a", "\xab", "\xff", "b"}}),
    [](const auto& info) { return test_cases::case_name(info.param.text); });

// A number takes a point only with a digit after it, and an exponent only with its digits;
// otherwise it stops before them and the leftover is read afresh. So "1.5e+" gives "1.5", "e",
// "+". With a fraction present a plus exponent is accepted: "1.5e+3" stays whole where "1e+3"
// would not. After an exponent no further point is taken, hence "1e-3", ".", "5".
INSTANTIATE_TEST_SUITE_P(
    Numbers, TokenSplit,
    testing::Values(
        TokenCase{"007 42", {"007", "42"}}, TokenCase{"1_000", {"1", "_", "000"}},
        TokenCase{"5-3", {"5", "-", "3"}}, TokenCase{".5", {".", "5"}}, TokenCase{"2E5", {"2E5"}},
        TokenCase{"2E-5", {"2E-5"}}, TokenCase{"1.2.3", {"1.2", ".", "3"}},
        TokenCase{"1e5e5", {"1e5", "e5"}}, TokenCase{"1e-3.5", {"1e-3", ".", "5"}},
        TokenCase{"1e-x", {"1", "e", "-", "x"}}, TokenCase{"1e--3", {"1", "e", "-", "-", "3"}},
        TokenCase{"1.e5", {"1", ".", "e5"}}, TokenCase{"1.5e", {"1.5", "e"}},
        TokenCase{"1.5e+", {"1.5", "e", "+"}}, TokenCase{"1.5e+3", {"1.5e+3"}},
        TokenCase{"12.5E+10kg", {"12.5E+10", "kg"}}, TokenCase{"1.5e-3x", {"1.5e-3", "x"}},
        TokenCase{"1.5E3.2", {"1.5E3", ".", "2"}},
        // "." then "-" and a digit asks for the real reading, but a
        // point needs digits after it, so the run stays alone
        TokenCase{"3.-5", {"3", ".", "-", "5"}}, TokenCase{"3. 5", {"3", ".", "5"}}),
    [](const auto& info) { return test_cases::case_name(info.param.text); });

// From 32768 up, a run of digits also accepts a plus exponent. The value decides and not the
// number of digits: with leading zeros, 0000032767 still splits and 0000032768 does not.
// 4294967296 is 2 to the 32nd and would wrap to 0 in a 32-bit sum, so it and the 23-digit run
// catch a value check that overflows.
INSTANTIATE_TEST_SUITE_P(
    LargeRunsReadAsReals, TokenSplit,
    testing::Values(TokenCase{"32767e+3", {"32767", "e", "+", "3"}},
                    TokenCase{"32768e+3", {"32768e+3"}}, TokenCase{"40000e", {"40000", "e"}},
                    TokenCase{"40000.", {"40000", "."}}, TokenCase{"40000.25", {"40000.25"}},
                    TokenCase{"0000032767e+1", {"0000032767", "e", "+", "1"}},
                    TokenCase{"0000032768e+1", {"0000032768e+1"}},
                    TokenCase{"99999999999999999999999e+1", {"99999999999999999999999e+1"}},
                    TokenCase{"4294967296e+1", {"4294967296e+1"}}),
    [](const auto& info) { return test_cases::case_name(info.param.text); });

// Blanks before a token are skipped, but those after it stay in the rest. Callers can therefore
// tell where the token ended, and the next call skips the blanks itself.
TEST(NextToken, RestStartsRightAfterTheToken) {
  const auto t = next_token("  ab  cd");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->token, "ab");
  EXPECT_EQ(t->rest, "  cd");
  const auto last = next_token("x");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->rest, "");
}

// An empty optional in rest means the first token must not match, which differs from a match that
// leaves an empty rest.
struct MatchTokenCase {
  std::string text, word;
  std::optional<std::string> rest;
};

class MatchToken : public testing::TestWithParam<MatchTokenCase> {};

TEST_P(MatchToken, ComparesOnlyTheFirstToken) {
  const auto& c = GetParam();
  const auto rest = match_token(c.text, c.word);
  // Compare presence first and stop on a difference, because the dereference of c.rest below is
  // valid only when both sides hold a value.
  ASSERT_EQ(rest.has_value(), c.rest.has_value()) << c.text << " / " << c.word;
  if (rest) {
    EXPECT_EQ(*rest, *c.rest);
  }
}

// The first token must equal the word in full: "abc" against "ab" and "ab" against "abc" both
// fail. An empty word fails even on an empty text, so reaching the end never counts as a match.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchToken,
    testing::Values(MatchTokenCase{"  ab cd", "ab", " cd"}, MatchTokenCase{"ab cd", "cd", {}},
                    MatchTokenCase{"abc", "ab", {}}, MatchTokenCase{"ab", "abc", {}},
                    MatchTokenCase{"don't", "don", "'t"}, MatchTokenCase{"3.5", "3", {}},
                    MatchTokenCase{"", "", {}}, MatchTokenCase{"   ", "", {}},
                    MatchTokenCase{"x", "", {}}, MatchTokenCase{"Ab", "ab", {}},
                    MatchTokenCase{"\0ab"s, "ab", {}}),
    [](const auto& info) {
      return "text_" + test_cases::case_name(info.param.text) + "_word_" +
             test_cases::case_name(info.param.word);
    });

struct WordCase {
  std::string text, word;
  bool found;
};

class WordInText : public testing::TestWithParam<WordCase> {};

// The slow walk is held to the same hand-written answers as word_in_text. That anchors it before
// the random tests rely on it as their reference.
TEST_P(WordInText, FindsWholeTokensOnly) {
  const auto& c = GetParam();
  EXPECT_EQ(word_in_text(c.text, c.word), c.found) << "text: " << c.text << " word: " << c.word;
  EXPECT_EQ(word_in_text_by_tokens(c.text, c.word), c.found) << "by tokens";
}

// A word that is itself several tokens, such as "don't" or "big cat", can never equal a single
// one, so it is not found even where its bytes stand in the text. The same goes for a word with a
// blank at either end.
INSTANTIATE_TEST_SUITE_P(
    DocumentedEdges, WordInText,
    testing::Values(WordCase{"Note", "note", false}, WordCase{"note", "Note", false},
                    WordCase{"a note here", "note", true}, WordCase{"I don't know", "don", true},
                    WordCase{"I don't know", "don't", false}, WordCase{"I don't know", "'", true},
                    WordCase{"big cat", "big cat", false}, WordCase{"cat", " cat", false},
                    WordCase{"cat", "cat ", false}, WordCase{"cat", "", false},
                    WordCase{"", "", false}, WordCase{"it is 3.5 now", "3", false},
                    WordCase{"it is 3,5 now", "3", true}, WordCase{"3.5", "3.5", true}),
    [](const auto& info) {
      return "text_" + test_cases::case_name(info.param.text) + "_word_" +
             test_cases::case_name(info.param.word);
    });

// Finding the bytes is not enough; the place must also be a whole token. In "anote(note)" the
// first occurrence lies inside a name and the scan must go on to the second. Numbers need the full
// token rules: "-" is part of the token "1e-3" and not found, while "1e+3" splits and gives up its
// "+".
INSTANTIATE_TEST_SUITE_P(
    Scanning, WordInText,
    testing::Values(
        // occurrences inside longer tokens, then a real one
        WordCase{"notes notebook note", "note", true}, WordCase{"notes notebook", "note", false},
        WordCase{"xnote note_ note1", "note", false}, WordCase{"anote(note)", "note", true},
        WordCase{"aaaaaaaa", "a", false}, WordCase{"aaaa a", "a", true},
        WordCase{"aaaaa aaa", "aa", false}, WordCase{"x_1", "1", false},
        WordCase{"x_1 1", "1", true}, WordCase{"1e-3", "3", false}, WordCase{"1e-3", "-", false},
        WordCase{"1e+3", "+", true}, WordCase{"1e+3", "e", true}, WordCase{"32768.5", "5", false},
        WordCase{"40000.x", ".", true}, WordCase{"before\0note"s, "note", false},
        WordCase{"note\0"s, "note", true}, WordCase{"tab\tnote\n", "note", true},
        WordCase{"end note", "note", true}, WordCase{"note", "note", true},
        WordCase{"caf\x82", "caf", false}, WordCase{"caf\x80", "caf", true}),
    [](const auto& info) {
      return "text_" + test_cases::case_name(info.param.text) + "_word_" +
             test_cases::case_name(info.param.word);
    });

// The scan that skips to occurrences, and the token walk the fuzzy search
// uses, must agree with next_token for every text and word; texts drawn
// from the bytes the rules care about.
TEST(WordInText, AgreesWithTheTokenWalkOnRandomTexts) {
  // A fixed seed makes a failing round repeat on the next run of the same build.
  std::mt19937 random(20261222);
  const std::string alphabet = "ab_19.eE-+ \t\n,'\x82\x80"s + '\0';
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  int found = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int i = length(random); i > 0; --i) text += alphabet[pick(random)];
    std::string word;
    // Even rounds take the word from the text's own tokens, so that matches are common; odd rounds
    // draw one to four random bytes. Halving the round matters because it is even here: used
    // directly, it would pick only even positions from a list of even length. Round 6 with four
    // tokens picks index 3. A text without tokens leaves the word empty, which must not be found.
    if (round % 2 == 0) {
      const auto tokens = tokens_of(text);
      if (!tokens.empty()) word = tokens[std::size_t(round / 2) % tokens.size()];
    } else {
      for (int i = 1 + length(random) % 4; i > 0; --i) word += alphabet[pick(random)];
    }
    std::vector<std::string> walked;
    for_each_token(text, [&](std::string_view token) { walked.emplace_back(token); });
    ASSERT_EQ(walked, tokens_of(text)) << "text: [" << text << "]";
    const bool expected = word_in_text_by_tokens(text, word);
    found += expected;
    ASSERT_EQ(word_in_text(text, word), expected)
        << "text: [" << text << "] word: [" << word << "]";
  }
  EXPECT_GT(found, 1000);  // the draw must exercise the matching side too
}

// Texts copied to the very end of a readable page, with an unreadable page
// after it, so a read past a text's last byte stops the test.
class PageEdge {
 public:
  // Maps two pages together and takes all access away from the second, so that it directly follows
  // the usable one. If the mapping fails, base_ stays null and ready() reports it; tests must
  // check that before calling place().
  PageEdge() {
    page_ = std::size_t(sysconf(_SC_PAGESIZE));
    void* at = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return;
    base_ = static_cast<char*>(at);
    mprotect(base_ + page_, page_, PROT_NONE);
  }
  ~PageEdge() {
    if (base_) munmap(base_, 2 * page_);
  }
  // The object owns its mapping, and a copy would unmap the same pages a second time.
  PageEdge(const PageEdge&) = delete;
  PageEdge& operator=(const PageEdge&) = delete;
  bool ready() const { return base_ != nullptr; }
  // The text may be at most one page long. With a page of 4096 bytes, a 5-byte text starts at
  // offset 4091 and its last byte is 4095, right before the unreadable page. Each call writes into
  // the same page, so a view from an earlier call must not be used after the next one.
  std::string_view place(const std::string& text) {
    char* start = base_ + page_ - text.size();
    std::memcpy(start, text.data(), text.size());
    return {start, text.size()};
  }

 private:
  std::size_t page_ = 0;
  char* base_ = nullptr;
};

// Where the word's bytes first occur at or after from, before the first
// byte 0 from there on (the caller knows of any before from).
std::size_t plain_find(std::string_view text, std::size_t from, std::string_view word) {
  // Looking for byte 0 only from the given offset lets a search begin beyond an earlier one.
  // Cutting the end and not the front keeps offsets the same as in text, and a word that would
  // reach over the byte 0 is not found.
  const std::size_t zero = text.find('\0', from);
  const std::string_view before = zero == std::string_view::npos ? text : text.substr(0, zero);
  return before.find(word, from);
}

// The search for the word's bytes looks at sixteen places at once and reads
// up to the word's length past the block; occurrences, near misses (first
// and last byte right, a middle byte wrong) and byte 0 are put at every
// offset of texts that end at a page's end, for words of many lengths.
TEST(WordInText, FindsTheBytesAtEveryOffsetUpToAPageEdge) {
  PageEdge edge;
  ASSERT_TRUE(edge.ready());
  // The lengths 15, 16 and 17 lie around the block size, and 36 is longer than two blocks. "aXa"
  // begins and ends with the same byte, so a check of first and last byte alone has more chances
  // to go wrong.
  const std::string words[] = {"a",     "ab",    "abc",  "abcd", "word", "aXa",
                               "abcdefghijklmno", "abcdefghijklmnop", "abcdefghijklmnopq",
                               "abcdefghijklmnopqrstuvwxyz0123456789"};
  int checked = 0;
  for (const std::string& word : words)
    for (std::size_t size : {std::size_t(0), std::size_t(1), word.size(), word.size() + 15,
                             word.size() + 16, word.size() + 17, std::size_t(40), std::size_t(100)}) {
      if (size < word.size()) continue;
      for (std::size_t at = 0; at + word.size() <= size; ++at)
        for (const char* kind : {"word", "near miss", "zero before", "zero inside"}) {
          std::string text(size, ' ');
          for (std::size_t i = 0; i < size; i += 7) text[i] = 'x';  // not blanks only
          // The word goes in after the filler so that no "x" overwrites it, and the changes below
          // come last because they alter the word or the byte before it.
          text.replace(at, word.size(), word);
          const std::string_view k = kind;
          // "word" becomes "wo#d", which only a comparison of the middle bytes rejects. Words of
          // one or two bytes have no middle, so for them the text keeps the real word.
          if (k == "near miss" && word.size() >= 3) text[at + word.size() / 2] = '#';
          // With the word at 5 and byte 0 at 4, a search from 0 finds nothing but a search from 5
          // finds the word at 5. word_in_text must still say no, since for it the text ended at 4.
          if (k == "zero before" && at > 0) text[at - 1] = '\0';
          if (k == "zero inside" && word.size() >= 2) text[at + word.size() - 1] = '\0';
          const std::string_view placed = edge.place(text);
          // Start at the beginning, exactly on the word, and one past it; the last must not report
          // the occurrence already behind it.
          for (std::size_t from : {std::size_t(0), at, at + 1}) {
            if (from > size) continue;
            // Set again for each call, so that each search starts with the text's full size as its
            // bound.
            std::size_t end = placed.size();
            const std::size_t found = token_detail::find_word_bytes(placed, from, word, end);
            ASSERT_EQ(found, plain_find(placed, from, word))
                << kind << ", word " << word << " at " << at << " of " << size << " from " << from;
            ++checked;
          }
          // The fast scan reads the copy at the page's edge, while the reference reads the
          // ordinary string with the same bytes.
          ASSERT_EQ(word_in_text(placed, word), word_in_text_by_tokens(text, word))
              << kind << ", word " << word << " at " << at << " of " << size;
        }
    }
  EXPECT_GT(checked, 10000);
}

// The fuzzy count of passing tokens, by the plain rules: every token, its
// agreeing positions against the threshold.
int fuzzy_passes_by_the_rules(const std::string& text, std::string_view word) {
  // A token passes on equality, not on reaching the threshold. For "note" the threshold is 3:
  // "node" agrees in three places and counts, while "note" itself agrees in four and does not.
  int passes = 0;
  for (const auto& token : plain_rules::tokens_by_the_rules(text))
    passes += match_count(word, token) == fuzzy_threshold(word);
  return passes;
}

// The counter finds the places where a passing token could start sixteen at
// a time; texts made of the word's own bytes, blanks, digits and byte 0 pass
// and nearly pass often, and each is also placed at a page's end.
TEST(FuzzyCounter, CountsLikeThePlainRules) {
  PageEdge edge;
  ASSERT_TRUE(edge.ready());
  std::mt19937 random(20261225);
  const std::string words[] = {"ab",   "abc",      "abcd",        "abcde",           "wordy",
                               "Qzxqzxvk", "abcdefghijk", "abcdefghijklmnop", "abcdefghijklmnopq",
                               "a1_b"};
  int passing = 0;
  for (const std::string& word : words) {
    // The word's own bytes are in the draw, so chance agreements are frequent; the digits, point,
    // sign and byte 0 bring in number splitting and an early end.
    const std::string alphabet = word + "  \n.1e-9_,"s + '\0' + "XYZ";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 300);
    // One counter serves 600 texts, so a result that depended on an earlier text would show up as
    // a mismatch.
    const FuzzyCounter counter(word);
    for (int round = 0; round < 600; ++round) {
      std::string text;
      for (int i = length(random); i > 0; --i) {
        // Now and then a copy of the word with a byte or two changed.
        if (random() % 8 == 0) {
          // Zero to two bytes become "X". One change in "abcd" leaves three agreements, exactly
          // its threshold of 3, while an unchanged copy has four and fails when it stands as a
          // token of its own.
          std::string near = word;
          for (int k = int(random() % 3); k > 0; --k) near[random() % near.size()] = 'X';
          text += near;
        } else {
          text += alphabet[pick(random)];
        }
      }
      const int expected = fuzzy_passes_by_the_rules(text, word);
      passing += expected;
      // The block-wise count, the count by tokens and the block-wise count at a page's end must
      // all give the same number.
      ASSERT_EQ(counter.passes(text), expected) << "word " << word << " text [" << text << "]";
      ASSERT_EQ(counter.passes_by_tokens(text), expected) << "word " << word;
      ASSERT_EQ(counter.passes(edge.place(text)), expected) << "at a page's end, word " << word;
    }
  }
  EXPECT_GT(passing, 1000);  // the texts must pass often
}

// Long texts take the walk's 64-byte path; runs of letters, numbers and
// other bytes of every length cross its block edges at every offset.
TEST(ForEachToken, AgreesWithNextTokenOnLongTexts) {
  std::mt19937 random(4021);
  // Pieces are joined without separators, so neighbours can merge into new tokens: "word" followed
  // by "2nd" is the single name "word2nd". The expected list therefore comes from splitting the
  // finished text, not from the pieces.
  const std::vector<std::string> pieces{"a",          "word",     "longerwordthanmost",
                                        "x_1",        "_tmp",     "3.5",
                                        "1e-3",       "1e+3",     "40000.",
                                        "2nd",        "don't",    " ",
                                        "  ",         "\n",       "\t",
                                        ",",          "(",        "caf\x82",
                                        "\x80",       "\x9c\xa9", "e-mail",
                                        "12.5E+10kg", "99999",    "__",
                                        "."};
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> count(0, 120);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int i = count(random); i > 0; --i) text += pieces[pick(random)];
    // This adds 64 to 124 letters, at least a full block without a token edge inside.
    if (round % 10 == 0) text += std::string(64 + round % 70, 'q');  // a run across several blocks
    // Byte 0 in the middle checks that the walk stops there, even when the tokens beyond it lie in
    // the same block.
    if (round % 7 == 0) text.insert(text.size() / 2, 1, '\0');
    const auto all = tokens_of(text);
    // Tokens shorter than this are left out and the order of the others is kept. Since no token is
    // empty, 0 and 1 both give the full list.
    for (const std::size_t shortest : {0, 1, 2, 3, 6, 9, 17, 42, 63, 64, 70}) {
      std::vector<std::string> walked, expected;
      for_each_token(
          text, [&](std::string_view token) { walked.emplace_back(token); }, shortest);
      for (const auto& token : all)
        if (token.size() >= shortest) expected.push_back(token);
      ASSERT_EQ(walked, expected) << "shortest " << shortest << " text: [" << text << "]";
    }
  }
}

// Random texts over all 256 byte values, and over the bytes the rules turn
// on, with long runs dropped in so that numbers and names cross the walk's
// 64-byte blocks; every way of splitting and matching must agree with the
// plain reading.
TEST(TokenRules, EveryScannerAgreesWithThePlainReadingOfTheRules) {
  // Here next_token is itself under test, so the expected tokens come from the separate plain
  // reading and not from tokens_of.
  std::mt19937 random(1292);
  const std::string focus = "aZ_09.eE-+ \t\n\r,\x82\x80\x9c\xa8\xaa\xab\xff\x01"s + '\0';
  const std::string runs = "9a_.e ";
  const std::vector<std::string> suffixes{"", "e+1", "E-2", "e1", ".5", ".", "e", ".-1", "x"};
  int found = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    // One round in ten may reach 1499 bytes; the others stay below 160, which still spans more
    // than two 64-byte blocks.
    const int length = int(random() % (round % 10 == 0 ? 1500 : 160));
    for (int i = 0; i < length; ++i)
      text += round % 2 ? char(random() % 256) : focus[random() % focus.size()];
    // The position is taken modulo size plus one, which allows insertion at the very end and
    // avoids a division by zero when the text is empty.
    if (round % 3 == 0)
      text.insert(random() % (text.size() + 1),
                  std::string(random() % 90, runs[random() % runs.size()]));
    if (round % 3 == 1)  // numbers on both sides of 32767, then what may make them reals
      text.insert(random() % (text.size() + 1),
                  std::to_string(random() % 65536) + suffixes[random() % suffixes.size()]);
    const auto expected = plain_rules::tokens_by_the_rules(text);
    ASSERT_EQ(tokens_of(text), expected) << "text: [" << text << "]";
    for (const std::size_t shortest : {0, 1, 2, 5, 9, 40, 64}) {
      std::vector<std::string> walked, wanted;
      for_each_token(
          text, [&](std::string_view token) { walked.emplace_back(token); }, shortest);
      for (const auto& token : expected)
        if (token.size() >= shortest) wanted.push_back(token);
      ASSERT_EQ(walked, wanted) << "shortest " << shortest << " text: [" << text << "]";
    }
    // Half the draws, when there are tokens, take one of them; the others build up to three bytes
    // from focus. Its last byte is byte 0, and the modulus of size minus one keeps that out of the
    // word. An empty word is possible and must not be found.
    std::string word;
    if (!expected.empty() && random() % 2)
      word = expected[random() % expected.size()];
    else
      for (int i = int(random() % 4); i > 0; --i) word += focus[random() % (focus.size() - 1)];
    const bool present = std::find(expected.begin(), expected.end(), word) != expected.end();
    found += present;
    ASSERT_EQ(word_in_text(text, word), present) << "text: [" << text << "] word: [" << word << "]";
  }
  EXPECT_GT(found, 1000);  // the draw must reach the matching side too
}

// Only the positions that both strings have are compared, and bytes beyond the shorter one do not
// count. "note" and "tone" agree at the "o" and the final "e", giving 2, while "abc" and "cab"
// share their letters but no position.
TEST(MatchCount, ComparesEqualPositionsOnly) {
  struct Case {
    std::string word, token;
    int count;
  };
  const std::vector<Case> cases{
      {"note", "tone", 2}, {"note", "note", 4}, {"note", "notes", 4}, {"notes", "note", 4},
      {"", "abc", 0},      {"abc", "", 0},      {"abc", "cab", 0},    {"abc", "xbx", 1},
      {"Note", "note", 3}, {"aaaa", "a", 1},    {"a", "aaaa", 1},     {"\x82\x80", "\x82\x80", 2}};
  for (const auto& c : cases)
    EXPECT_EQ(match_count(c.word, c.token), c.count) << c.word << " / " << c.token;
}

// The 16-at-once comparison must count exactly like match_count, whatever
// the bytes after the token, and near the end of the text too.
TEST(PositionalMatcher, CountsLikeMatchCount) {
  // Only four letters are drawn, so about one position in four agrees by chance. Lengths up to 24
  // take the word and the token past a single block of sixteen.
  std::mt19937 random(77);
  std::uniform_int_distribution<int> byte('a', 'd');
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 20000; ++round) {
    std::string word, text;
    for (int i = length(random); i > 0; --i) word += char(byte(random));
    for (int i = 2 * length(random); i > 0; --i) text += char(byte(random));
    // The start is always inside a text that is not empty, and substr cuts the token at the text's
    // end, so many tokens finish on the last byte. The pointer to the text's end goes along
    // because the bytes after the token may be fewer than sixteen.
    const std::size_t token_length =
        text.empty() ? 0 : std::size_t(length(random)) % (text.size() + 1);
    const std::size_t start = text.empty() ? 0 : std::size_t(length(random)) % text.size();
    const std::string_view token = std::string_view(text).substr(start, token_length);
    ASSERT_EQ(PositionalMatcher(word).agreements(token, text.data() + text.size()),
              match_count(word, token))
        << word << " / " << token;
  }
}

// The length is divided by four, rounding down, and multiplied by three: 58 bytes hold 14 full
// groups, so 42. Words of up to three bytes get 0, which means that only tokens with no agreement
// pass.
TEST(FuzzyThreshold, IsThreeForEveryFourBytes) {
  const int expected[] = {0, 0, 0, 0, 3, 3, 3, 3, 6, 6, 6, 6, 9, 9, 9, 9, 12, 12};
  for (std::size_t length = 0; length < std::size(expected); ++length)
    EXPECT_EQ(fuzzy_threshold(std::string(length, 'w')), expected[length]) << length;
  EXPECT_EQ(fuzzy_threshold(std::string(58, 'w')), 42);
}

struct FuzzyCase {
  std::string word, token;
  bool passes;
};

class FuzzyTokenMatch : public testing::TestWithParam<FuzzyCase> {};

TEST_P(FuzzyTokenMatch, PassesOnExactlyTheThreshold) {
  const auto& c = GetParam();
  EXPECT_EQ(fuzzy_token_match(c.word, c.token), c.passes) << c.word << " / " << c.token;
}

// "notify" passes for "note" with n, o and t, while "notes" has all four and fails. For "cat" the
// threshold is 0, so "dog" passes and "cow" fails on its shared first letter.
INSTANTIATE_TEST_SUITE_P(
    DocumentedEdges, FuzzyTokenMatch,
    testing::Values(FuzzyCase{"note", "node", true}, FuzzyCase{"note", "nose", true},
                    FuzzyCase{"note", "not", true}, FuzzyCase{"note", "notify", true},
                    FuzzyCase{"note", "Note", true}, FuzzyCase{"note", "note", false},
                    FuzzyCase{"note", "notes", false}, FuzzyCase{"cat", "dog", true},
                    FuzzyCase{"cat", "a", true}, FuzzyCase{"cat", "cat", false},
                    FuzzyCase{"cat", "cow", false}, FuzzyCase{"cat", "act", false}),
    [](const auto& info) {
      return "word_" + test_cases::case_name(info.param.word) + "_token_" +
             test_cases::case_name(info.param.token);
    });

// An empty word has threshold 0 and no positions to agree in, so both tokens pass. For "notebook"
// the threshold is 6: "notebxxk" agrees in its first five letters and the last one, "notexxxx"
// only in four.
INSTANTIATE_TEST_SUITE_P(MoreEdges, FuzzyTokenMatch,
                         testing::Values(FuzzyCase{"", "x", true}, FuzzyCase{"", "123", true},
                                         FuzzyCase{"note", "no", false},
                                         FuzzyCase{"note", "tone", false},
                                         FuzzyCase{"notebook", "notebxxk", true},
                                         FuzzyCase{"notebook", "notebook", false},
                                         FuzzyCase{"notebook", "notexxxx", false},
                                         FuzzyCase{"abcdefgh", "abcdef", true}),
                         [](const auto& info) {
                           return "word_" + test_cases::case_name(info.param.word) + "_token_" +
                                  test_cases::case_name(info.param.token);
                         });

TEST(ByteClasses, MatchTheTable) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. Bytes 128, 156, 168 and those from 171 up fall through to other, as do control bytes
  // that are not blanks.
  for (int b = 0; b < 256; ++b) {
    ByteClass expected = ByteClass::other;
    if (b == 0)
      expected = ByteClass::end;
    else if (b == 9 || b == 10 || b == 11 || b == 12 || b == 13 || b == 32)
      expected = ByteClass::blank;
    else if (b >= '0' && b <= '9')
      expected = ByteClass::digit;
    else if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 129 && b <= 155) ||
             (b >= 157 && b <= 167) || b == 169 || b == 170)
      expected = ByteClass::letter;
    else if (b == '_')
      expected = ByteClass::underscore;
    EXPECT_EQ(byte_class(static_cast<unsigned char>(b)), expected) << b;
  }
}

}  // namespace
}  // namespace quill
